// The matching operations of a piece: the rectangle it shares with another
// piece, and where another picture lies relative to it by content.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "assembly/MatchTrace.h"
#include "assembly/OffsetSearch.h"
#include "geometry/DoubleLine.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kEighthTurn = std::numbers::pi / 4;

// The corner of a piece rotated by rotation that has taken the place of the
// top-left one: 0 up to an eighth turn either way, then 1, 2, 3 for each
// further quarter turn.
int TopCornerIndex(double rotation) {
    if (rotation < 0) rotation += 2 * std::numbers::pi;
    if (rotation <= kEighthTurn || rotation > 7 * kEighthTurn) return 0;
    if (rotation <= kEighthTurn + kQuarterTurn) return 1;
    if (rotation <= kEighthTurn + 2 * kQuarterTurn) return 2;
    return 3;
}

// Moves the sides of r inward until no outline edge of piece crosses it.
// Edges are taken from the top corner on; edge j clips the side it faces
// once the piece is turned upright: top, right, bottom, left.
void ClipToOutline(const TPiece& piece, IntRect& r) {
    const int top = TopCornerIndex(piece.GetRotation());
    for (int j = 0; j < 4; ++j) {
        const DoubleLine edge =
            DoubleLine::Through(piece.GetCorner((top + j) % 4), piece.GetCorner((top + j + 1) % 4));
        DoublePoint p1, p2;
        if (!edge.ClipTo(r, p1, p2)) continue;
        switch (j) {
            case 0:
                r.top = TruncateToInt(std::max(p1.y, p2.y));
                break;
            case 1:
                r.right = TruncateToInt(std::min(p1.x, p2.x));
                break;
            case 2:
                r.bottom = TruncateToInt(std::min(p1.y, p2.y));
                break;
            default:
                r.left = TruncateToInt(std::max(p1.x, p2.x));
                break;
        }
    }
}

}  // namespace

IntRect TPiece::OverlapRect(const TPiece& other) const {
    IntRect r = GetBounds().Intersect(other.GetBounds()).Inset(1, 1);
    if (r.IsEmpty()) return r;
    ClipToOutline(*this, r);
    ClipToOutline(other, r);
    return r;
}

// Equal windows are cut around both centres, as large as the two pictures
// allow once their centres are laid on each other; the offset found between
// the windows is then turned into a position of other's top-left corner.
double TPiece::MatchAgainst(const TRaster& other, IntPoint& offset) const {
    const TRaster& own = *WorkingRaster();
    const IntRect ra = own.GetBounds(), rb = other.GetBounds();
    const IntPoint ca = ra.Center();
    const IntPoint d = rb.Center() - ca;
    const IntRect window = FftFriendlyRect(ra.Offset(d).Intersect(rb));

    TMonoRaster first(own, window.Offset(-d));
    TMonoRaster second(other, window);
    first.MoveTo({0, 0});
    second.MoveTo({0, 0});
    double confidence = 0;
    const IntPoint shift = FindOffset(first, second, confidence);

    offset = rb.CenteredOn(ca + shift).TopLeft() - ra.TopLeft();
    Trace("Offset: %d %d, conf: %4.3f%%\n", offset.x, offset.y, confidence);
    return confidence;
}

}  // namespace vl
