/*
 * Keeps zero-filled memory blocks behind opaque handles and offers them through a table of plain
 * functions. Those functions forward to the table last given to SetCurrent; with none set they
 * return null or do nothing. Access to a block goes through a lookup in blocks_, so an unknown
 * handle yields null, zero or false. Locks are merely counted.
 */
#include "HandleTable.h"

#include <cstring>
#include <new>

namespace vl::host {

namespace {

// Not owned: SetCurrent must replace it before the table it points to is destroyed.
HandleTable* gCurrent = nullptr;

VLHandle NewHandle(int32_t size) {
    return gCurrent ? gCurrent->New(size) : nullptr;
}
void DisposeHandle(VLHandle handle) {
    if (gCurrent) gCurrent->Dispose(handle);
}
void* LockHandle(VLHandle handle, int32_t /*moveHigh: blocks never move here*/) {
    return gCurrent ? gCurrent->Lock(handle) : nullptr;
}
void UnlockHandle(VLHandle handle) {
    if (gCurrent) gCurrent->Unlock(handle);
}

const VLHandleProcs kProcs = {NewHandle, DisposeHandle, LockHandle, UnlockHandle};

}  // namespace

VLHandle HandleTable::New(int32_t size) {
    if (size < 0) return nullptr;
    // Rounds up to whole units of the strictest alignment. With 16-byte units, size 17 gives 2
    // units; size 0 gives none and is raised to one, so an empty block still has an address.
    const std::size_t units = (std::size_t(size) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    Block block;
    block.storage.reset(new (std::nothrow) std::max_align_t[units == 0 ? 1 : units]());
    if (!block.storage) return nullptr;
    // Keeps the size asked for, not the rounded one, so Size reports 17 in that case.
    block.size = std::size_t(size);
    // Handles are opaque numbers, never addresses, so a stale one cannot
    // reach memory.
    const auto handle = reinterpret_cast<VLHandle>(nextId_++);
    blocks_.emplace(handle, std::move(block));
    return handle;
}

VLHandle HandleTable::NewWith(std::string_view bytes) {
    if (bytes.size() > std::size_t(INT32_MAX)) return nullptr;
    const VLHandle handle = New(int32_t(bytes.size()));
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (handle && !bytes.empty()) std::memcpy(Data(handle), bytes.data(), bytes.size());
    return handle;
}

bool HandleTable::Dispose(VLHandle handle) {
    // Erasing the entry releases the storage whatever the lock count, so pointers from Lock or
    // Data are invalid afterwards.
    return handle && blocks_.erase(handle) != 0;
}

const HandleTable::Block* HandleTable::Find(VLHandle handle) const {
    const auto found = blocks_.find(handle);
    return found == blocks_.end() ? nullptr : &found->second;
}

void* HandleTable::Lock(VLHandle handle) {
    const auto found = blocks_.find(handle);
    if (found == blocks_.end()) return nullptr;
    ++found->second.locks;
    return found->second.storage.get();
}

void HandleTable::Unlock(VLHandle handle) {
    const auto found = blocks_.find(handle);
    // The count stops at zero, so a surplus Unlock cannot cancel a later Lock.
    if (found != blocks_.end() && found->second.locks > 0) --found->second.locks;
}

std::byte* HandleTable::Data(VLHandle handle) const {
    const Block* block = Find(handle);
    return block ? reinterpret_cast<std::byte*>(block->storage.get()) : nullptr;
}

// An empty block and an unknown handle both give 0; Data tells them apart.
std::size_t HandleTable::Size(VLHandle handle) const {
    const Block* block = Find(handle);
    return block ? block->size : 0;
}

int HandleTable::LockCount(VLHandle handle) const {
    const Block* block = Find(handle);
    return block ? block->locks : 0;
}

const VLHandleProcs* HandleTable::Procs() {
    return &kProcs;
}

void HandleTable::SetCurrent(HandleTable* table) {
    gCurrent = table;
}

}  // namespace vl::host
