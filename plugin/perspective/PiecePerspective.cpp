/*
 * Places one piece in another's plane as four canvas corners and refines them on the pictures'
 * content. WarpTo sets the link, applies a starting placement and hands over to RefineAgainst,
 * which measures from where the piece then lies, so that order matters. MoveInPerspective sets the
 * corners straight from the pointer, with no refinement.
 */
#include "perspective/PiecePerspective.h"

#include <optional>

#include "assembly/PieceMaps.h"
#include "assembly/PieceMatcher.h"
#include "base/TStatusMessage.h"
#include "geometry/TFullQuadMap.h"
#include "model/TPiece.h"
#include "perspective/FullSizeFinish.h"
#include "perspective/PerspectiveTexts.h"
#include "perspective/TPPFlow.h"
#include "raster/TColorRaster.h"

namespace vl {

DoubleQuad FirstPlacement(const TPiece& piece, const TPiece& reference) {
    const IntRect referenceFlat = reference.GetFlatRect();
    if (reference.GetRotation() != 0) {
        // The flat footprint of a turned reference is not the outline of its picture. The unturned
        // picture, centred on that footprint and turned about its centre, is the quad that
        // corresponds to the corners.
        const IntRect image = reference.GetImageRect().CenteredOn(referenceFlat.Center());
        TFullQuadMap map(DoubleQuad::FromRect(image).RotatedAboutCentroid(reference.GetRotation()),
                         reference.GetCorners());
        return map.MapRectFromSource(piece.GetFlatRect());
    }
    TFullQuadMap map(referenceFlat, reference.GetCorners());
    return map.MapRectFromSource(piece.GetFlatRect());
}

std::optional<DoubleQuad> MatchedPlacement(const TPiece& piece, const TPiece& reference,
                                           const PieceMatcher& matcher) {
    const MatchProposal proposal = matcher.Propose(reference, piece, PlaneModel::kHomography);
    if (!matcher.AcceptsNeighbour(proposal)) return std::nullopt;
    // Applied from the last factor to the first: canvas to piece's source, to reference's source
    // by the match, and back to the canvas through reference.
    return SourceToCanvas(reference)
        .After(proposal.mapping)
        .After(SourceToCanvas(piece).Inverse())
        .Map(DoubleQuad::FromRect(piece.GetBounds()));
}

bool WarpTo(TPiece& piece, TPiece* reference, const FullSizePixels* photos, TStatusMessage* status,
            const PieceMatcher* matcher) {
    piece.StoreWarpTo(reference);
    if (!reference || reference == &piece) return reference != nullptr;
    std::optional<DoubleQuad> start;
    if (matcher) start = MatchedPlacement(piece, *reference, *matcher);
    // Must come before RefineAgainst, which takes the piece's present placement as its start and
    // leaves it there on failure.
    piece.ApplyCorrection(start ? *start : FirstPlacement(piece, *reference));
    // A matched placement passed the matcher's check of its overlap: the flow
    // need not better it to keep it.
    return RefineAgainst(*reference, piece, false, status, photos) != Refinement::kFailed || start;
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
    // The anchor is a fraction of the source's size. For a source 400 wide starting at 0, an
    // anchor of 0.25 is held at 100; with the pointer at 250 in the neighbour's frame the source
    // moves by 150, and its anchor lands on 250.
    const DoublePoint held(source.Width() * anchor.x, source.Height() * anchor.y);
    const IntRect placed = source.Offset((inNeighbour - held).Rounded());
    DoubleQuad corners;
    if (piece.GetRotation() == 0 && neighbour.GetRotation() == 0) {
        corners = map.MapRectFromSource(placed);
    } else {
        // The neighbour's map already includes its own rotation, so only the difference is turned
        // here: 30 against 10 leaves 20.
        corners =
            DoubleQuad::FromRect(placed).RotatedAboutCentroid(piece.GetRotation() - neighbour.GetRotation());
        for (auto& corner : corners.p) corner = map.MapPointFromSource(corner);
    }
    piece.SetWarpedCorners(corners);
}

Refinement RefineAgainst(TPiece& reference, TPiece& piece, bool equalize, TStatusMessage* status,
                         const FullSizePixels* photos) {
    if (!reference.GetBounds().Intersects(piece.GetBounds())) return Refinement::kFailed;
    reference.RestoreAlpha(kAllRect);
    piece.RestoreAlpha(kAllRect);
    DoubleQuad corners;
    {
        // The flow gets the masks as plain pointers, so they are declared before it and outlive
        // it. The block releases all three before the full-size stage.
        const HostPtr<TMonoRaster> pieceMask = piece.WorkingRaster()->ExtractAlpha();
        const HostPtr<TMonoRaster> referenceMask = reference.WorkingRaster()->ExtractAlpha();
        TPPFlow flow(*piece.WorkingRaster(), *reference.WorkingRaster(), pieceMask.get(), referenceMask.get(),
                     equalize);
        flow.Run(status);
        // Never worse: a result that does not align the overlap better than
        // the placement it started from is not taken.
        if (!flow.Improves()) {
            // A negative match never confirms, however little the corners moved. Otherwise a
            // largest move of 0.4 confirms the start and 0.6 fails.
            const bool agrees =
                flow.Match() >= 0 && flow.Quad().MaxCornerDistance(flow.StartQuad()) <= kAgreement;
            return agrees ? Refinement::kConfirmed : Refinement::kFailed;
        }
        corners = piece.CorrectedCorners(flow.Quad());
    }
    if (photos) {
        // An empty result keeps the corners of the first stage. They are still local here, so a
        // cancel thrown from this call leaves the piece as it was.
        if (const std::optional<DoubleQuad> finished =
                RefineAtFullSize(*photos, reference, piece, corners, status))
            corners = *finished;
    }
    if (status) status->Show(kFinalMapText);
    piece.SetWarpedCorners(corners);
    return Refinement::kImproved;
}

}  // namespace vl
