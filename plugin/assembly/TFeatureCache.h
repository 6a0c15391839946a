// The features of pictures that are matched again and again (a piece on the
// canvas is matched against every piece placed after it), kept while the
// picture is unchanged. An entry is found by a key the caller forms: the
// owner of the picture (for a piece, the piece) and a revision that the
// owner changes whenever the picture changes; the picture's size is
// checked as well. The least recently used entry makes room for a new one.
#pragma once

#include <cstdint>

#include "assembly/TFeatureSet.h"
#include "base/HostMemory.h"

namespace vl {

class TRaster;

struct FeatureKey {
    const void* owner = nullptr;
    uint64_t revision = 0;

    constexpr bool operator==(const FeatureKey&) const = default;
};

class TFeatureCache : public THostObject {
public:
    static constexpr int32_t kDefaultCapacity = 32;

    // At least two entries are kept, whatever capacity says.
    explicit TFeatureCache(int32_t capacity = kDefaultCapacity);
    TFeatureCache(const TFeatureCache&) = delete;
    TFeatureCache& operator=(const TFeatureCache&) = delete;
    virtual ~TFeatureCache() = default;

    // The features of raster, detected now unless an entry of key holds
    // them for a picture of raster's size. An entry of the same owner under
    // another revision is dropped; an incomplete detection is returned but
    // detected again next time. The reference lasts while the entry does:
    // the entry used last is never the one dropped for another owner's.
    const TFeatureSet& Features(const FeatureKey& key, const TRaster& raster);
    // Drops the entries of owner (a piece that leaves the canvas).
    void Forget(const void* owner);
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    // How many detections the cache has run.
    int64_t Detections() const { return detections_; }

private:
    struct Entry {
        FeatureKey key;
        HostPtr<TFeatureSet> features;
        uint64_t lastUse = 0;
    };

    int32_t capacity_;
    HostVector<Entry> entries_;
    uint64_t clock_ = 0;
    int64_t detections_ = 0;
};

}  // namespace vl
