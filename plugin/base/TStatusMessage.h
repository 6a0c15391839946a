// A guard for the status line around a long operation. Guards nest: only the
// destruction of the last living one empties the status line.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"

namespace vl {

class TStatusMessage : public THostObject {
public:
    // checkCancel: whether Show also checks for a cancel request.
    explicit TStatusMessage(bool checkCancel);
    // Empties the status line when this was the last living guard.
    virtual ~TStatusMessage();
    TStatusMessage(const TStatusMessage&) = delete;
    TStatusMessage& operator=(const TStatusMessage&) = delete;

    // Shows the formatted text (ShowStatus). With cancel checking, a cancel
    // request throws TCancelException and ends the checking of this guard.
    [[gnu::format(printf, 2, 3)]] void Show(const char* format, ...);

    // The number of living guards.
    static int32_t LivingCount() noexcept;

private:
    bool checkCancel_;
};

}  // namespace vl
