#include "entry/ResultCollection.h"

#include <algorithm>
#include <cmath>

#include "base/PluginGlobals.h"
#include "model/MXPiece.h"
#include "model/TPiece.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// Where the placed pieces' corners begin: their smallest x and y. The
// results start there rather than at the pieces' bounds, whose working
// rasters carry the resampling border (none or a pixel, by where a piece was
// last rebuilt) and lie on whole canvas units while the corners, at a zoom
// below 1, do not.
DoublePoint CornersOrigin(const UICanvas& canvas) {
    DoublePoint least = canvas.GetPiece(0)->GetCorner(0);
    for (int32_t i = 0; i < canvas.CountPieces(); ++i) {
        for (const DoublePoint& corner : canvas.GetPiece(i)->GetCorners().p) {
            least.x = std::min(least.x, corner.x);
            least.y = std::min(least.y, corner.y);
        }
    }
    return least;
}

// Where the corners of the photo itself lie on the canvas. The reduced
// raster rounds the photo's size up to whole reduced pixels, so when that
// size is no multiple of 2^reduction the raster's last row or column stands
// for fewer full-size pixels: the photo's own extent is mapped then. A
// record without a size leaves the raster's.
DoubleQuad PhotoCorners(const TPiece& piece, const MXPiece& record, int32_t reduction) {
    const IntRect source = piece.GetSourceRect();
    const DoublePoint extent(std::ldexp(static_cast<double>(record.width), -reduction),
                             std::ldexp(static_cast<double>(record.height), -reduction));
    if (record.width <= 0 || record.height <= 0 || extent == DoublePoint(source.Width(), source.Height()))
        return piece.GetCorners();
    const DoublePoint origin(source.TopLeft());
    const DoublePoint photo[4] = {origin, origin + DoublePoint(extent.x, 0), origin + extent,
                                  origin + DoublePoint(0, extent.y)};
    DoubleQuad corners;
    for (int k = 0; k < 4; ++k) corners[k] = piece.MapFromSource(photo[k]);
    return corners;
}

}  // namespace

void CollectResults(PluginGlobals& globals) {
    UICanvas& canvas = *globals.canvas;
    globals.outputScale = std::ldexp(1.0, globals.reduction) / canvas.GetViewScale();
    if (canvas.CountPieces() > 0) {
        const DoublePoint origin = CornersOrigin(canvas);
        for (int32_t i = 0; i < canvas.CountPieces(); ++i) canvas.GetPiece(i)->Translate(-origin);
    }
    for (int32_t i = 0; i < globals.pieceCount; ++i) {
        MXPiece& record = globals.pieces[i];
        const TPiece* piece = canvas.FindPiece(record.Name().c_str());
        record.used = piece != nullptr;
        if (!piece) continue;
        const DoubleQuad corners = PhotoCorners(*piece, record, globals.reduction);
        for (int k = 0; k < 4; ++k) record.corners[k] = corners[k] * globals.outputScale;
    }
}

}  // namespace vl
