// The canvas's side of perspective placement. In perspective mode the pieces
// form a tree of warp-to links rooted at the self-linked vanishing-point
// piece: each linked piece continues its link's projective plane, refined by
// the perspective flow. Every operation here leaves that tree intact and
// every piece either in it or flat.
#pragma once

#include <cstdint>
#include <functional>

#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class PieceMatcher;
class TCanvas;
class TPiece;

// The piece nearest the centre of the pieces' bounds (the first on ties); 0
// with fewer than two pieces.
int32_t DefaultVanishingPoint(const TCanvas& canvas);
// What a correction of the whole composition did with its pieces.
struct CorrectionOutcome {
    int32_t corrected = 0;     // refined, the refinement kept
    int32_t notCorrected = 0;  // where they were placed: refining them did not help
};

// Places every piece in perspective around the piece at vanishingIndex (-1:
// DefaultVanishingPoint): greedily, the unlinked piece with the largest
// overlap with a placed one goes next, placed in its plane and refined
// against it (on the canvas's photos at full size too, where it has them).
// A piece whose refinement does not improve its overlap stays at its first
// placement, in the tree, and the others go on; one too distorted to draw
// stays flat outside it. An alert and the canvas's status note name those
// pieces. A cancel or a failure puts every piece back and is rethrown. With
// a matcher, the first placement is the matcher's homography where it
// accepts one (MatchedPlacement).
CorrectionOutcome PerspectiveCorrectAll(TCanvas& canvas, int32_t vanishingIndex,
                                        const PieceMatcher* matcher = nullptr);
// Back to flat pieces, each moved so that it meets its link where the two
// met in perspective.
void LeavePerspective(TCanvas& canvas);
// Links the dropped selected piece to its best neighbour in the tree and,
// with refine, refines it there (matcher: the first placement is matched
// onto the neighbour). A placement that the refinement cannot improve goes
// back to where the piece was dropped, unless keepFirstPlacement (asked only
// then) says to keep the first placement; the canvas's status note names
// the piece. With redraw the changed area is rendered.
void AttachSelectedInPerspective(TCanvas& canvas, const PieceMatcher& matcher, bool redraw, bool refine,
                                 const std::function<bool()>& keepFirstPlacement);
// The selected piece dragged to point in its best neighbour's plane.
void MoveSelectedInPerspective(TCanvas& canvas, IntPoint point);
// Makes the selected piece the vanishing point: the composition is redrawn
// in the frame where it is flat, or corrected anew around it in perspective
// mode (with matcher as PerspectiveCorrectAll). A cancel puts everything back
// quietly.
void ChangeVanishingPoint(TCanvas& canvas, const PieceMatcher* matcher = nullptr);
// The first placement of a flat piece in a warped neighbour's plane, then
// matched onto it when a matcher is given. Returns the changed area.
IntRect PlaceInPerspective(TPiece& neighbour, TPiece& piece, const PieceMatcher* matcher);
// Refines piece against neighbour (on the canvas's photos at full size too)
// and links it; throws TNumericalException when the refinement does not
// improve the placement (piece unchanged). Returns the changed area (empty
// when the two do not meet).
IntRect RefineInPerspective(const TCanvas& canvas, TPiece& neighbour, TPiece& piece);

}  // namespace vl
