// The scan converter runs in single precision with incremental updates: per
// row one addition per edge quantity, per pixel one addition per quantity and
// one reciprocal. Pixel centres are at integer coordinates; row y is sampled
// at y itself.
#include "geometry/TQuadMap.h"

#include <cmath>

#include "geometry/LinearAlgebra.h"

namespace vl {
namespace {

// Destination corners beyond this cannot be held in integer bounds (whose
// width must fit 32 bits) or scanned row by row. A map with such a corner,
// or a non-finite one (a singular map gives those for its grown corners),
// has empty bounds and scans nothing.
constexpr double kMaxScanCoordinate = 1 << 29;

bool Scannable(DoublePoint p) {
    return std::fabs(p.x) <= kMaxScanCoordinate && std::fabs(p.y) <= kMaxScanCoordinate;
}

bool Scannable(const DoubleQuad& quad) {
    for (const DoublePoint& corner : quad.p)
        if (!Scannable(corner)) return false;
    return true;
}

// A span's end x kept within a pixel of the bounds before it becomes an
// integer: an edge that runs nearly along a row steps its x far beyond what
// an integer holds (or to no number at all), and an end out there gives the
// same span as one just outside the bounds (none, for a right end left of
// them or an end that is not a number).
double NearBounds(float x, const IntRect& bounds) {
    const double low = bounds.left - 1.0, high = bounds.right + 1.0;
    if (!(x >= low)) return low;
    return x > high ? high : x;
}

// a + b for the quantities the scan steps (sx, q, u, v); sy is kept.
ScanVertex Stepped(const ScanVertex& a, const ScanVertex& b) {
    ScanVertex r = a;
    r.sx = a.sx + b.sx;
    r.q = a.q + b.q;
    r.u = a.u + b.u;
    r.v = a.v + b.v;
    r.invQ = 1.0f / r.q;
    return r;
}

}  // namespace

TQuadMap::TQuadMap() {
    // In the body: srcRect_ is declared after quad_, so it is not yet set
    // while the members are initialised.
    quad_ = DoubleQuad::FromRect(srcRect_);
    Reset();
}

TQuadMap::TQuadMap(const IntRect& srcRect, const DoubleQuad& quad, bool grow)
    : quad_(quad), srcRect_(srcRect), grow_(grow) {
    Reset();
}

TQuadMap::TQuadMap(const IntRect& srcRect, const IntRect& destRect)
    : quad_(DoubleQuad::FromRect(destRect)), srcRect_(srcRect) {
    Reset();
}

TQuadMap::TQuadMap(const TQuadMap& other) : THostObject() {
    *this = other;
}

TQuadMap& TQuadMap::operator=(const TQuadMap& other) {
    if (this == &other) return *this;
    forward_ = other.forward_;
    inverse_ = other.inverse_;
    vertices_ = other.vertices_;
    quad_ = other.quad_;
    useRect_ = other.useRect_;
    srcRect_ = other.srcRect_;
    grow_ = other.grow_;
    edgeMode_ = other.edgeMode_;
    bounds_ = other.bounds_;
    prepared_ = other.prepared_;
    scannable_ = other.scannable_;
    inverseValid_ = other.inverseValid_;
    scanRestart_ = true;
    return *this;
}

void TQuadMap::Reset() {
    prepared_ = false;
    useRect_ = true;
    inverseValid_ = false;
    scanRestart_ = true;
    edgeMode_ = false;
}

void TQuadMap::Prepare() {
    if (prepared_) return;
    prepared_ = true;
    scannable_ = Scannable(quad_);
    if (!scannable_) {
        bounds_ = kNoBounds;
        return;
    }

    const IntPoint p0 = quad_[0].Rounded();
    const IntPoint p1 = quad_[1].Rounded();
    bounds_ = IntRect{p0.x, p0.y, p1.x, p1.y}.Normalized();
    bounds_ = bounds_.ExtendedTo(quad_[2].Rounded()).ExtendedTo(quad_[3].Rounded());

    for (int k = 0; k < 4; ++k) {
        ScanVertex& vertex = vertices_[static_cast<std::size_t>(k)];
        vertex.sx = static_cast<float>(quad_[k].x);
        vertex.sy = static_cast<float>(quad_[k].y);
        if (useRect_) {
            const IntPoint corner = srcRect_.Corner(k);
            vertex.u = static_cast<float>(corner.x);
            vertex.v = static_cast<float>(corner.y);
        }
    }
    Solve();

    if (grow_) {
        ComputeInverse();
        const DoubleQuad grown = MapRectFromSource(srcRect_.Inset(-1, -1));
        scannable_ = Scannable(grown);
        if (!scannable_) {
            bounds_ = kNoBounds;
            return;
        }
        for (int k = 0; k < 4; ++k) {
            ScanVertex& vertex = vertices_[static_cast<std::size_t>(k)];
            vertex.sx = static_cast<float>(grown[k].x);
            vertex.sy = static_cast<float>(grown[k].y);
            bounds_ = bounds_.ExtendedTo({TruncateToInt(grown[k].x + 0.5), TruncateToInt(grown[k].y + 0.5)});
        }
    }

    for (ScanVertex& vertex : vertices_) {
        const double destination[3] = {vertex.sx, vertex.sy, 1.0};
        double source[3];
        Transform3x3(destination, forward_, source);
        vertex.u = static_cast<float>(source[0]);
        vertex.v = static_cast<float>(source[1]);
        vertex.q = static_cast<float>(source[2]);
    }
}

int TQuadMap::Solve() {
    return pmap_from_vertices(vertices_, forward_);
}

void TQuadMap::ComputeInverse() {
    if (inverseValid_) return;
    Prepare();
    inverse_ = forward_;
    InvertMatrix3x3(inverse_.a);
    inverseValid_ = true;
}

IntRect TQuadMap::GetBounds() {
    Prepare();
    return {bounds_.left, bounds_.top, bounds_.right + 1, bounds_.bottom + 1};
}

DoublePoint TQuadMap::MapPoint(DoublePoint in, bool fromSource) {
    if (fromSource)
        ComputeInverse();
    else
        Prepare();
    const double p[3] = {in.x, in.y, 1.0};
    double q[3];
    Transform3x3(p, fromSource ? inverse_ : forward_, q);
    return {q[0] / q[2], q[1] / q[2]};
}

DoubleQuad TQuadMap::MapRect(const IntRect& r, bool fromSource) {
    DoubleQuad out;
    for (int k = 0; k < 4; ++k) out[k] = MapPoint(DoublePoint(r.Corner(k)), fromSource);
    return out;
}

void TQuadMap::Concatenate(TQuadMap& first) {
    first.ComputeInverse();
    ComputeInverse();
    Matrix3x3 inverse, forward;
    Multiply3x3(first.inverse_, inverse_, inverse);
    Multiply3x3(forward_, first.forward_, forward);
    inverse_ = inverse;
    forward_ = forward;
}

void TQuadMap::AdvanceEdge(ScanEdge& edge, int32_t direction) {
    while (edge.endY <= scanY_ && edgesLeft_ >= 1) {
        --edgesLeft_;
        const int32_t next = (edge.index + direction) & 3;
        const ScanVertex& from = vertices_[static_cast<std::size_t>(edge.index)];
        const ScanVertex& to = vertices_[static_cast<std::size_t>(next)];
        float dy = to.sy - from.sy;
        if (dy == 0) dy = 1;
        edge.step.sx = (to.sx - from.sx) / dy;
        edge.step.q = (to.q - from.q) / dy;
        edge.step.u = (to.u - from.u) / dy;
        edge.step.v = (to.v - from.v) / dy;
        const float rows = static_cast<float>(scanY_) - from.sy;
        edge.point.sx = from.sx + edge.step.sx * rows;
        edge.point.q = from.q + edge.step.q * rows;
        edge.point.u = from.u + edge.step.u * rows;
        edge.point.v = from.v + edge.step.v * rows;
        edge.point.invQ = 1.0f / edge.point.q;
        edge.endY = static_cast<int32_t>(std::floor(to.sy));
        edge.index = next;
    }
}

void TQuadMap::StepEdge(ScanEdge& edge) {
    edge.point = Stepped(edge.point, edge.step);
}

void TQuadMap::StepScanRow() {
    ++scanY_;
    StepEdge(edgeA_);
    StepEdge(edgeB_);
    AdvanceEdge(edgeA_, -1);
    AdvanceEdge(edgeB_, +1);
}

bool TQuadMap::StartScan() {
    Prepare();
    if (!scannable_) return false;
    int32_t top = 0;
    for (int32_t k = 1; k < 4; ++k)
        if (vertices_[static_cast<std::size_t>(k)].sy < vertices_[static_cast<std::size_t>(top)].sy) top = k;
    edgeA_.index = edgeB_.index = top;
    edgesLeft_ = 4;
    scanY_ = static_cast<int32_t>(std::ceil(vertices_[static_cast<std::size_t>(top)].sy));
    edgeA_.endY = edgeB_.endY = bounds_.top - 1;
    AdvanceEdge(edgeA_, -1);
    AdvanceEdge(edgeB_, +1);
    while (scanY_ < bounds_.top && edgesLeft_ >= 1) StepScanRow();
    return !(edgesLeft_ == 0 && (scanY_ > bounds_.bottom || scanY_ > edgeA_.endY || scanY_ > edgeB_.endY));
}

bool TQuadMap::ScanFinished() const {
    return edgesLeft_ == 0 && (scanY_ > bounds_.bottom || scanY_ >= edgeA_.endY || scanY_ >= edgeB_.endY);
}

void TQuadMap::SpanStart(const ScanVertex& left, const ScanVertex& right, int32_t x, ScanVertex& start,
                         ScanVertex& step) const {
    float dx = right.sx - left.sx;
    if (dx == 0) dx = 1;
    step.q = (right.q - left.q) / dx;
    step.u = (right.u - left.u) / dx;
    step.v = (right.v - left.v) / dx;
    const float columns = static_cast<float>(x) - left.sx;
    start.q = left.q + step.q * columns;
    start.u = left.u + step.u * columns;
    start.v = left.v + step.v * columns;
    start.invQ = 1.0f / start.q;
}

bool TQuadMap::NextSpan(int32_t& xLeft, int32_t& xRight, int32_t& y, ScanVertex& start, ScanVertex& step) {
    if (scanRestart_) {
        y = bounds_.top;
        if (!StartScan()) {
            scanRestart_ = true;
            return false;
        }
        scanRestart_ = false;
    } else {
        StepScanRow();
    }
    if (ScanFinished()) {
        scanRestart_ = true;
        return false;
    }

    const bool aIsLeft = edgeA_.point.sx <= edgeB_.point.sx;
    const ScanVertex& left = aIsLeft ? edgeA_.point : edgeB_.point;
    const ScanVertex& right = aIsLeft ? edgeB_.point : edgeA_.point;
    xLeft = std::max(static_cast<int32_t>(std::ceil(NearBounds(left.sx, bounds_))), bounds_.left);
    xRight = std::min(static_cast<int32_t>(std::floor(NearBounds(right.sx, bounds_))), bounds_.right);
    if (xLeft <= xRight) {
        if (!edgeMode_) {
            SpanStart(left, right, xLeft, start, step);
        } else {
            if (xLeft == bounds_.left) {
                ScanVertex interpolationStep;
                SpanStart(left, right, xLeft, start, interpolationStep);
            } else {
                start = left;
            }
            step = right;
        }
    }
    y = scanY_;
    return true;
}

void TQuadMap::NextRowSpanPoint(int32_t x, ScanVertex& start, ScanVertex& step) {
    const ScanVertex a = Stepped(edgeA_.point, edgeA_.step);
    const ScanVertex b = Stepped(edgeB_.point, edgeB_.step);
    const bool aIsLeft = edgeB_.point.sx >= edgeA_.point.sx;
    const ScanVertex& left = aIsLeft ? a : b;
    const ScanVertex& right = aIsLeft ? b : a;
    if (!edgeMode_) {
        SpanStart(left, right, x, start, step);
    } else {
        start = left;
        step = right;
    }
}

}  // namespace vl
