// A raster of one byte per pixel: grey values, masks, coverage.
#pragma once

#include "raster/TRaster.h"

namespace vl {

class TMonoRaster : public TRaster {
public:
    explicit TMonoRaster(const IntRect& bounds);
    // Same bounds as source; a one-byte source is copied, a four-byte one
    // converted by Luminance.
    explicit TMonoRaster(const TRaster& source);
    // A deep copy, as from any raster.
    explicit TMonoRaster(const TMonoRaster& source) : TMonoRaster(static_cast<const TRaster&>(source)) {}
    // Bounds = source bounds ∩ rect; the covered part copied or converted.
    TMonoRaster(const TRaster& source, const IntRect& rect);
    TMonoRaster& operator=(const TMonoRaster&) = delete;

    void MapInto(TQuadMap& map, TImage& image) const override;
    void MapIntoBilinear(TQuadMap& map, TImage& image) const override;
    void MapIntoFiltered(TQuadMap& map, TImage& image) const override;
    HostPtr<TRaster> LevelAsRaster(int32_t level) const override;

    // Warps this raster (bounds at (0, 0)) through map into a new raster of
    // bounds map.GetBounds(), cleared to 0 first; the caller owns it. Source
    // positions outside give 255 (nearest) or 0 (bilinear).
    HostPtr<TMonoRaster> MapToRaster(TQuadMap& map) const;
    HostPtr<TMonoRaster> MapToRasterBilinear(TQuadMap& map) const;
    HostPtr<TMonoRaster> MapToRasterFiltered(TQuadMap& map) const;

    // Non-zero pixels over all pixels; 0 / 0 (NaN) for an empty raster.
    double CoverageFraction() const;
    // Histogram equalisation in place: v becomes trunc(cumulative(v) / N × 255).
    void Equalize();

protected:
    TMonoRaster(const IntRect& bounds, int32_t storedLeft, int32_t rowLength);
};

}  // namespace vl
