#include "geometry/Similarity.h"

namespace vl {

// With both point sets taken about their centroids, the best a and b are
// the projections of the target vectors on the source vectors and on the
// source vectors turned a quarter: a = Σ(p·q) / Σ|p|², b = Σ(p×q) / Σ|p|².
Similarity FitSimilarity(const DoublePoint* from, const DoublePoint* to, std::size_t count) {
    if (count < 2) return {};
    DoublePoint meanFrom, meanTo;
    for (std::size_t i = 0; i < count; ++i) {
        meanFrom += from[i];
        meanTo += to[i];
    }
    meanFrom = meanFrom / static_cast<double>(count);
    meanTo = meanTo / static_cast<double>(count);
    double dot = 0, cross = 0, norm = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const DoublePoint p = from[i] - meanFrom, q = to[i] - meanTo;
        dot += p.x * q.x + p.y * q.y;
        cross += p.x * q.y - p.y * q.x;
        norm += p.x * p.x + p.y * p.y;
    }
    if (!(norm > 0)) return {};
    Similarity s{dot / norm, cross / norm, 0, 0};
    const DoublePoint moved = s.Map(meanFrom);
    s.tx = meanTo.x - moved.x;
    s.ty = meanTo.y - moved.y;
    return s;
}

}  // namespace vl
