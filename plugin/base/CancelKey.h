// Cancelling a long operation with the Escape key: the keyboard state and
// the pending keyboard messages of the host's main thread are polled, never
// waited for. Only Escape presses are consumed; any other key's message
// stays in the queue. Outside a call of the entry point there is no
// keyboard and nothing is ever cancelled.
#pragma once

#include <cstdint>

namespace vl {

// Whether the user asked to cancel: Escape or Ctrl+Break held down, or an
// Escape message first in the queue (which is removed). A request is
// remembered, with its time, until FlushCancelKey or the next CheckCancel
// that finds none.
bool CheckCancel();

// Whether a cancel request of the last 10 seconds is still pending; if so it
// ends and the Escape messages at the front of the queue are removed, so
// that the press which cancelled an operation does not also close the
// dialog.
bool FlushCancelKey();

// Milliseconds of a monotonic clock. Tests install their own; null restores
// the system's. Returns the previous clock.
using CancelClock = int64_t (*)();
CancelClock SetCancelClock(CancelClock clock) noexcept;

}  // namespace vl
