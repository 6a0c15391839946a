#include "ui/ReducedCopy.h"

#include <algorithm>
#include <cmath>

#include "geometry/DoubleQuad.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {

HostPtr<TPiece> MakeReducedCopy(const TPiece& piece, int32_t height) {
    const TColorRaster& source = *piece.SourceRaster();
    HostPtr<TColorRaster> full(new TColorRaster(source.GetBounds()));
    full->CopyFrom(source);
    full->MoveTo(IntPoint{});
    // The source mapped onto a whole-pixel rectangle at the origin becomes
    // the copy's own source. The map's bounds reach a pixel or two past the
    // rectangle (they hold every pixel a scan can touch); the copy keeps the
    // rectangle itself, so that it is exactly height rows high.
    const int32_t width = std::max<int32_t>(
        1, static_cast<int32_t>(std::lround(static_cast<double>(source.Width()) * height / source.Height())));
    TPiece mapper(std::move(full), nullptr);
    mapper.SetCorners(DoubleQuad::FromRect({0, 0, width, height}));
    const TColorRaster& mapped = *mapper.WorkingRaster();
    HostPtr<TColorRaster> reduced(new TColorRaster({0, 0, width, height}));
    reduced->CopyFrom(mapped);
    return HostPtr<TPiece>(new TPiece(std::move(reduced), piece.GetName()));
}

}  // namespace vl
