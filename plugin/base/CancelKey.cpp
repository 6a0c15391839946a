/*
 * Polling and flushing share one remembered request: CheckCancel sets the flag and its time, or
 * clears the flag when it finds no key, and FlushCancelKey uses it up, so a second flush returns
 * false. Times compare only within one clock.
 */
#include "base/CancelKey.h"

#include <chrono>

#include "VLDialogSuites.h"
#include "base/THostContext.h"

namespace vl {

namespace {

// A cancel request older than this no longer counts when it is flushed.
constexpr int64_t kCancelWindowMs = 10000;

int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CancelClock gClock = SteadyMilliseconds;
bool gCancelPending = false;
int64_t gLastCancelTime = 0;

// Looks at the front message alone: an Escape queued behind another key's message is not seen.
bool FrontMessageIsEscape(const SupportRoutines& keys) {
    int32_t key = 0;
    return keys.peekKeyMessage(&key) != 0 && key == vlDMKeyEscape;
}

}  // namespace

bool CheckCancel() {
    const THostContext* context = THostContext::Current();
    if (context == nullptr) return false;
    const SupportRoutines& keys = context->Support();
    // A held key skips the queue, leaving its Escape messages for FlushCancelKey.
    if (keys.isKeyDown(vlDMKeyEscape) == 0 && keys.isKeyDown(vlDMKeyCancel) == 0) {
        if (!FrontMessageIsEscape(keys)) {
            gCancelPending = false;
            return false;
        }
        keys.removeKeyMessage();
    }
    gCancelPending = true;
    gLastCancelTime = gClock();
    return true;
}

bool FlushCancelKey() {
    // A request stamped 5000 still counts at 15000 and lapses at 15001; the queue then stays
    // untouched.
    if (gClock() - gLastCancelTime > kCancelWindowMs) {
        gCancelPending = false;
        return false;
    }
    if (!gCancelPending) return false;
    gCancelPending = false;
    if (const THostContext* context = THostContext::Current()) {
        const SupportRoutines& keys = context->Support();
        while (FrontMessageIsEscape(keys)) keys.removeKeyMessage();
    }
    return true;
}

CancelClock SetCancelClock(CancelClock clock) noexcept {
    const CancelClock previous = gClock;
    gClock = clock ? clock : SteadyMilliseconds;
    return previous;
}

}  // namespace vl
