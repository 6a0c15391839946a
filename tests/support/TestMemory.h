// A counting memory source for unit tests: counts live blocks and bytes and
// can fail the Nth request, like the host's buffer suite.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/TException.h"

namespace vl::test {

class TestMemory {
public:
    static TestMemory& Instance();

    std::size_t LiveBlocks() const { return liveBlocks_; }
    std::size_t LiveBytes() const { return liveBytes_; }
    std::uint64_t Requests() const { return requests_; }
    // Fails the nth request from now (1 = the next one); 0 turns failing off.
    void FailRequest(std::uint64_t nth);

    // Installs this source for the plug-in's Allocate and Release.
    void Install();

private:
    static void* Allocate(void* context, std::size_t bytes);
    static void Release(void* context, void* block);

    std::size_t liveBlocks_ = 0;
    std::size_t liveBytes_ = 0;
    std::uint64_t requests_ = 0;
    std::uint64_t failAt_ = 0;
};

// Runs action with the nth allocation request from now refused, then turns
// refusing off: the host code action threw, or 0 when it ran through.
template <class Action>
long CodeWithRefusal(std::uint64_t nth, Action action) {
    TestMemory& memory = TestMemory::Instance();
    memory.FailRequest(nth);
    long code = 0;
    try {
        action();
    } catch (const THostError& thrown) {
        code = thrown.Code();
    }
    memory.FailRequest(0);
    return code;
}

// Checks inside one test that every block taken since construction was given back.
class LeakCheck {
public:
    LeakCheck();
    ~LeakCheck();

private:
    std::size_t blocksAtStart_;
};

}  // namespace vl::test
