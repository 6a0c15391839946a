// The host's handles: blocks of memory that survive between calls of the
// plug-in (its persistent record, flattened descriptors). Blocks do not move
// here, but a lock count is kept so that misuse shows, and live handles are
// counted so that a run can be checked to have disposed of what it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "VLFilterRecord.h"

namespace vl::host {

class HandleTable {
public:
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // A new handle of size bytes, zero-filled, aligned for any type; null for a
    // negative size or when no memory can be had.
    VLHandle New(int32_t size);
    // A new handle holding a copy of bytes; null when no memory.
    VLHandle NewWith(std::string_view bytes);
    // Frees a handle of this table; false for null or a handle it did not make.
    bool Dispose(VLHandle handle);

    // The block and its size; null and 0 for a handle this table did not make.
    void* Lock(VLHandle handle);
    void Unlock(VLHandle handle);
    std::byte* Data(VLHandle handle) const;
    std::size_t Size(VLHandle handle) const;
    int LockCount(VLHandle handle) const;

    std::size_t LiveHandles() const { return blocks_.size(); }

    // The handle routines of the parameter block, serving the current table
    // (SetCurrent), so that they need no context argument.
    static const VLHandleProcs* Procs();
    static void SetCurrent(HandleTable* table);

private:
    struct Block {
        std::unique_ptr<std::max_align_t[]> storage;
        std::size_t size = 0;
        int locks = 0;
    };
    const Block* Find(VLHandle handle) const;

    std::unordered_map<VLHandle, Block> blocks_;
    std::uintptr_t nextId_ = 1;
};

}  // namespace vl::host
