// Canvases and pieces for the rendering tests, without a dialog.
#pragma once

#include <cstdint>
#include <vector>

#include "model/TCanvas.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl::test {

// A canvas that remembers what it was asked to show.
class ShowingCanvas final : public TCanvas {
public:
    using TCanvas::TCanvas;
    void PiecesChanged() override {}
    void CompositionChanged() override {}
    void SetDisplayRect(const IntRect& rect) override {
        shown = rect;
        ++showCount;
    }
    bool IsControlDown() const override { return false; }
    bool IsShiftDown() const override { return false; }
    bool IsAltDown() const override { return false; }
    bool IsDoubleClick() const override { return false; }
    void ClearDoubleClick() override {}
    void Refresh(const IntRect&) override {}

    IntRect shown;
    int showCount = 0;
};

// Adds a piece for raster with its bounds' top-left at topLeft.
inline TPiece* AddAt(TCanvas& canvas, HostPtr<TColorRaster> raster, const char* name, IntPoint topLeft) {
    TPiece* piece = canvas.AddPiece(std::move(raster), name, {});
    piece->MoveTo(topLeft);
    return piece;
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
