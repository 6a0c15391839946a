/*
 * Gates a driver's actions, measuring the wait for timers by counted polls, not a clock.
 */
#include "dialogs/ActionPacer.h"

#include "dialogs/Dialog.h"
#include "dialogs/DialogManager.h"

namespace vl::host {

bool ActionPacer::MayAct(const Dialog& dialog) {
    const bool settling = dialog.HasPendingTimers() && settleWaitedMs_ < kTimerSettleLimitMs;
    if (DialogManager::Instance().InCallback() || settling) {
        // At 5 ms a poll, 1000 such refusals reach the 5000 ms limit.
        if (settling) settleWaitedMs_ += kIdlePollMs;
        return false;
    }
    settleWaitedMs_ = 0;
    return true;
}

}  // namespace vl::host
