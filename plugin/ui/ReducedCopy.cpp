#include "ui/ReducedCopy.h"

#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {

HostPtr<TPiece> MakeReducedCopy(const TPiece& piece, int32_t height) {
    const TColorRaster& source = *piece.SourceRaster();
    HostPtr<TColorRaster> full(new TColorRaster(source.GetBounds()));
    full->CopyFrom(source);
    full->MoveTo(IntPoint{});
    // Scaling a flat piece maps its source onto the scaled rectangle; the
    // mapped working raster becomes the copy's own source.
    TPiece scaler(std::move(full), nullptr);
    scaler.Scale(static_cast<double>(height) / source.Height(), false);
    const TColorRaster& mapped = *scaler.WorkingRaster();
    HostPtr<TColorRaster> reduced(new TColorRaster(mapped.GetBounds()));
    reduced->CopyFrom(mapped);
    reduced->MoveTo(IntPoint{});
    return HostPtr<TPiece>(new TPiece(std::move(reduced), piece.GetName()));
}

}  // namespace vl
