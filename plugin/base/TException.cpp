/*
 * Builds exception messages as blocks from Allocate, each owned and later released by one
 * exception object. Plain texts go through CopyMessage, while file and parse errors are formatted
 * by FormatMessage and handed over through the Adopt constructor, which takes the fresh block
 * without a second copy. Copying an exception duplicates its text, so no two objects release the
 * same block.
 */
#include "base/TException.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vl {
namespace {

char* CopyMessage(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Allocate(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Formats into a new host block sized to fit.
template <class... Args>
char* FormatMessage(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length < 0) return CopyMessage(format);
    char* text = static_cast<char*>(Allocate(static_cast<std::size_t>(length) + 1));
    std::snprintf(text, static_cast<std::size_t>(length) + 1, format, args...);
    return text;
}

const char* ActionWord(StdioAction action) {
    switch (action) {
        case StdioAction::Reading:
            return "reading";
        case StdioAction::Writing:
            return "writing";
        case StdioAction::Opening:
            return "opening";
        case StdioAction::Closing:
            return "closing";
        case StdioAction::Unknown:
            break;
    }
    return "Unknown";
}

}  // namespace

TException::TException(const char* message) : message_(CopyMessage(message)) {}

TException::TException(const TException& other) : message_(CopyMessage(other.message_)) {}

TException& TException::operator=(const TException& other) {
    if (this != &other) {
        // Copy before releasing: if the copy throws, this object still owns its old message.
        char* copy = CopyMessage(other.message_);
        Release(message_);
        message_ = copy;
    }
    return *this;
}

TException::~TException() {
    Release(message_);
}

// errno is read here, before strerror or the allocation can change it.
TStdioException::TStdioException(StdioAction action, const char* path)
    : TStdioException(action, path, errno) {}

TStdioException::TStdioException(StdioAction action, const char* path, int errorNumber)
    : TException(Adopt{}, FormatMessage("Error %s %s file %s", std::strerror(errorNumber), ActionWord(action),
                                        path ? path : "")) {}

TParseException::TParseException(const char* path, int line, const char* reason)
    : TException(Adopt{}, FormatMessage("Error reading file %s on line %d: %s", path ? path : "", line,
                                        reason ? reason : "")) {}

}  // namespace vl
