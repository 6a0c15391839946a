// A projective correspondence between a source rectangle of pixels and a
// destination quadrilateral on the canvas, with a scan converter over the
// destination. The forward matrix maps destination → source, the inverse
// source → destination. Everything is computed lazily: the first use after
// construction or Reset prepares the matrices and bounds, the first
// source-side use computes the inverse.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"
#include "geometry/DoubleQuad.h"
#include "geometry/IntRect.h"
#include "geometry/ProjectiveMatrix.h"

namespace vl {

// One of the two active polygon edges of the scan: the vertex it currently
// starts from, the row at which it ends (floor of the end vertex's sy), its
// point on the current row and its per-row step.
struct ScanEdge {
    int32_t index = 0;
    int32_t endY = 0;
    ScanVertex point;
    ScanVertex step;
};

class TQuadMap : public THostObject {
public:
    // The identity map of (0, 0, 100, 100).
    TQuadMap();
    // The common form: a piece's source rectangle and its placed corners.
    // With grow, the scan covers one extra source pixel around the rectangle.
    TQuadMap(const IntRect& srcRect, const DoubleQuad& quad, bool grow = false);
    TQuadMap(const IntRect& srcRect, const IntRect& destRect);
    // Copies carry the matrices, vertices and flags; the scan starts afresh.
    TQuadMap(const TQuadMap& other);
    TQuadMap& operator=(const TQuadMap& other);
    virtual ~TQuadMap() = default;

    // Exclusive destination bounds containing every pixel the scan produces;
    // empty when a corner is not finite or lies beyond ±2^29.
    IntRect GetBounds();

    // Maps a point destination → source, or source → destination with
    // fromSource. No test for a zero weight: a point on the vanishing line
    // yields non-finite coordinates.
    DoublePoint MapPoint(DoublePoint in, bool fromSource = false);
    // The four corners of r, in corner order, through MapPoint.
    DoubleQuad MapRect(const IntRect& r, bool fromSource = false);
    DoublePoint MapPointFromSource(DoublePoint in) { return MapPoint(in, true); }
    DoubleQuad MapRectFromSource(const IntRect& r) { return MapRect(r, true); }

    // Afterwards source → destination is first's map followed by this one.
    // The vertices and bounds are not recomputed: a concatenated map serves
    // MapPoint and MapRect only and must not be scanned.
    void Concatenate(TQuadMap& first);

    // The next destination row of the scan: pixels xLeft..xRight (inclusive)
    // of row y. Without edge mode, start is the interpolated point at xLeft and
    // step its increment per pixel (add step's q, u, v to start's and set
    // start.invQ = 1 / start.q); the source position is (u · invQ, v · invQ).
    // An empty span (xLeft > xRight) leaves start and step unwritten. In edge
    // mode start and step are the left and right edge points (start is
    // interpolated at xLeft when the span is clipped at the left bound).
    // Returns false after the last row; the next call starts at the top again.
    bool NextSpan(int32_t& xLeft, int32_t& xRight, int32_t& y, ScanVertex& start, ScanVertex& step);
    // The same data for the row after the current one at column x, without
    // moving the scan (the source footprint of one destination row).
    void NextRowSpanPoint(int32_t x, ScanVertex& start, ScanVertex& step);
    void SetEdgeMode(bool on) { edgeMode_ = on; }

    // Computes forward, bounds and vertices once until Reset.
    void Prepare();
    // Computes inverse from forward once until Reset.
    void ComputeInverse();
    // Required after changing the quad, the source rectangle or the source
    // corners; switches back to a rectangle source and the normal scan mode.
    void Reset();

    const Matrix3x3& Forward() {
        Prepare();
        return forward_;
    }
    const Matrix3x3& Inverse() {
        ComputeInverse();
        return inverse_;
    }
    const DoubleQuad& Quad() const { return quad_; }
    const IntRect& SourceRect() const { return srcRect_; }

protected:
    // Writes forward from the vertices; the result code is not examined.
    virtual int Solve();

    Matrix3x3 forward_;
    Matrix3x3 inverse_;
    ScanVertices vertices_{};
    DoubleQuad quad_;
    bool useRect_ = true;
    IntRect srcRect_{0, 0, 100, 100};
    bool grow_ = false;
    bool edgeMode_ = false;
    // Inclusive on all four sides.
    IntRect bounds_;
    // Inclusive bounds of a map that scans nothing: GetBounds is empty.
    static constexpr IntRect kNoBounds{0, 0, -1, -1};
    // All destination corners (grown ones included) finite and in range.
    bool scannable_ = true;
    bool scanRestart_ = true;
    bool prepared_ = false;
    bool inverseValid_ = false;

private:
    bool StartScan();
    void StepScanRow();
    void StepEdge(ScanEdge& edge);
    void AdvanceEdge(ScanEdge& edge, int32_t direction);
    bool ScanFinished() const;
    void SpanStart(const ScanVertex& left, const ScanVertex& right, int32_t x, ScanVertex& start,
                   ScanVertex& step) const;

    int32_t scanY_ = 0;
    int32_t edgesLeft_ = 0;
    ScanEdge edgeA_;  // walks to lower vertex indices
    ScanEdge edgeB_;  // walks to higher vertex indices
};

}  // namespace vl
