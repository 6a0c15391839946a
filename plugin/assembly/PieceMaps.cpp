/*
 * Composes maps between pieces' source frames and the canvas, all resting on one
 * rectangle-to-corners homography per piece.
 */
#include "assembly/PieceMaps.h"

#include "model/TPiece.h"

namespace vl {
namespace {

DoubleQuad SourceCorners(const TPiece& piece) {
    const IntRect source = piece.GetSourceRect();
    // Only the size is kept: the local frame starts at (0, 0) wherever the source rectangle lies.
    return DoubleQuad::FromRect(IntRect{0, 0, source.Width(), source.Height()});
}

}  // namespace

Homography SourceToCanvas(const TPiece& piece) {
    const IntRect source = piece.GetSourceRect();
    return Homography::FromRectangle(source.Width(), source.Height(), piece.GetCorners());
}

Homography LaidOutMapping(const TPiece& reference, const TPiece& piece) {
    // The argument of After applies first: piece's source to canvas, then back into reference's
    // source.
    return SourceToCanvas(reference).Inverse().After(SourceToCanvas(piece));
}

DoubleQuad CornersThrough(const TPiece& reference, const TPiece& piece, const Homography& mapping) {
    // Piece's present canvas corners play no part, only its source size.
    return SourceToCanvas(reference).After(mapping).Map(SourceCorners(piece));
}

}  // namespace vl
