// The piece's side of perspective placement: the first placement extending
// a neighbour's map, the drag in a neighbour's plane, and the refinement of a
// placement with the perspective flow.
#pragma once

#include "geometry/IntPoint.h"

namespace vl {

class TPiece;
class TStatusMessage;

// Links piece to reference (null: no link; piece itself: the vanishing point,
// both leaving its corners and warped flag as they are) and, for another
// piece, places piece in reference's plane: reference's map extended from its
// flat footprint over piece's, refined by RefineAgainst. Returns whether piece
// ends linked; when the refinement fails piece is rebuilt flat and unlinked.
// May throw TImageMappingException.
bool WarpTo(TPiece& piece, TPiece* reference);

// The drag of piece in neighbour's plane: piece's anchor goes under pointer
// and piece continues neighbour's map; with a flat neighbour a warped piece is
// rebuilt flat instead. May throw TImageMappingException.
void MoveInPerspective(TPiece& piece, TPiece& neighbour, IntPoint pointer);

// Runs the perspective flow of piece's working raster against reference's
// over their common rectangle (alpha channels restored from their codes
// first, and used as coverage) and, when it converges, applies its
// correction to piece. Returns false when the working rasters do not meet or
// the flow fails; piece is then unchanged. The status line, when given,
// shows the flow's progress and checks for cancel (TCancelException leaves
// piece unchanged). May throw TImageMappingException from the correction.
bool RefineAgainst(TPiece& reference, TPiece& piece, bool equalize, TStatusMessage* status);

}  // namespace vl
