// The piece's side of perspective placement: the first placement extending
// a neighbour's map, the drag in a neighbour's plane, and the refinement of a
// placement with the perspective flow.
#pragma once

#include <optional>

#include "geometry/DoubleQuad.h"
#include "geometry/IntPoint.h"

namespace vl {

class FullSizePixels;
class PieceMatcher;
class TPiece;
class TStatusMessage;

// The first placement of piece in reference's plane: reference's map from
// its flat footprint to its corners, extended over piece's flat footprint
// (where the corners of piece's bounds go).
DoubleQuad FirstPlacement(const TPiece& piece, const TPiece& reference);

// Where the corners of piece's bounds go when a matcher places piece's
// content on reference's as a homography (the feature match's, refined and
// checked); nothing when the matcher accepts no such placement.
std::optional<DoubleQuad> MatchedPlacement(const TPiece& piece, const TPiece& reference,
                                           const PieceMatcher& matcher);

// Links piece to reference (null: no link; piece itself: the vanishing point,
// both leaving its corners and warped flag as they are) and, for another
// piece, places piece in reference's plane at its MatchedPlacement when a
// matcher is given and accepts one, else at its FirstPlacement, refined by
// RefineAgainst (photos: as there). Returns whether the link is set and, for
// another piece, whether its refinement improved or confirmed the placement
// or the placement was matched;
// one that failed leaves piece at its first placement, linked. May throw
// TImageMappingException (piece is then reset) and TCancelException.
bool WarpTo(TPiece& piece, TPiece* reference, const FullSizePixels* photos, TStatusMessage* status,
            const PieceMatcher* matcher = nullptr);

// The drag of piece in neighbour's plane: piece's anchor goes under pointer
// and piece continues neighbour's map; with a flat neighbour a warped piece is
// rebuilt flat instead. May throw TImageMappingException.
void MoveInPerspective(TPiece& piece, TPiece& neighbour, IntPoint pointer);

// How a refinement ended.
enum class Refinement {
    kImproved,   // a placement that aligns the overlap better was applied
    kConfirmed,  // the flow ended where piece lay (within kAgreement): piece unchanged
    kFailed,     // no better placement was found: piece unchanged
};
// The largest move of a corner of piece's working raster (canvas units) by
// which a result that scores no better still confirms the start: the flow
// agrees with it, within what its measurements leave undetermined.
inline constexpr double kAgreement = 0.5;

// Runs the perspective flow of piece's working raster against reference's
// over their common rectangle (alpha channels restored from their codes
// first, and used as coverage) and, with photos, once more on the photos'
// full-size pixels there (RefineAtFullSize). A correction is applied only
// when it aligns the overlap better than piece's placement did (each stage's
// normalised score, measured alike before and after). The status line, when
// given, shows the flow's progress and checks for cancel (TCancelException
// leaves piece unchanged). May throw TImageMappingException from the
// correction.
Refinement RefineAgainst(TPiece& reference, TPiece& piece, bool equalize, TStatusMessage* status,
                         const FullSizePixels* photos);

}  // namespace vl
