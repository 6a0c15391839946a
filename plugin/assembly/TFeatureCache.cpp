/*
 * Returns a picture's features from a small least-recently-used store, detecting them on a miss. A
 * clock that advances with each request stamps the entries, and the lowest stamp is evicted first.
 */
#include "assembly/TFeatureCache.h"

#include <algorithm>

#include "assembly/FeatureRegistration.h"
#include "raster/TRaster.h"

namespace vl {

// Reserving the full capacity lets the later push_back fit without reallocating, as room is made
// before it.
TFeatureCache::TFeatureCache(int32_t capacity) : capacity_(std::max(capacity, 2)) {
    entries_.reserve(static_cast<std::size_t>(capacity_));
}

const TFeatureSet& TFeatureCache::Features(const FeatureKey& key, const TRaster& raster) {
    ++clock_;
    for (Entry& entry : entries_) {
        if (!(entry.key == key)) continue;
        const TFeatureSet& features = *entry.features;
        if (features.Complete() && features.Width() == raster.Width() &&
            features.Height() == raster.Height()) {
            entry.lastUse = clock_;
            return features;
        }
    }
    // Detected before anything is dropped, so that a failure changes nothing.
    HostPtr<TFeatureSet> features = DetectFeatures(raster);
    ++detections_;
    // Removes this owner's outdated or incomplete entry first, so that replacing it does not cost
    // another owner its place.
    Forget(key.owner);
    if (static_cast<int32_t>(entries_.size()) >= capacity_) {
        const auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        entries_.erase(oldest);
    }
    entries_.push_back({key, std::move(features), clock_});
    // The set lives on the heap, so references to it survive entries being shifted by an erase.
    return *entries_.back().features;
}

void TFeatureCache::Forget(const void* owner) {
    std::erase_if(entries_, [owner](const Entry& entry) { return entry.key.owner == owner; });
}

void TFeatureCache::Clear() {
    entries_.clear();
}

}  // namespace vl
