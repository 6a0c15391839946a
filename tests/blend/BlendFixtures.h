// Canvases and pieces for the rendering tests, without a dialog.
#pragma once

#include <cstdint>
#include <vector>

#include "blend/Render.h"
#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/HeadlessCanvas.h"

namespace vl::test {

// A canvas that remembers what it was asked to show.
class ShowingCanvas final : public HeadlessCanvas {
public:
    using HeadlessCanvas::HeadlessCanvas;
    void Render(const IntRect& area, bool show, TProgressIndicator* progress = nullptr) override {
        RenderComposition(*this, area, show, progress);
    }
    void SetDisplayRect(const IntRect& rect) override {
        shown = rect;
        ++showCount;
    }

    IntRect shown;
    int showCount = 0;
};

// A colour raster of width x height with every pixel set to pixel.
inline HostPtr<TColorRaster> Filled(int32_t width, int32_t height, uint32_t pixel) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, width, height}));
    raster->FillRect(pixel, kAllRect);
    return raster;
}

// Adds a piece for raster with its bounds' top-left at topLeft.
inline TPiece* AddAt(TCanvas& canvas, HostPtr<TColorRaster> raster, const char* name, IntPoint topLeft) {
    TPiece* piece = canvas.AddPiece(std::move(raster), name, {});
    piece->MoveTo(topLeft);
    return piece;
}

// The alpha byte of local pixel (x, y) of a four-byte raster.
inline uint8_t Alpha(const TRaster& r, int32_t x, int32_t y) {
    return r.PixelAddress(x, y)[3];
}

// Sets the alpha of every pixel the raster stores (a sliced raster keeps only
// some columns).
inline void FillAlphaOfStored(TRaster& r, uint8_t alpha) {
    for (int32_t y = 0; y < r.Height(); ++y)
        for (int32_t x = r.ClampToStoredLeft(0); x < r.ClampToStoredRight(r.Width()); ++x)
            r.PixelAddress(x, y)[3] = alpha;
}

// Every pixel of the canvas picture, row by row.
inline std::vector<uint32_t> Picture(const TImage& image) {
    const uint32_t* first = image.PixelAddress(0, 0);
    return {first, first + static_cast<std::ptrdiff_t>(image.Width()) * image.Height()};
}

// Whether golden pictures are to be written anew (VISTALOOM_UPDATE_GOLDEN=1)
// after a deliberate change of the rendering.
bool UpdateGolden();

}  // namespace vl::test
