// A raster of four bytes per pixel: three colour bytes, then alpha (0
// transparent, 255 opaque). As a little-endian 32-bit value alpha is the top
// byte: opaque black is 0xFF000000, opaque white 0xFFFFFFFF.
#pragma once

#include "raster/TMonoRaster.h"
#include "raster/TRaster.h"

namespace vl {

// Packed pixel values the system writes.
inline constexpr uint32_t kOpaqueBlack = 0xFF000000u;
inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

class TColorRaster : public TRaster {
public:
    explicit TColorRaster(const IntRect& bounds);
    TColorRaster(const TColorRaster&) = delete;
    TColorRaster& operator=(const TColorRaster&) = delete;

    void MapInto(TQuadMap& map, TImage& image) const override;
    void MapIntoBilinear(TQuadMap& map, TImage& image) const override;
    void MapIntoFiltered(TQuadMap& map, TImage& image) const override;
    HostPtr<TRaster> LevelAsRaster(int32_t level) const override;

    // Warps this raster (bounds at (0, 0)) through map into a new raster of
    // bounds map.GetBounds(), cleared to 0 first; the caller owns it. Source
    // positions outside give 0x00FF0000 (nearest) or a transparent pixel.
    HostPtr<TColorRaster> MapToRaster(TQuadMap& map) const;
    HostPtr<TColorRaster> MapToRasterBilinear(TQuadMap& map) const;
    HostPtr<TColorRaster> MapToRasterFiltered(TQuadMap& map) const;

    // Writes the bytes of the one-byte raster mono into byte (3 − channel) of
    // every overlapping pixel: channel 0 is alpha, 1..3 are bytes 2..0.
    void SetChannel(int32_t channel, const TRaster& mono);
    // Over the overlap, alpha becomes min(255, own alpha + other's alpha);
    // other has four bytes per pixel.
    void AddAlpha(const TRaster& other);
    // Run-length code of the alpha bytes of all stored pixels in buffer
    // order: pairs (run length − 1, value), runs of at most 255 pixels. The
    // buffer (exactly its size() bytes) belongs to the caller.
    HostBuffer EncodeAlpha() const;
    // Restores alpha inside rect (this raster's frame, clipped to bounds)
    // from such a code of length bytes; pixels outside keep their alpha.
    void DecodeAlpha(const IntRect& rect, const uint8_t* code, std::size_t length);
    // Stores value at local (column, row); positions not stored are ignored.
    void SetPixel(int32_t row, int32_t column, uint32_t value);
    // SetPixel of the value whose four bytes (alpha included) are g.
    void SetGrey(int32_t row, int32_t column, uint8_t g);
    // Re-makes the raster as (0, 0, size, size) unless it has that size, then
    // paints opaque squares of side square: black where row and column square
    // indices have the same parity, white otherwise. Pixels beyond the last
    // whole square keep what they held.
    void MakeCheckerboard(int32_t size, int32_t square);
    // A new one-byte raster over the same bounds holding the alpha bytes.
    HostPtr<TMonoRaster> ExtractAlpha() const;

protected:
    TColorRaster(const IntRect& bounds, int32_t storedLeft, int32_t rowLength);
};

}  // namespace vl
