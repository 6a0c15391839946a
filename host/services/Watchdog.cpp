/*
 * Runs a one-shot real-time timer that Arm starts and Beat restarts at the full limit while armed.
 * If it runs out, SIGALRM reaches OnAlarm, which calls the stored function. Disarm clears the
 * flag, so a later Beat leaves the timer stopped.
 */
#include "services/Watchdog.h"

#include <sys/time.h>

#include <csignal>

namespace vl::host {

namespace {

// Read by the signal handler; set on the main thread before arming.
void (*volatile gStalled)() = nullptr;
std::chrono::milliseconds gLimit{0};
bool gArmed = false;

extern "C" void OnAlarm(int) {
    if (gStalled) gStalled();
}

void Set(std::chrono::milliseconds after) {
    constexpr long kMicrosecondsPerMillisecond = 1000;
    constexpr long kMillisecondsPerSecond = 1000;
    // The zeroed interval keeps the timer from repeating, and a zero time stops it; 2500 ms
    // becomes 2 s and 500000 us.
    itimerval timer{};
    timer.it_value.tv_sec = long(after.count() / kMillisecondsPerSecond);
    timer.it_value.tv_usec = long(after.count() % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

void Watchdog::Arm(std::chrono::milliseconds limit, void (*stalled)()) {
    gStalled = stalled;
    gLimit = limit;
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    gArmed = true;
    Set(limit);
}

void Watchdog::Beat() {
    if (gArmed) Set(gLimit);
}

void Watchdog::Disarm() {
    gArmed = false;
    Set(std::chrono::milliseconds(0));
}

}  // namespace vl::host
