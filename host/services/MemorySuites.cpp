// The buffer suite over the current HostServices' pool.
#include "HostServices.h"

namespace vl::host {

namespace {

void* NewBuffer(size_t* granted, size_t size) {
    HostServices* services = HostServices::Current();
    void* block = services ? services->Buffers().New(size) : nullptr;
    // A successful request for 0 bytes is reported as 1, so a granted size of 0 always means
    // failure.
    if (granted) *granted = block ? (size == 0 ? 1 : size) : 0;
    return block;
}

void DisposeBuffer(void** block) {
    if (!block || !*block) return;
    // The caller's pointer is cleared even when no services are current, so a second call with it
    // does nothing.
    if (HostServices* services = HostServices::Current()) services->Buffers().Dispose(*block);
    *block = nullptr;
}

const VLBufferSuite kBufferSuite = {NewBuffer, DisposeBuffer};

}  // namespace

const VLBufferSuite& BufferSuite() {
    return kBufferSuite;
}

}  // namespace vl::host
