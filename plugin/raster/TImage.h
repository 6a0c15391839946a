// The offscreen picture of a canvas: width × height 32-bit pixels, row by
// row, in the byte order of TColorRaster (three colour bytes, then alpha).
// 0xFFFFFF (white, alpha 0) is an empty pixel to the compositing operations.
// Picture coordinates start at (0, 0); rasters are placed by their bounds.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TQuadMap;
class TRaster;

// White with alpha 0: the colour of a cleared picture.
inline constexpr uint32_t kEmptyPixel = 0x00FFFFFFu;

class TImage : public THostObject {
public:
    // A picture of that size with every pixel kEmptyPixel.
    TImage(int32_t width, int32_t height);
    virtual ~TImage();
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    // Takes the size of rect with bounds (0, 0, width, height); the buffer is
    // reallocated (contents undefined) only when the size changes, and a
    // 0 × 0 size holds no buffer. The flag becomes false.
    virtual void SetViewRect(const IntRect& rect);
    // Fills the bounds with kEmptyPixel.
    void Clear();
    // Stores colour in every pixel of rect ∩ bounds.
    void FillImageRect(const IntRect& rect, uint32_t colour);
    // Moves the pixels of rect by offset, within the bounds: the part that
    // lies inside the bounds both before and after the move is copied, in an
    // order that reads every pixel before it is overwritten.
    void ScrollRect(const IntRect& rect, IntPoint offset);
    IntRect GetViewRect() const { return bounds_; }
    int32_t Width() const { return bounds_.right; }
    int32_t Height() const { return bounds_.bottom; }

    // Copies the raster where it overlaps the picture (and rect): a
    // four-byte raster unchanged, a one-byte one as opaque grey.
    void DrawRaster(const TRaster& raster);
    void DrawRasterPart(const TRaster& raster, const IntRect& rect);
    // Copies sourceRect (local to the raster) to the picture at target's
    // top-left; nothing when either is empty. The copy is clipped to the
    // raster's stored pixels and to the picture.
    void CopyRaster(const TRaster& raster, const IntRect& sourceRect, const IntRect& target);

    // As DrawRaster / DrawRasterPart / CopyRaster, but each four-byte pixel is
    // laid over the picture by its alpha a: over a picture pixel of alpha 0
    // the colour is copied with alpha a; otherwise colour bytes mix as
    // d + ((s − d) × a >> 8) (a = 255 copies), and alpha becomes 255 when
    // a ≠ 0. a = 0 leaves the pixel. One-byte rasters are opaque grey.
    void PasteRaster(const TRaster& raster);
    void CompositeRect(const TRaster& raster, const IntRect& rect);
    void CompositeRaster(const TRaster& raster, const IntRect& sourceRect, const IntRect& target);

    // Within rect ∩ bounds, every pixel of alpha 1..254 is blended toward
    // colour by t = 255 − alpha: d + ((c − d) × t >> 8) per colour byte.
    void FlattenOnColour(const IntRect& rect, uint32_t colour);

    // Address of the first pixel of row y, and of pixel (x, y).
    uint32_t* RowAddress(int32_t y) { return PixelAddress(0, y); }
    uint32_t* PixelAddress(int32_t x, int32_t y) {
        return reinterpret_cast<uint32_t*>(pixels_.data()) + (static_cast<std::ptrdiff_t>(Width()) * y + x);
    }
    const uint32_t* PixelAddress(int32_t x, int32_t y) const {
        return reinterpret_cast<const uint32_t*>(pixels_.data()) +
               (static_cast<std::ptrdiff_t>(Width()) * y + x);
    }
    // Called by the warps around drawing through map; a plain picture needs
    // no preparation.
    void BeginPixels(const TQuadMap&) {}
    void EndPixels() {}
    bool GetFlag() const { return flag_; }

    // Puts the source part of the picture on the screen at target; a plain
    // picture has no screen. The dialog's canvas shows it.
    virtual void Show(const IntRect& source, const IntRect& target);

private:
    IntRect bounds_;
    HostBuffer pixels_;
    bool flag_ = false;
};

}  // namespace vl
