#include "perspective/FullSizeFinish.h"

#include <algorithm>
#include <cmath>

#include "geometry/ComparableOverlap.h"
#include "geometry/TFullQuadMap.h"
#include "model/FullSizePixels.h"
#include "model/TPiece.h"
#include "perspective/TPPFlow.h"
#include "raster/TColorRaster.h"

namespace vl {

namespace {

// The finish runs only where its pixels are at least this much finer,
// across, than the canvas's: on pixels no finer the working refinement has
// seen all there is.
constexpr double kFinerBy = 1.5;
// How far the piece's picture reaches beyond the overlap, in pixels of the
// canvas: the estimate moves while the flow runs, by a pixel or so of the
// working rasters.
constexpr double kCropReach = 4;
// A pixel's centre lies this far in from its top-left edge.
constexpr double kHalfPixel = 0.5;
// Rectangles are kept within this of the origin before they are rounded.
constexpr double kFarCoordinate = 1 << 29;

// The rectangle of whole pixels that holds the points.
IntRect PixelBox(const DoubleQuad& points) {
    double left = kFarCoordinate, top = kFarCoordinate, right = -kFarCoordinate, bottom = -kFarCoordinate;
    for (const DoublePoint& p : points.p) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    const auto bounded = [](double v) { return std::clamp(v, -kFarCoordinate, kFarCoordinate); };
    return {static_cast<int32_t>(std::floor(bounded(left))), static_cast<int32_t>(std::floor(bounded(top))),
            static_cast<int32_t>(std::ceil(bounded(right))),
            static_cast<int32_t>(std::ceil(bounded(bottom)))};
}

// The area of a quadrilateral (its corners in order).
double QuadArea(const DoubleQuad& quad) {
    double twice = 0;
    for (int k = 0; k < 4; ++k) {
        const DoublePoint a = quad[k], b = quad[(k + 1) % 4];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2;
}

// Full-size photo pixels at level over the rectangle r of level pixels.
IntRect ToFullSize(const IntRect& r, int32_t level) {
    return {r.left << level, r.top << level, r.right << level, r.bottom << level};
}

// The photo's rectangle at level: a partial block at its right or bottom
// edge is a pixel of its own.
IntRect AtLevel(const IntRect& photo, int32_t level) {
    const int32_t block = (1 << level) - 1;
    return {0, 0, (photo.right + block) >> level, (photo.bottom + block) >> level};
}

// Where a point of the piece's photo lies in the reference's, both as edge
// positions of one level (the source frames times scale), through the two
// placements on the canvas.
class PairFrames {
public:
    PairFrames(const TPiece& reference, const TPiece& piece, const DoubleQuad& pieceCorners, double scale)
        : reference_(reference.GetSourceRect(), reference.GetCorners()),
          piece_(piece.GetSourceRect(), pieceCorners),
          scale_(scale) {}

    DoublePoint PieceToReference(DoublePoint p) {
        return reference_.MapPoint(piece_.MapPointFromSource(p / scale_)) * scale_;
    }
    DoublePoint ReferenceToPiece(DoublePoint p) {
        return piece_.MapPoint(reference_.MapPointFromSource(p / scale_)) * scale_;
    }
    DoubleQuad PieceToReference(const IntRect& r) { return Mapped(r, &PairFrames::PieceToReference); }
    DoubleQuad ReferenceToPiece(const IntRect& r) { return Mapped(r, &PairFrames::ReferenceToPiece); }
    // The piece's corners on the canvas when placement (level edge
    // positions of its photo to the reference's) places it.
    DoubleQuad CanvasCorners(TQuadMap& placement, const IntRect& sourceRect) {
        DoubleQuad corners;
        for (int k = 0; k < 4; ++k)
            corners[k] = reference_.MapPointFromSource(
                placement.MapPointFromSource(DoublePoint(sourceRect.Corner(k)) * scale_) / scale_);
        return corners;
    }
    // Canvas units across one level pixel of the reference's photo.
    double CanvasUnitsPerPixel(const TPiece& reference) const {
        return std::sqrt(QuadArea(reference.GetCorners()) /
                         static_cast<double>(reference.GetSourceRect().Area())) /
               scale_;
    }

private:
    DoubleQuad Mapped(const IntRect& r, DoublePoint (PairFrames::*map)(DoublePoint)) {
        DoubleQuad q;
        for (int k = 0; k < 4; ++k) q[k] = (this->*map)(DoublePoint(r.Corner(k)));
        return q;
    }

    TFullQuadMap reference_;  // source → canvas
    TFullQuadMap piece_;
    double scale_;
};

// The flow's pictures stand at pixel centres: the map of edge positions
// shifted by half a pixel on both sides.
DoubleQuad CentreQuad(PairFrames& frames, const IntRect& pieceRect) {
    const DoublePoint half(kHalfPixel, kHalfPixel);
    DoubleQuad quad;
    for (int k = 0; k < 4; ++k)
        quad[k] = frames.PieceToReference(DoublePoint(pieceRect.Corner(k)) + half) - half;
    return quad;
}

}  // namespace

std::optional<DoubleQuad> RefineAtFullSize(const FullSizePixels& photos, const TPiece& reference,
                                           const TPiece& piece, const DoubleQuad& corners,
                                           TStatusMessage* status) {
    const IntRect referencePhoto = photos.PhotoRect(reference), piecePhoto = photos.PhotoRect(piece);
    if (referencePhoto.IsEmpty() || piecePhoto.IsEmpty()) return std::nullopt;

    // The overlap in the reference's photo, at the finest level that holds
    // it within the pixel budget.
    const auto framesAt = [&](int32_t level) {
        return PairFrames(reference, piece, corners,
                          std::ldexp(static_cast<double>(photos.SourceScale()), -level));
    };
    const auto overlapAt = [&](int32_t level) {
        return PixelBox(framesAt(level).PieceToReference(AtLevel(piecePhoto, level)))
            .Intersect(AtLevel(referencePhoto, level));
    };
    int32_t level = 0;
    while (overlapAt(level).Area() > kFullSizeFinishPixels) ++level;
    const IntRect overlap = overlapAt(level);
    PairFrames frames = framesAt(level);
    if (!IsComparableOverlap(overlap) || frames.CanvasUnitsPerPixel(reference) > 1 / kFinerBy)
        return std::nullopt;
    const double reach = kCropReach / frames.CanvasUnitsPerPixel(reference);
    const IntRect pieceRect = PixelBox(frames.ReferenceToPiece(overlap))
                                  .Inset(-static_cast<int32_t>(reach), -static_cast<int32_t>(reach))
                                  .Intersect(AtLevel(piecePhoto, level));
    if (!IsComparableOverlap(pieceRect)) return std::nullopt;

    DoubleQuad placed;
    IntRect pieceBounds;
    {
        // The colour pictures go once the flow holds its grey copies.
        HostPtr<TColorRaster> pictureA = photos.Read(piece, level, ToFullSize(pieceRect, level));
        HostPtr<TColorRaster> pictureB = photos.Read(reference, level, ToFullSize(overlap, level));
        pieceBounds = pictureA->GetBounds();
        TPPFlow flow(*pictureA, *pictureB, nullptr, nullptr, false, CentreQuad(frames, pieceBounds));
        pictureA.reset();
        pictureB.reset();
        flow.Run(status);
        if (!flow.Improves()) return std::nullopt;
        placed = flow.Quad();
    }
    // Back from pixel centres to edges.
    const DoublePoint half(kHalfPixel, kHalfPixel);
    TFullQuadMap placement(DoubleQuad::FromRect(pieceBounds).Offset(half), placed.Offset(half));
    return frames.CanvasCorners(placement, piece.GetSourceRect());
}

}  // namespace vl
