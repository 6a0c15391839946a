// The host's result codes as an exception type.
#pragma once

namespace vl {

// A result code of the host's, or one of the host's codes that the plug-in
// returns (vlParamErr, vlMemFullErr, ...): thrown by CheckHost and by code
// that refuses a host value, and turned back into the call's result where
// the plug-in returns to the host.
class THostError {
public:
    explicit constexpr THostError(long code) noexcept : code_(code) {}
    constexpr long Code() const noexcept { return code_; }

private:
    long code_;
};

}  // namespace vl
