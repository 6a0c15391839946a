#include "assembly/TPyramidCache.h"

#include <algorithm>

#include "assembly/PairPlacement.h"
#include "raster/TRaster.h"

namespace vl {

TPyramidCache::TPyramidCache(int32_t capacity) : capacity_(std::max(capacity, 2)) {
    entries_.reserve(static_cast<std::size_t>(capacity_));
}

const GreyPyramid& TPyramidCache::Levels(const FeatureKey& key, const TRaster& raster) {
    ++clock_;
    for (Entry& entry : entries_) {
        if (!(entry.key == key) || entry.levels.empty()) continue;
        const TGreyPlane& full = *entry.levels.front();
        if (full.Width() == raster.Width() && full.Height() == raster.Height()) {
            entry.lastUse = clock_;
            return entry.levels;
        }
    }
    // Made before anything is dropped, so that a failure changes nothing.
    GreyPyramid levels = MakeAlignmentPyramid(raster);
    ++made_;
    // The new pyramid takes a slot in place, so that the references handed
    // out for the other entries stay valid: its owner's old one, a free one
    // or the least recently used.
    auto slot = std::find_if(entries_.begin(), entries_.end(),
                             [&key](const Entry& entry) { return entry.key.owner == key.owner; });
    if (slot == entries_.end() && static_cast<int32_t>(entries_.size()) < capacity_)
        slot = entries_.emplace(entries_.end());
    if (slot == entries_.end())
        slot = std::min_element(entries_.begin(), entries_.end(),
                                [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    *slot = Entry{key, std::move(levels), clock_};
    return slot->levels;
}

void TPyramidCache::Forget(const void* owner) {
    std::erase_if(entries_, [owner](const Entry& entry) { return entry.key.owner == owner; });
}

}  // namespace vl
