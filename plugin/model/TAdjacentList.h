// The links of one piece to the pieces it was matched with. Links are always
// made in pairs (one entry on each side); the stored offset and confidence
// are a record of the match only.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"

namespace vl {

class TPiece;

struct TAdjacentEntry {
    // The linked neighbour; not owned.
    TPiece* piece = nullptr;
    // For the link from q to p made by matching: p's position relative to q;
    // the reverse link holds the negated offset.
    IntPoint offset;
    double confidence = 0;
};

class TAdjacentList : public THostObject {
public:
    TAdjacentList() = default;
    TAdjacentList(const TAdjacentList&) = delete;
    TAdjacentList& operator=(const TAdjacentList&) = delete;
    virtual ~TAdjacentList() = default;

    void Append(const TAdjacentEntry& entry) { entries_.push_back(entry); }
    // Room for count entries, so that appending up to there cannot fail.
    void Reserve(int32_t count) { entries_.reserve(static_cast<std::size_t>(count)); }
    // Removes every entry for piece, keeping the order of the others.
    void RemoveAll(const TPiece* piece);
    void Clear() { entries_.clear(); }

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    const TAdjacentEntry& At(int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    HostVector<TAdjacentEntry> entries_;
};

}  // namespace vl
