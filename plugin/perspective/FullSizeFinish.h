// The last refinement of a piece's placement against its neighbour: once
// more on the photos' full-size pixels over their overlap, where the pieces'
// working rasters (and the flow that refined them) show the photos reduced.
// The flow runs between the two photos' own frames, from where the piece's
// corners put it in the neighbour's photo, so neither picture is resampled
// before it starts; the neighbour stays where it is.
//
// Frames: a piece's corners place its source rectangle, whose edges are
// pixel edges (source pixel x covers [x, x + 1)); a level of the full-size
// photo is that frame times SourceScale / 2^level. The flow's pictures
// stand at their pixels' centres, half a pixel in from those edges.
#pragma once

#include <cstdint>
#include <optional>

#include "geometry/DoubleQuad.h"

namespace vl {

class FullSizePixels;
class TPiece;
class TStatusMessage;

// The overlap is read from the finest level of the host's pyramid at which
// it holds at most this many pixels (the piece's picture a few more, for the
// estimate's reach): a pair of 24-megapixel photos meeting over a third of
// their width is read from level 1. The flow then holds some 30 bytes per
// pixel of the overlap.
inline constexpr int64_t kFullSizeFinishPixels = int64_t{4} << 20;

// The corners of piece's placement refined on the photos' pixels, starting
// from corners (its source rectangle's corners on the canvas, where the
// refinement on the working rasters put it) against reference where it
// lies. nullopt when that does not improve the overlap's normalised score
// over the start, when either piece has no photo or the overlap is too small
// to compare, and when the photos' pixels there are not finer than the
// canvas's. The status line, when given, shows the steps and checks for
// cancel (TCancelException). Host failures are thrown as THostError.
std::optional<DoubleQuad> RefineAtFullSize(const FullSizePixels& photos, const TPiece& reference,
                                           const TPiece& piece, const DoubleQuad& corners,
                                           TStatusMessage* status);

}  // namespace vl
