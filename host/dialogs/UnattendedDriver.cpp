/*
 * Runs the first dialog that appears without a user. Hooks on the dialog manager start the driver
 * when the window is shown, record alerts and status texts, and take the closing screenshot. From
 * then on Step is called by single-shot timers: it waits until the pacer allows an action, then
 * places photos or replays one script event through the injector and schedules what follows.
 * Problems go to Fail, which keeps the first reason and cancels the dialog, and the later steps
 * check that reason or the dialog's state before they act.
 */
#include "dialogs/UnattendedDriver.h"

#include <QAbstractSlider>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "dialogs/AutoPlacer.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/InputInjector.h"
#include "services/KeyQueue.h"
#include "services/ProgressLine.h"
#include "services/Watchdog.h"

namespace vl::host {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";
constexpr char kOffscreen[] = "offscreen";

// Why the layout dialog's OK can be disabled: it is enabled once two photos
// are on the work area.
constexpr char kOkDisabled[] = "OK is disabled (fewer than two photos are placed)";

// A variable that is set but empty counts as no display.
bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

bool UseOffscreenPlatform(bool unattended) {
    const char* chosen = std::getenv(kPlatformVariable);
    if (chosen && *chosen) return std::string(chosen) == kOffscreen;
    if (!unattended && HasDisplay()) return false;
    // The overwrite flag matters when the variable exists but is empty, a case the first test lets
    // through.
    setenv(kPlatformVariable, kOffscreen, 1);
    return true;
}

UnattendedDriver::UnattendedDriver(UnattendedOptions options) : options_(std::move(options)) {
    // The hooks and the poll observer capture this, so the driver must stay alive until its
    // destructor has taken them off again.
    DialogManager& manager = DialogManager::Instance();
    manager.SetUnattended(true);
    manager.SetClosingHook([this](Dialog& dialog) {
        // The hook is called with whichever dialog closes, so the driven one is picked out here.
        // The empty second argument means that a failure names no script line.
        if (&dialog == dialog_ && !options_.screenshot.empty()) TakeScreenshot(options_.screenshot, "");
    });
    manager.SetAlertHook([this](const QString& text, bool error) {
        lastAlert_ = text.toStdString();
        // Beneath an error alert the layout dialog's status line says why.
        alertReason_ = error ? statusText_ : std::string();
        if (!alertReason_.empty()) ProgressLine::StandardError().Print("status: " + alertReason_);
    });
    manager.SetShownHook([this](Dialog& dialog) { Start(dialog); });
    manager.SetTextHook([this](const DialogItem& item, const QString& text) {
        if (item.Id() != kLayoutStatusLine || &item.Owner() != dialog_) return;
        statusText_ = text.toStdString();
        operation_.clear();
        ShowProgress();
    });
    // A text the plug-in keeps up while it polls for Escape is a long
    // operation's; the tool hints between operations are never polled under.
    KeyQueue::Instance().SetPollObserver([this] {
        // Polls repeat while an operation runs; the second test keeps a text already taken as the
        // operation from redrawing the line each time.
        if (statusText_.empty() || operation_ == statusText_) return;
        operation_ = statusText_;
        ShowProgress();
    });
}

UnattendedDriver::~UnattendedDriver() {
    DialogManager& manager = DialogManager::Instance();
    manager.SetShownHook(nullptr);
    manager.SetTextHook(nullptr);
    KeyQueue::Instance().SetPollObserver(nullptr);
    ProgressLine::StandardError().Show("");
    manager.SetClosingHook(nullptr);
    manager.SetAlertHook(nullptr);
    manager.SetUnattended(false);
}

void UnattendedDriver::ShowProgress() {
    std::string text = doing_;
    // With both parts set this gives, for example, "Placing photos: 2 placed - Rendering"; either
    // part alone appears without the dash.
    if (!operation_.empty()) text += (text.empty() ? "" : " - ") + operation_;
    ProgressLine::StandardError().Show(text);
}

Dialog* UnattendedDriver::LiveDialog() const {
    return dialog_ ? DialogManager::Instance().Live(dialog_->Ref()) : nullptr;
}

void UnattendedDriver::Start(Dialog& dialog) {
    if (dialog_) return;  // only the first dialog is driven
    dialog_ = &dialog;
    window_ = dialog.Window();
    injector_ = std::make_unique<InputInjector>(dialog);
    if (options_.autoPlace)
        placer_ = std::make_unique<AutoPlacer>(dialog, *injector_, [](const std::string& line) {
            ProgressLine::StandardError().Print("vistaloom: " + line);
        });
    // Even a delay of 0 goes through the event loop, so the first step runs after the shown hook
    // has returned.
    ScheduleStep(0);
}

void UnattendedDriver::ScheduleStep(int delayMs) {
    if (!window_) return;
    // Bound to the window: no step runs once the dialog is gone.
    QTimer::singleShot(delayMs, window_.data(), [this] { Step(); });
}

void UnattendedDriver::Step() {
    Watchdog::Beat();
    Dialog* dialog = LiveDialog();
    if (!dialog || dialog->Ended()) return;
    // Nothing has been consumed at this point, so a busy plug-in merely postpones the same action
    // to a later step.
    if (!pacer_.MayAct(*dialog)) {
        ScheduleStep(ActionPacer::kIdlePollMs);
        return;
    }
    if (!startChecked_) {
        // The start-up has run: an alert there means the composition did not
        // load, and acting on would lay out, and maybe save over, something else.
        startChecked_ = true;
        // Only a run that was given a composition ends here. The status line's text is preferred
        // as the reason, and the alert's own text serves when there was none.
        if (!options_.composition.empty() && !lastAlert_.empty()) {
            Fail("cannot load composition '" + options_.composition +
                 "': " + (alertReason_.empty() ? lastAlert_ : alertReason_));
            return;
        }
    }
    int delayMs = 0;
    // Finish sets this after clicking OK in an --auto run, so getting here means that the click
    // did not end the dialog.
    if (finishing_) {
        ProgressLine::StandardError().Print(std::string("vistaloom: ") + kOkDisabled +
                                            ", so the dialog is closed instead");
        dialog->RequestClose();
        return;
    }
    if (placer_) {
        const bool placing = placer_->Advance();
        doing_ = "Placing photos: " + std::to_string(placer_->Placed()) + " placed";
        ShowProgress();
        if (!placing) {
            ProgressLine::StandardError().Print("vistaloom: " + placer_->Summary());
            // Dropped before Finish so that a later step does not place again; Finish schedules
            // that step itself, hence the return below.
            placer_.reset();
            if (options_.perspective) {
                if (DialogItem* mode = dialog->Item(kLayoutPerspective)) injector_->Click(*mode);
            }
            Finish(vlDMOKItem);
            return;
        }
    } else if (options_.autoPlace) {
        return;  // finished
    } else if (nextEvent_ < options_.script.size()) {
        delayMs = RunScriptEvent(options_.script[nextEvent_++]);
    } else {
        // A script that ends with the dialog open: the user closes the window.
        SaveCompositionIfAsked();
        // The dialog is looked up again because the save has just clicked a button in it. After a
        // failed save, Fail has already cancelled it.
        if (Dialog* open = LiveDialog(); open && failure_.empty()) open->RequestClose();
        return;
    }
    ScheduleStep(delayMs);
}

int UnattendedDriver::RunScriptEvent(const ScriptEvent& event) {
    const std::string where = "script " + options_.scriptPath + " line " + std::to_string(event.line) + ": ";
    DialogItem* item = nullptr;
    // Only actions that name an item get one; for the others the pointer stays null. A case below
    // that dereferences it therefore relies on NamesItem being true for its action.
    if (NamesItem(event.action)) {
        item = dialog_->Item(event.item);
        if (!item) {
            Fail(where + "the dialog has no item " + std::to_string(event.item));
            return 0;
        }
    }
    const QPoint point(event.x, event.y);
    switch (event.action) {
        case ScriptAction::kPress:
            injector_->Press(*item, point, event.modifiers);
            break;
        case ScriptAction::kRelease:
            injector_->Release(*item, point, event.modifiers);
            break;
        case ScriptAction::kMove:
            injector_->Move(*item, point, event.modifiers);
            break;
        case ScriptAction::kHover:
            injector_->Hover(*item, point, event.modifiers);
            break;
        case ScriptAction::kClick:
            injector_->Click(*item);
            break;
        case ScriptAction::kSet:
            // Sliders and scroll bars share QAbstractSlider as their base, so one cast accepts
            // both and gives null for other widgets.
            if (!qobject_cast<QAbstractSlider*>(item->Widget()))
                Fail(where + "item " + std::to_string(event.item) + " is no slider or scroll bar");
            else
                injector_->DragSliderTo(*item, event.value);
            break;
        case ScriptAction::kKey:
            injector_->Key(event.key, event.modifiers);
            break;
        case ScriptAction::kKeyDown:
            injector_->SpaceDown();
            break;
        case ScriptAction::kKeyUp:
            injector_->SpaceUp();
            break;
        case ScriptAction::kSaveFile:
            // This only queues the answer, so the event has to come before the one that opens the
            // save dialog. An empty optional stands for cancelling it.
            DialogManager::Instance().QueueSaveFileAnswer(
                event.cancelsDialog ? std::nullopt : std::optional<std::string>(event.path));
            break;
        case ScriptAction::kOpen:
            break;  // answered before the dialog opened
        case ScriptAction::kWait:
            // The value becomes the delay before the next step: 500 holds the script for half a
            // second without blocking the event loop.
            return event.value;
        case ScriptAction::kScreenshot:
            TakeScreenshot(event.path, where);
            break;
        case ScriptAction::kOk:
            if (DialogItem* ok = dialog_->Item(vlDMOKItem); ok && !ok->IsEnabled())
                ProgressLine::StandardError().Print("vistaloom: " + where + kOkDisabled +
                                                    ", so ok does nothing");
            // The click is made even on a disabled button. Since finishing_ is set in --auto runs
            // alone, a script then goes on with its next event.
            Finish(vlDMOKItem);
            break;
        case ScriptAction::kCancel:
            // Cancelling also saves the composition first when that was asked for, because Finish
            // begins with the save.
            Finish(vlDMCancelItem);
            break;
    }
    return 0;
}

void UnattendedDriver::SaveCompositionIfAsked() {
    // Both the end of a script and Finish come here. The flag is set before the attempt, so a save
    // that failed is not tried again.
    if (saved_ || options_.saveComposition.empty()) return;
    saved_ = true;
    Dialog* dialog = LiveDialog();
    DialogItem* button = dialog ? dialog->Item(kLayoutSaveComposition) : nullptr;
    if (!button || !button->IsEnabled() || !button->IsVisible()) {
        Fail("the composition could not be saved: the Save Composition button is disabled");
        return;
    }
    // The answer has to be waiting before the click, because the save dialog is asked for while
    // the click is being handled.
    DialogManager::Instance().QueueSaveFileAnswer(options_.saveComposition);
    // The driver acts only while the plug-in is idle, so the click's save
    // has ended when it returns; a failed save shows an alert saying why.
    lastAlert_.clear();
    // With lastAlert_ emptied first, a text found in it afterwards comes from this save and not
    // from an earlier alert.
    injector_->Click(*button);
    if (!lastAlert_.empty())
        Fail("the composition could not be saved to '" + options_.saveComposition + "': " + lastAlert_);
}

void UnattendedDriver::TakeScreenshot(const std::string& path, const std::string& where) {
    try {
        // Thrown so that a missing writer ends in the same handler as a failed write, with the
        // script position in front when there is one.
        if (!options_.writePicture) throw std::runtime_error("no picture writer for '" + path + "'");
        options_.writePicture(dialog_->Window()->grab().toImage(), path);
    } catch (const std::exception& error) {
        Fail(where + error.what());
    }
}

void UnattendedDriver::Finish(int32_t buttonId) {
    SaveCompositionIfAsked();
    Dialog* dialog = LiveDialog();
    // Looked up after the save, which may have failed and cancelled the run; clicking a button
    // then would act on a dialog that is ending.
    if (!dialog || dialog->Ended() || !failure_.empty()) return;
    if (DialogItem* button = dialog->Item(buttonId)) injector_->Click(*button);
    // A disabled OK leaves the dialog open: the next step closes it.
    if (options_.autoPlace && buttonId == vlDMOKItem) finishing_ = true;
    if (!dialog->Ended()) ScheduleStep(0);
}

void UnattendedDriver::Fail(const std::string& reason) {
    // The first reason is kept: if a screenshot also fails after a script error, Failure() still
    // reports the script error. It is stored before Cancel, so anything that fails during the
    // cancelling cannot replace it.
    if (failure_.empty()) failure_ = reason;
    if (Dialog* dialog = LiveDialog()) dialog->Cancel();
}

}  // namespace vl::host
