// The alignment pyramids of pictures that are aligned again and again (a
// piece placed next to several others, the pairs of a whole composition
// adjusted in turn), kept while the picture is unchanged, under the keys of
// TFeatureCache.h. Pyramids are large (three planes of floats a pixel), so
// only so many are kept; the least recently used one makes room for a new
// one.
#pragma once

#include <cstdint>

#include "assembly/TFeatureCache.h"
#include "assembly/TGreyPlane.h"
#include "base/HostMemory.h"

namespace vl {

class TPyramidCache : public THostObject {
public:
    // Enough for the pieces around a placement and the pairs the adjustment
    // of the composition then measures in turn: with four, most pyramids of
    // a composition of hundreds were made again and again.
    static constexpr int32_t kDefaultCapacity = 16;

    // At least two entries are kept, whatever capacity says.
    explicit TPyramidCache(int32_t capacity = kDefaultCapacity);
    TPyramidCache(const TPyramidCache&) = delete;
    TPyramidCache& operator=(const TPyramidCache&) = delete;
    virtual ~TPyramidCache() = default;

    // The alignment pyramid of raster, made now unless an entry of key holds
    // one of raster's size. An entry of the same owner under another
    // revision is dropped. The reference lasts while the entry does: the
    // entry used last is never the one dropped for another owner's.
    const GreyPyramid& Levels(const FeatureKey& key, const TRaster& raster);
    // Drops the entry of owner (a piece that leaves the canvas).
    void Forget(const void* owner);

    // How many pyramids the cache has made.
    int64_t Made() const { return made_; }

private:
    struct Entry {
        FeatureKey key;
        GreyPyramid levels;
        uint64_t lastUse = 0;
    };

    int32_t capacity_;
    HostVector<Entry> entries_;
    uint64_t clock_ = 0;
    int64_t made_ = 0;
};

}  // namespace vl
