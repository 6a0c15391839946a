/*
 * Builds one-byte rasters from bounds or from another raster, hands out single levels as separate
 * rasters, and measures or equalises the stored bytes. The converting constructors first size the
 * storage and then leave clipping and conversion to CopyFrom. CoverageFraction and Equalize walk
 * stored pixels, so columns that are not stored count for nothing.
 */
#include "raster/TMonoRaster.h"

#include <array>
#include <cstring>

namespace vl {

TMonoRaster::TMonoRaster(const IntRect& bounds) : TRaster(bounds, 1) {}

TMonoRaster::TMonoRaster(const IntRect& bounds, int32_t storedLeft, int32_t rowLength)
    : TRaster(bounds, 1, storedLeft, rowLength) {}

TMonoRaster::TMonoRaster(const TRaster& source) : TRaster(source.GetBounds(), 1) {
    CopyFrom(source);
}

TMonoRaster::TMonoRaster(const TRaster& source, const IntRect& rect)
    : TRaster(source.GetBounds().Intersect(rect), 1) {
    CopyFrom(source);
}

HostPtr<TRaster> TMonoRaster::LevelAsRaster(int32_t level) const {
    level = std::clamp(level, 0, LevelCount() - 1);
    HostPtr<TRaster> raster(new TMonoRaster(IntRect{0, 0, LevelRowLength(level), LevelHeight(level)}));
    std::memcpy(raster->Data(), LevelData(level), static_cast<std::size_t>(raster->StoredPixelCount()));
    return raster;
}

double TMonoRaster::CoverageFraction() const {
    const int32_t count = StoredPixelCount();
    const uint8_t* bytes = Data();
    int64_t covered = 0;
    for (int32_t i = 0; i < count; ++i) covered += bytes[i] != 0;
    return static_cast<double>(covered) / static_cast<double>(count);
}

// Builds a 256-entry table from the running histogram, then maps each pixel through it. Pixels 10,
// 10, 20, 30 have cumulative counts 2, 3, 4 and 4, shares 0.5, 0.75 and 1, and become 127, 191 and
// 255.
void TMonoRaster::Equalize() {
    const int32_t count = StoredPixelCount();
    if (count <= 0) return;
    uint8_t* bytes = Data();
    std::array<int64_t, 256> histogram{};
    for (int32_t i = 0; i < count; ++i) ++histogram[bytes[i]];
    std::array<uint8_t, 256> table;
    int64_t cumulative = 0;
    for (int v = 0; v < 256; ++v) {
        cumulative += histogram[v];
        const double share = static_cast<double>(cumulative) / static_cast<double>(count);
        table[v] = static_cast<uint8_t>(share * 255);
    }
    for (int32_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace vl
