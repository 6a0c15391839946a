#include "SessionDriver.h"

#include <QTimer>
#include <QWidget>

#include "dialogs/AutoPlacer.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/InputInjector.h"

namespace vl::host {

namespace {

constexpr int kIdlePollMs = 5;
// The plug-in's start-up timer fires before the first action; one still
// pending after this long is not waited for.
constexpr int kTimerSettleLimitMs = 5000;
constexpr int32_t kLayoutNormal = 1079;
// The drag moves the composition by this many work-area pixels, in steps.
constexpr int kDragDistance = 24;
constexpr int kDragSteps = 4;

}  // namespace

SessionDriver::SessionDriver(std::string savePath) : savePath_(std::move(savePath)) {
    DialogManager& manager = DialogManager::Instance();
    manager.SetUnattended(true);
    manager.SetShownHook([this](Dialog& dialog) { Start(dialog); });
}

SessionDriver::~SessionDriver() {
    DialogManager& manager = DialogManager::Instance();
    manager.SetShownHook(nullptr);
    manager.SetUnattended(false);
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
    const bool settling = dialog->HasPendingTimers() && settleWaitedMs_ < kTimerSettleLimitMs;
    if (DialogManager::Instance().InCallback() || settling) {
        if (settling) settleWaitedMs_ += kIdlePollMs;
        Schedule(kIdlePollMs);
        return;
    }
    settleWaitedMs_ = 0;
    if (RunStep(*dialog)) step_ = static_cast<Step>(static_cast<int>(step_) + 1);
    if (step_ != Step::kDone && LiveDialog() && !dialog->Ended()) Schedule(0);
}

bool SessionDriver::RunStep(Dialog& dialog) {
    switch (step_) {
        case Step::kPlace:
            if (placer_->Advance()) return false;
            placer_.reset();
            return true;
        case Step::kDrag:
            DragComposition(dialog);
            return true;
        case Step::kPerspective:
            Click(dialog, kLayoutPerspective);
            return true;
        case Step::kNormal:
            Click(dialog, kLayoutNormal);
            return true;
        case Step::kSave:
            if (DialogItem* button = dialog.Item(kLayoutSaveComposition); button && button->IsEnabled()) {
                DialogManager::Instance().QueueSaveFileAnswer(savePath_);
                injector_->Click(*button);
            }
            return true;
        case Step::kOk:
            Click(dialog, vlDMOKItem);
            return true;
        case Step::kAfterOk:
            // OK is disabled without a placed piece: the user closes the window.
            okRefused_ = true;
            dialog.Cancel();
            return true;
        case Step::kDone:
            return true;
    }
    return true;
}

void SessionDriver::DragComposition(Dialog& dialog) {
    DialogItem* workArea = dialog.Item(kLayoutWorkArea);
    if (!workArea) return;
    const std::optional<QRect> shown = ShownBounds(workArea->DisplayedPicture());
    if (!shown) return;
    const QPoint from = shown->center();
    injector_->Press(*workArea, from);
    for (int step = 1; step <= kDragSteps; ++step)
        injector_->Move(*workArea, from + QPoint(kDragDistance, kDragDistance / 2) * step / kDragSteps);
    injector_->Release(*workArea, from + QPoint(kDragDistance, kDragDistance / 2));
}

void SessionDriver::Click(Dialog& dialog, int32_t itemId) {
    DialogItem* item = dialog.Item(itemId);
    if (item && item->IsEnabled()) injector_->Click(*item);
}

}  // namespace vl::host
