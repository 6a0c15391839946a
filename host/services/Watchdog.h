// The last resort of an unattended run that stops making progress: Qt's
// painter waiting for a pool thread that never started (a process or
// memory limit reached after start-up) would otherwise wait forever. Once
// armed, a run that goes longer than the limit without a Beat calls the
// stalled function from a signal handler (SIGALRM).
#pragma once

#include <chrono>

namespace vl::host {

class Watchdog {
public:
    // Arms the watchdog; stalled must be async-signal-safe and end the
    // process (it reports, removes temporary files and calls _exit).
    static void Arm(std::chrono::milliseconds limit, void (*stalled)());
    // Work went on: the limit counts from now. Cheap; does nothing unarmed.
    static void Beat();
    static void Disarm();
};

}  // namespace vl::host
