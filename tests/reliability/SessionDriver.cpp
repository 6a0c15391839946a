#include "SessionDriver.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "dialogs/AutoPlacer.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/InputInjector.h"
#include "dialogs/InputRouter.h"
#include "services/KeyQueue.h"

namespace vl::host {

namespace {

constexpr int32_t kUndoKey = 'Z';
// The drag moves the composition by this many work-area pixels, in steps.
constexpr int kDragDistance = 24;
constexpr int kDragSteps = 4;

// What the dialog shows of the photos' whereabouts and the mode.
SessionDriver::Shown ShownBy(Dialog& dialog) {
    SessionDriver::Shown shown;
    if (DialogItem* strip = dialog.Item(kLayoutStrip))
        shown.stripThumbnails = int(FindThumbnails(strip->DisplayedPicture()).size());
    if (DialogItem* workArea = dialog.Item(kLayoutWorkArea))
        shown.workAreaEmpty = !ShownBounds(workArea->DisplayedPicture());
    if (DialogItem* normal = dialog.Item(kLayoutNormal)) shown.normalMode = normal->BooleanValue() == 1;
    return shown;
}

}  // namespace

std::vector<SessionDriver::Step> SessionDriver::FullSession() {
    return {Step::kPlace, Step::kDrag, Step::kPerspective, Step::kNormal, Step::kSave, Step::kOk};
}

SessionDriver::SessionDriver(std::string savePath, std::vector<Step> plan)
    : savePath_(std::move(savePath)), plan_(std::move(plan)) {
    if (plan_.empty() || plan_.front() != Step::kLoad) plan_.insert(plan_.begin(), Step::kLoad);
    DialogManager& manager = DialogManager::Instance();
    manager.SetUnattended(true);
    manager.SetShownHook([this](Dialog& dialog) { Start(dialog); });
    manager.Router();  // made once; it would install its own pump
    KeyQueue::Instance().SetPump([this] { Pump(); });
}

SessionDriver::~SessionDriver() {
    DialogManager& manager = DialogManager::Instance();
    KeyQueue::Instance().SetPump([&router = manager.Router()] { router.Pump(); });
    // An Alt still down when the dialog ended must not carry into the next run.
    if (altHeld_) manager.SetModifiers(manager.Modifiers() & ~vlDMModAlt);
    manager.SetShownHook(nullptr);
    manager.SetUnattended(false);
}

void SessionDriver::CancelAt(Step operation, int poll) {
    cancelOperation_ = operation;
    cancelPoll_ = poll;
}

void SessionDriver::Pump() {
    if (!DialogManager::Instance().InCallback()) return;
    const Step step = Current();
    const int poll = ++polls_[step];
    if (!fired_ && cancelPoll_ > 0 && step == cancelOperation_ && poll == cancelPoll_ && injector_) {
        fired_ = true;
        injector_->Key(vlDMKeyEscape, altHeld_ ? vlDMModAlt : 0);
    }
    DialogManager::Instance().Router().Pump();
}

Dialog* SessionDriver::LiveDialog() const {
    return dialog_ ? DialogManager::Instance().Live(dialog_->Ref()) : nullptr;
}

void SessionDriver::Start(Dialog& dialog) {
    if (dialog_) return;
    dialog_ = &dialog;
    window_ = dialog.Window();
    injector_ = std::make_unique<InputInjector>(dialog);
    placer_ = std::make_unique<AutoPlacer>(dialog, *injector_);
    Schedule(0);
}

void SessionDriver::Schedule(int delayMs) {
    if (!window_) return;
    QTimer::singleShot(delayMs, window_.data(), [this] { Advance(); });
}

void SessionDriver::Advance() {
    Dialog* dialog = LiveDialog();
    if (!dialog || dialog->Ended()) return;
    if (!pacer_.MayAct(*dialog)) {
        Schedule(ActionPacer::kIdlePollMs);
        return;
    }
    // Let go only now: the keys queued while the plug-in was busy have been
    // replayed, each with the modifiers held when it was pressed.
    if (altHeld_) HoldAlt(false);
    if (okPressed_) {
        // OK is disabled below two placed pieces: the user closes the window.
        okRefused_ = true;
        dialog->Cancel();
        return;
    }
    if (Completed()) return;
    const Step step = plan_[next_];
    RunStep(*dialog, step);
    // Placing takes one action per photo; the step ends when the placer does.
    if (step != Step::kPlace || !placer_) ++next_;
    if (LiveDialog() && !dialog->Ended()) Schedule(0);
}

void SessionDriver::RunStep(Dialog& dialog, Step step) {
    switch (step) {
        case Step::kLoad:
            break;
        case Step::kPlace:
            if (!placer_->Advance()) placer_.reset();
            break;
        case Step::kDrag:
            DragComposition(dialog);
            break;
        case Step::kPerspective:
            Click(dialog, kLayoutPerspective);
            break;
        case Step::kVanishingPoint:
            SetVanishingPoint(dialog);
            break;
        case Step::kNormal:
            Click(dialog, kLayoutNormal);
            break;
        case Step::kReset:
            Reset(dialog);
            break;
        case Step::kUndo:
            shownBeforeUndo_ = ShownBy(dialog);
            injector_->Key(kUndoKey, vlDMModCtrl);
            break;
        case Step::kUndoRedo:
            injector_->Key(kUndoKey, vlDMModCtrl);
            injector_->Key(kUndoKey, vlDMModCtrl | vlDMModShift);
            break;
        case Step::kRedrawCheck:
            CheckRedraw(dialog);
            break;
        case Step::kSave:
            stripThumbnails_ = ShownBy(dialog).stripThumbnails;
            Save(dialog, savePath_);
            break;
        case Step::kSaveAgain:
            Save(dialog, savePath_ + ".again");
            break;
        case Step::kOk:
            okPressed_ = true;
            Click(dialog, vlDMOKItem);
            break;
    }
}

void SessionDriver::DragComposition(Dialog& dialog) {
    DialogItem* workArea = dialog.Item(kLayoutWorkArea);
    if (!workArea) return;
    const std::optional<QRect> shown = ShownBounds(workArea->DisplayedPicture());
    if (!shown) return;
    const QPoint from = shown->center();
    const QPoint by(kDragDistance, kDragDistance / 2);
    injector_->Press(*workArea, from);
    for (int step = 1; step <= kDragSteps; ++step) injector_->Move(*workArea, from + by * step / kDragSteps);
    injector_->Release(*workArea, from + by);
}

void SessionDriver::SetVanishingPoint(Dialog& dialog) {
    DialogItem* workArea = dialog.Item(kLayoutWorkArea);
    DialogItem* tool = dialog.Item(kLayoutVanishingPointTool);
    if (!workArea || !tool || !tool->IsEnabled()) return;
    const std::optional<QRect> shown = ShownBounds(workArea->DisplayedPicture());
    if (!shown) return;
    // Into the leftmost photo, away from the middle one that holds it now.
    const QPoint at(shown->left() + shown->width() / 8, shown->center().y());
    injector_->Click(*tool);
    injector_->Press(*workArea, at);
    injector_->Release(*workArea, at);
    Click(dialog, kLayoutSelectTool);
}

// The window system reports a modifier key going down or up as a key event
// of its own, which the input router turns into a modifier change for the
// plug-in; the injector's keys are only those that type something.
void SessionDriver::HoldAlt(bool down) {
    if (!window_) return;
    QWindow* window = window_->windowHandle();
    if (!window) return;
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt,
                    down ? Qt::AltModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    altHeld_ = down;
}

void SessionDriver::Reset(Dialog& dialog) {
    DialogItem* cancel = dialog.Item(vlDMCancelItem);
    if (!cancel) return;
    HoldAlt(true);
    resetOffered_ = cancel->Text() == QStringLiteral("Reset");
    if (!cancel->IsEnabled()) return;
    // The user keeps Alt down through the click.
    const QPoint centre = QRect(QPoint(), cancel->Bounds().size()).center();
    injector_->Press(*cancel, centre, vlDMModAlt);
    if (DialogManager::Instance().Live(cancel->Ref())) injector_->Release(*cancel, centre, vlDMModAlt);
}

void SessionDriver::CheckRedraw(Dialog& dialog) {
    DialogItem* workArea = dialog.Item(kLayoutWorkArea);
    DialogItem* bar = dialog.Item(kLayoutHorizontalBar);
    auto* slider = bar ? qobject_cast<QAbstractSlider*>(bar->Widget()) : nullptr;
    if (!workArea || !slider || !bar->IsEnabled()) return;
    if (slider->maximum() - slider->minimum() <= workArea->Bounds().width()) return;
    const QImage shown = workArea->DisplayedPicture();
    const int value = slider->value();
    // From one end to the other the view moves by more than its width, so
    // coming back it is drawn again from the pieces, none of it copied.
    injector_->DragSliderTo(*bar, slider->minimum());
    injector_->DragSliderTo(*bar, slider->maximum());
    injector_->DragSliderTo(*bar, value);
    redrawChecked_ = true;
    redrawDiffered_ = workArea->DisplayedPicture() != shown;
}

void SessionDriver::Save(Dialog& dialog, const std::string& path) {
    DialogItem* button = dialog.Item(kLayoutSaveComposition);
    if (!button || !button->IsEnabled()) return;
    DialogManager::Instance().QueueSaveFileAnswer(path);
    injector_->Click(*button);
}

void SessionDriver::Click(Dialog& dialog, int32_t itemId) {
    DialogItem* item = dialog.Item(itemId);
    if (item && item->IsEnabled()) injector_->Click(*item);
}

}  // namespace vl::host
