/*
 * Chooses how the upper piece's alpha is softened against the piece below and changes only the
 * upper working raster. Pairs that qualify as rectangles, and outlines that do not cross, go to
 * FeatherAlpha. Crossing outlines are feathered along a seam: from an inside corner when one
 * outline reaches into the other, or else by FadeAcrossOutlines along a line through the
 * crossings.
 */
#include "blend/PieceBlend.h"

#include <cmath>

#include "blend/SeamFeather.h"
#include "blend/TBlendTrapezoid.h"
#include "geometry/DoubleLine.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {

namespace {

// Two crossings closer than this are one point: the outlines only touch.
constexpr double kCoincidentPoints = 1e-6;

// The seam through the two crossings farthest apart (the first pair on
// ties), extended to the crossings with bounds when the line meets it, and
// the corner of the lower piece farthest from it on either side.
void FadeAcrossOutlines(TRaster& working, const SeamCrossings& crossings, const DoubleQuad& lower,
                        const IntRect& bounds, int32_t width) {
    int first = 0, second = 1;
    // Starting below zero lets the first pair win even at length 0, and the strict comparison
    // below keeps the earlier pair on ties.
    double longest = -1;
    for (int i = 0; i < crossings.count; ++i) {
        for (int j = i + 1; j < crossings.count; ++j) {
            const double length = (crossings.points[j] - crossings.points[i]).Length();
            if (length > longest) {
                longest = length;
                first = i;
                second = j;
            }
        }
    }
    DoublePoint e1 = crossings.points[first], e2 = crossings.points[second];
    const DoubleLine seam = DoubleLine::Through(e1, e2);
    DoublePoint c1, c2;
    // If the line misses the bounds, the crossings themselves stay the ends of the seam.
    if (seam.ClipTo(bounds, c1, c2)) {
        e1 = c1;
        e2 = c2;
    }

    int farthest = 0;
    double farthestDistance = -1;
    for (int k = 0; k < 4; ++k) {
        // The sign only tells the side, so it is dropped: distances of -12, 5, 3 and -2 pick
        // corner 0.
        const double distance = std::abs(seam.SignedDistance(lower[k]));
        if (distance > farthestDistance) {
            farthestDistance = distance;
            farthest = k;
        }
    }
    FadeAlongSeam(working, e1.Rounded(), e2.Rounded(), lower[farthest], width);
}

}  // namespace

bool FeathersByRectangles(const TPiece& upper, const TPiece& lower) {
    return (!upper.IsTransformed() && !lower.IsTransformed()) ||
           (upper.IsAxisAlignedRect() && lower.IsAxisAlignedRect());
}

void BlendWith(TPiece& upper, const TPiece& other, int32_t width, const IntRect& clip) {
    TColorRaster* own = upper.WorkingRaster();
    const TColorRaster* lower = other.WorkingRaster();
    if (own == nullptr || lower == nullptr) return;

    // Axis-aligned rectangles are feathered by their rectangles alone.
    if (FeathersByRectangles(upper, other)) {
        own->FeatherAlpha(*lower, width, clip);
        return;
    }

    // The order of the arguments matters: the branches below take A as the upper outline and B as
    // the lower one.
    const SeamCrossings crossings = SeamPoints(upper.GetCorners(), other.GetCorners());
    if (crossings.count == 0) {
        // No clip is passed here, unlike for rectangles, so the feathering is not limited to the
        // caller's clip.
        own->FeatherAlpha(*lower, width);
        return;
    }
    // Two nearly equal points give no usable direction for a seam, so the alpha stays as it is.
    if (crossings.count == 2 && (crossings.points[1] - crossings.points[0]).Length() < kCoincidentPoints)
        return;

    DoublePoint corner;
    // This case is tested first and wins if both flags are set. When InsideCorner finds no corner,
    // nothing is feathered and no other branch is tried.
    if (crossings.bInA) {
        if (InsideCorner(other.GetCorners(), upper.GetCorners(), corner))
            TBlendTrapezoid(*own).FeatherSeam(crossings.points[0], crossings.points[1], corner, width,
                                              SeamMode::kTransparentAtSeam);
    } else if (crossings.aInB) {
        if (InsideCorner(upper.GetCorners(), other.GetCorners(), corner))
            TBlendTrapezoid(*own).FeatherSeam(crossings.points[0], crossings.points[1], corner, width,
                                              SeamMode::kOpaqueAtSeam);
    } else {
        // The upper piece's bounds are passed so that the seam can run across the whole piece
        // instead of stopping at the crossings.
        FadeAcrossOutlines(*own, crossings, other.GetCorners(), upper.GetBounds(), width);
    }
}

}  // namespace vl
