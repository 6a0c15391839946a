/*
 * Keeps a file-wide count of guards, raised by the constructor and lowered by the destructor, so
 * that an inner guard's end leaves the outer one's text standing.
 */
#include "base/TStatusMessage.h"

#include <cstdarg>

#include "base/StatusText.h"
#include "base/TException.h"

namespace vl {

namespace {
int32_t gLivingCount = 0;
}  // namespace

TStatusMessage::TStatusMessage(bool checkCancel) : checkCancel_(checkCancel) {
    ++gLivingCount;
}

TStatusMessage::~TStatusMessage() {
    if (--gLivingCount > 0) return;
    try {
        ShowStatus(kEmptyStatusKey);
    } catch (...) {
        // A status line that cannot be emptied leaves nothing to undo.
    }
}

void TStatusMessage::Show(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    try {
        ShowStatusV(checkCancel_, format, arguments);
    } catch (const TCancelException&) {
        va_end(arguments);
        // Cleared before rethrowing, so a later Show on this guard, such as during cleanup, is not
        // interrupted by cancel again.
        checkCancel_ = false;
        throw;
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
}

int32_t TStatusMessage::LivingCount() noexcept {
    return gLivingCount;
}

}  // namespace vl
