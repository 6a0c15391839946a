// The plug-in's own failures. Each exception owns a copy of its message
// (host memory), made when it is created or copied and released with it.
// Host result codes are not TExceptions: they are thrown as THostError.
#pragma once

#include "base/HostMemory.h"

namespace vl {

// A host object too, so that even the deleting destructor releases to the host.
class TException : public THostObject {
public:
    // message may be null; it is copied.
    explicit TException(const char* message = nullptr);
    TException(const TException& other);
    TException& operator=(const TException& other);
    virtual ~TException();

    // The owned message, or null.
    virtual const char* GetMessage() const noexcept { return message_; }

protected:
    // Takes ownership of a message already in host memory.
    struct Adopt {};
    TException(Adopt, char* message) noexcept : message_(message) {}

private:
    char* message_ = nullptr;
};

// What a file operation was doing when it failed.
enum class StdioAction { Unknown = 0, Reading = 1, Writing = 2, Opening = 3, Closing = 4 };

// "Error <system error text> <action> file <path>", the system text taken
// from the current errno.
class TStdioException : public TException {
public:
    TStdioException(StdioAction action, const char* path);
    // The same with an explicit error number.
    TStdioException(StdioAction action, const char* path, int errorNumber);
};

// "Error reading file <path> on line <line>: <reason>".
class TParseException : public TException {
public:
    TParseException(const char* path, int line, const char* reason);
};

// The user asked to cancel a long operation; carries no message.
class TCancelException : public TException {
public:
    TCancelException() = default;
};

// A numerical procedure failed; the message is its reason.
class TNumericalException : public TException {
public:
    explicit TNumericalException(const char* reason) : TException(reason) {}
};

// A piece would be distorted beyond what its working raster may hold.
class TImageMappingException : public TException {
public:
    static constexpr const char* kMessage =
        "$$$/CorvanePlugin/Shared/Vistaloom/Status/Mapping=An image has been distorted too much.";
    TImageMappingException() : TException(kMessage) {}
};

}  // namespace vl
