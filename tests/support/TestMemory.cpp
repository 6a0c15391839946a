/*
 * Install points the plug-in's memory source at one shared counter object. From then on Allocate
 * and Release keep its tallies in step, and LeakCheck compares the live block count at its
 * construction and destruction. FailRequest arms a single refusal by absolute request number.
 */
#include "support/TestMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/HostMemory.h"

namespace vl::test {
namespace {
// Each block carries its size in a header so that release can count bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);
}  // namespace

TestMemory& TestMemory::Instance() {
    static TestMemory memory;
    return memory;
}

void TestMemory::FailRequest(std::uint64_t nth) {
    // With 5 requests made so far, nth 2 stores 7, and the equality test in Allocate refuses that
    // one request only.
    failAt_ = nth == 0 ? 0 : requests_ + nth;
}

void TestMemory::Install() {
    static const MemorySource source{&TestMemory::Allocate, &TestMemory::Release, this};
    SetMemorySource(&source);
}

void* TestMemory::Allocate(void* context, std::size_t bytes) {
    auto* self = static_cast<TestMemory*>(context);
    ++self->requests_;
    // A refused request is counted as a request but takes no block, so the live tallies stay
    // right.
    if (self->failAt_ != 0 && self->requests_ == self->failAt_) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    ++self->liveBlocks_;
    self->liveBytes_ += bytes;
    return block + kHeader;
}

void TestMemory::Release(void* context, void* block) {
    if (block == nullptr) return;
    auto* self = static_cast<TestMemory*>(context);
    // The caller's pointer lies kHeader past what malloc returned, and free needs the real start.
    auto* start = static_cast<unsigned char*>(block) - kHeader;
    std::size_t bytes;
    std::memcpy(&bytes, start, sizeof bytes);
    --self->liveBlocks_;
    self->liveBytes_ -= bytes;
    std::free(start);
}

LeakCheck::LeakCheck() : blocksAtStart_(TestMemory::Instance().LiveBlocks()) {}

LeakCheck::~LeakCheck() {
    EXPECT_EQ(TestMemory::Instance().LiveBlocks(), blocksAtStart_) << "plug-in memory left allocated";
}

}  // namespace vl::test
