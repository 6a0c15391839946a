#include "base/HostMemory.h"

namespace vl {
namespace {
// The plug-in runs on the host's main thread only, so one pointer serves.
const MemorySource* gSource = nullptr;
}  // namespace

const MemorySource* SetMemorySource(const MemorySource* source) noexcept {
    const MemorySource* previous = gSource;
    gSource = source;
    return previous;
}

void* Allocate(std::size_t bytes) {
    if (gSource == nullptr) throw THostError(kOutOfMemory);
    void* block = gSource->allocate(gSource->context, bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw THostError(kOutOfMemory);
    return block;
}

void Release(void* block) noexcept {
    if (block != nullptr && gSource != nullptr) gSource->release(gSource->context, block);
}

}  // namespace vl
