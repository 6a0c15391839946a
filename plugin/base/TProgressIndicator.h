// Progress of a long operation: a bar drawn across the dialog's status line,
// a cancel check on every step, and the wait cursor for its whole life.
// While no dialog is open it draws nothing; Set and Step do nothing.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "base/TStatusMessage.h"
#include "base/TWaitCursor.h"

namespace vl {

class TProgressIndicator : public THostObject {
public:
    // message (may be null) is shown in the status line while the dialog is
    // open; total is the number of steps of the whole operation.
    TProgressIndicator(const char* message, int32_t total);
    // Empties the status line (when its guard was the last) and tells the
    // host's progress line that the operation is done when no dialog is open.
    virtual ~TProgressIndicator();
    TProgressIndicator(const TProgressIndicator&) = delete;
    TProgressIndicator& operator=(const TProgressIndicator&) = delete;

    // Checks for cancel (TCancelException) and draws the bar up to n of
    // total steps: the part from the last end to the new one. A total of 0 or
    // less draws nothing; n beyond total draws the whole line.
    void Set(int32_t n);
    // Set(current + 1).
    void Step();
    // For operations that learn their size as they go.
    void SetTotal(int32_t total) noexcept { total_ = total; }

    int32_t Total() const noexcept { return total_; }
    int32_t Current() const noexcept { return current_; }
    // The width of the bar drawn so far, in pixels.
    int32_t BarEnd() const noexcept { return barEnd_; }

private:
    int32_t total_;
    int32_t current_ = 0;
    int32_t barEnd_ = 0;
    HostPtr<TStatusMessage> status_;
    TWaitCursor waitCursor_;
};

}  // namespace vl
