// The piece's side of perspective placement: corrections applied to its
// corners, the first placement extending a neighbour's map, the drag in a
// neighbour's plane, and the points where a piece meets its link.
#include "base/TStatusMessage.h"
#include "geometry/TFullQuadMap.h"
#include "model/TPiece.h"
#include "perspective/PerspectiveRefinement.h"
#include "perspective/TPPFlow.h"
#include "raster/TColorRaster.h"

namespace vl {

void TPiece::GetPieceMap(TFullQuadMap& map) const {
    map = TFullQuadMap(GetImageRect(), corners_);
}

DoublePoint TPiece::MapFromSource(DoublePoint p) const {
    TFullQuadMap map(GetSourceRect(), corners_);
    return map.MapPointFromSource(p);
}

void TPiece::OverlapCentres(DoublePoint& inLink, DoublePoint& inOwn) const {
    const DoublePoint centre(GetBounds().Intersect(warpTo_->GetBounds()).Center());
    TFullQuadMap linkMap(warpTo_->GetSourceRect(), warpTo_->GetCorners());
    TFullQuadMap ownMap(GetSourceRect(), corners_);
    inLink = linkMap.MapPoint(centre);
    inOwn = ownMap.MapPoint(centre);
}

void TPiece::ApplyCorrection(const DoubleQuad& boundsCorners) {
    if (IsTransformed()) {
        TFullQuadMap current;
        GetPieceMap(current);
        TFullQuadMap correction(GetBounds(), boundsCorners);
        correction.Concatenate(current);
        corners_ = correction.MapRectFromSource(GetImageRect());
        RebuildRendering();
    } else {
        SetCorners(boundsCorners);
    }
    warped_ = true;
}

void TPiece::ApplyMapToCorners(TQuadMap& map) {
    for (auto& corner : corners_.p) corner = map.MapPoint(corner);
    RebuildRendering();
    warped_ = true;
}

bool TPiece::WarpTo(TPiece* reference) {
    warpTo_ = reference;
    if (!reference || reference == this) return warpTo_ != nullptr;

    // The first placement extends the reference's map from its flat
    // footprint to its corners over this piece's flat footprint.
    const IntRect referenceFlat = reference->GetFlatRect();
    DoubleQuad first;
    if (reference->GetRotation() != 0) {
        const IntRect image = reference->GetImageRect().CenteredOn(referenceFlat.Center());
        TFullQuadMap map(DoubleQuad::FromRect(image).RotatedAboutCentroid(reference->GetRotation()),
                         reference->GetCorners());
        first = map.MapRectFromSource(flatRect_);
    } else {
        TFullQuadMap map(referenceFlat, reference->GetCorners());
        first = map.MapRectFromSource(flatRect_);
    }
    ApplyCorrection(first);
    if (!RefineAgainst(*reference, *this, false, nullptr)) {
        RebuildCorners();
        warpTo_ = nullptr;
    }
    return warpTo_ != nullptr;
}

void TPiece::MoveInPerspective(TPiece& neighbour, IntPoint pointer) {
    if (!neighbour.IsWarped()) {
        if (warped_) RebuildCorners();
        return;
    }
    // The pointer in the neighbour's pixel frame; this piece's pixels go
    // there so that the anchor lies under the pointer.
    TFullQuadMap map(neighbour.GetSourceRect(), neighbour.GetCorners());
    const DoublePoint inNeighbour = map.MapPoint(DoublePoint(pointer));
    const IntRect source = GetSourceRect();
    const DoublePoint held(source.Width() * anchor_.x, source.Height() * anchor_.y);
    const IntRect placed = source.Offset((inNeighbour - held).Rounded());
    if (rotation_ == 0 && neighbour.GetRotation() == 0) {
        corners_ = map.MapRectFromSource(placed);
    } else {
        corners_ = DoubleQuad::FromRect(placed).RotatedAboutCentroid(rotation_ - neighbour.GetRotation());
        for (auto& corner : corners_.p) corner = map.MapPointFromSource(corner);
    }
    RebuildRendering();
    warped_ = true;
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
