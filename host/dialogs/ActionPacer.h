// When a driver of the dialog may act as a user could: not while a callback
// of the plug-in runs, and not before the timers the plug-in armed (its
// start-up timer) have fired, waiting for those at most kTimerSettleLimitMs.
#pragma once

namespace vl::host {

class Dialog;

class ActionPacer {
public:
    // How often a driver looks again whether it may act.
    static constexpr int kIdlePollMs = 5;
    // A timer still pending after this long is not waited for.
    static constexpr int kTimerSettleLimitMs = 5000;

    // Whether the driver may act on dialog now; when not, it asks again
    // after kIdlePollMs.
    bool MayAct(const Dialog& dialog);

private:
    int settleWaitedMs_ = 0;
};

}  // namespace vl::host
