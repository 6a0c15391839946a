#include "perspective/PiecePerspective.h"

#include "base/TStatusMessage.h"
#include "geometry/TFullQuadMap.h"
#include "model/TPiece.h"
#include "perspective/PerspectiveTexts.h"
#include "perspective/TPPFlow.h"
#include "raster/TColorRaster.h"

namespace vl {

bool WarpTo(TPiece& piece, TPiece* reference) {
    piece.StoreWarpTo(reference);
    if (!reference || reference == &piece) return reference != nullptr;

    // The first placement extends the reference's map from its flat
    // footprint to its corners over this piece's flat footprint.
    const IntRect referenceFlat = reference->GetFlatRect();
    DoubleQuad first;
    if (reference->GetRotation() != 0) {
        const IntRect image = reference->GetImageRect().CenteredOn(referenceFlat.Center());
        TFullQuadMap map(DoubleQuad::FromRect(image).RotatedAboutCentroid(reference->GetRotation()),
                         reference->GetCorners());
        first = map.MapRectFromSource(piece.GetFlatRect());
    } else {
        TFullQuadMap map(referenceFlat, reference->GetCorners());
        first = map.MapRectFromSource(piece.GetFlatRect());
    }
    piece.ApplyCorrection(first);
    if (!RefineAgainst(*reference, piece, false, nullptr)) {
        piece.RebuildCorners();
        piece.StoreWarpTo(nullptr);
    }
    return piece.GetWarpTo() != nullptr;
}

void MoveInPerspective(TPiece& piece, TPiece& neighbour, IntPoint pointer) {
    if (!neighbour.IsWarped()) {
        if (piece.IsWarped()) piece.RebuildCorners();
        return;
    }
    // The pointer in the neighbour's pixel frame; this piece's pixels go
    // there so that the anchor lies under the pointer.
    TFullQuadMap map(neighbour.GetSourceRect(), neighbour.GetCorners());
    const DoublePoint inNeighbour = map.MapPoint(DoublePoint(pointer));
    const IntRect source = piece.GetSourceRect();
    const DoublePoint anchor = piece.GetAnchor();
    const DoublePoint held(source.Width() * anchor.x, source.Height() * anchor.y);
    const IntRect placed = source.Offset((inNeighbour - held).Rounded());
    DoubleQuad corners;
    if (piece.GetRotation() == 0 && neighbour.GetRotation() == 0) {
        corners = map.MapRectFromSource(placed);
    } else {
        corners =
            DoubleQuad::FromRect(placed).RotatedAboutCentroid(piece.GetRotation() - neighbour.GetRotation());
        for (auto& corner : corners.p) corner = map.MapPointFromSource(corner);
    }
    piece.SetWarpedCorners(corners);
}

bool RefineAgainst(TPiece& reference, TPiece& piece, bool equalize, TStatusMessage* status) {
    if (!reference.GetBounds().Intersects(piece.GetBounds())) return false;
    reference.RestoreAlpha(kAllRect);
    piece.RestoreAlpha(kAllRect);
    DoubleQuad correction;
    {
        const HostPtr<TMonoRaster> pieceMask = piece.WorkingRaster()->ExtractAlpha();
        const HostPtr<TMonoRaster> referenceMask = reference.WorkingRaster()->ExtractAlpha();
        TPPFlow flow(*piece.WorkingRaster(), *reference.WorkingRaster(), pieceMask.get(), referenceMask.get(),
                     equalize);
        flow.Run(status);
        if (flow.Match() < 0) return false;
        flow.GetQuad(correction);
    }
    if (status) status->Show(kFinalMapText);
    piece.ApplyCorrection(correction);
    return true;
}

}  // namespace vl
