#include "assembly/OffsetSearch.h"

#include "base/TException.h"
#include "raster/Correlation.h"
#include "raster/TComplexRaster.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

// Trial factors of the transform-friendly test, in the order tried.
constexpr int32_t kTrialFactors[] = {2, 3, 4, 5, 7, 11};
// Below this correlation a candidate is not believed.
constexpr double kCorrelationFloor = 0.2;
// A confidence below the floor's correlation is divided by this.
constexpr double kUnbelievedDivisor = 10.0;
// A candidate correlating above this level lifts a weak confidence ...
constexpr double kBoostCorrelation = 0.9;
// ... lying below this ...
constexpr double kBoostBelow = 30.0;
// ... to this.
constexpr double kBoostedConfidence = 50.0;
// The best-correlating candidate is distrusted when it is the one with the
// least overlap and overlaps less than the largest overlap divided by this.
constexpr int64_t kSmallOverlapRatio = 40;
// A replacement must overlap more than this many times the least overlap.
constexpr int64_t kReplacementOverlapFactor = 2;

// The other cyclic reading of one axis of a shift.
int32_t AlternativeShift(int32_t s, int32_t size) {
    return s >= 0 ? s - size : s + size;
}

}  // namespace

bool IsTransformFriendly(int32_t n) {
    if (n < 2) return true;
    int32_t rest = n;
    for (const int32_t factor : kTrialFactors) {
        if (factor > rest) return true;
        while (rest % factor == 0) rest /= factor;
    }
    return rest == 1;
}

IntRect FftFriendlyRect(const IntRect& r) {
    int32_t width = r.Width(), height = r.Height();
    while (!IsTransformFriendly(width)) --width;
    while (!IsTransformFriendly(height)) --height;
    const int32_t dx = r.Width() - width, dy = r.Height() - height;
    return {r.left + dx / 2 + dx % 2, r.top + dy / 2 + dy % 2, r.right - dx / 2, r.bottom - dy / 2};
}

int32_t CyclicCandidates(IntPoint s, int32_t width, int32_t height, IntPoint out[4]) {
    const IntPoint alt{AlternativeShift(s.x, width), AlternativeShift(s.y, height)};
    if (s.x == 0) {
        out[0] = {0, s.y};
        out[1] = {0, alt.y};
        return 2;
    }
    if (s.y == 0) {
        out[0] = {s.x, 0};
        out[1] = {alt.x, 0};
        return 2;
    }
    out[0] = s;
    out[1] = {s.x, alt.y};
    out[2] = {alt.x, s.y};
    out[3] = alt;
    return 4;
}

std::size_t ChooseCandidate(OffsetCandidate* candidates, std::size_t count) {
    std::size_t smallest = 0, largest = 0, best = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (candidates[i].area < candidates[smallest].area) smallest = i;
        if (candidates[i].area > candidates[largest].area) largest = i;
        if (candidates[i].correlation > candidates[best].correlation) best = i;
    }
    // A high correlation over a sliver of overlap is mostly chance.
    if (best == smallest && candidates[smallest].area < candidates[largest].area / kSmallOverlapRatio) {
        candidates[best].correlation = -1.0;
        for (std::size_t i = 0; i < count; ++i) {
            const OffsetCandidate& c = candidates[i];
            if (c.correlation > candidates[best].correlation && c.correlation > kCorrelationFloor &&
                c.area > kReplacementOverlapFactor * candidates[smallest].area)
                best = i;
        }
    }
    return best;
}

double AdjustedConfidence(double confidence, double correlation) {
    if (correlation < kCorrelationFloor) confidence /= kUnbelievedDivisor;
    if (confidence < kBoostBelow && correlation > kBoostCorrelation) confidence = kBoostedConfidence;
    return confidence;
}

namespace {

// FindOffset, and with fraction set the correlation peak's sub-pixel part.
IntPoint SearchOffset(const TRaster& first, const TRaster& second, double& confidence,
                      DoublePoint* fraction) {
    if (first.Width() != second.Width() || first.Height() != second.Height())
        throw TNumericalException("offset search between pictures of different sizes");
    // The correlations read grey values: colour pictures go through grey copies.
    HostPtr<TMonoRaster> firstGrey, secondGrey;
    if (first.BytesPerPixel() != 1) firstGrey.reset(new TMonoRaster(first));
    if (second.BytesPerPixel() != 1) secondGrey.reset(new TMonoRaster(second));
    const TRaster& a = firstGrey ? *firstGrey : first;
    const TRaster& b = secondGrey ? *secondGrey : second;

    const IntPoint shift =
        fraction ? PhaseCorrelate(a, b, confidence, *fraction) : PhaseCorrelate(a, b, confidence);
    if (shift == IntPoint{}) return shift;

    IntPoint shifts[4];
    const int32_t count = CyclicCandidates(shift, a.Width(), a.Height(), shifts);
    OffsetCandidate candidates[4];
    for (int32_t i = 0; i < count; ++i) {
        candidates[i].shift = shifts[i];
        candidates[i].area = a.GetBounds().Offset(shifts[i]).Intersect(b.GetBounds()).Area();
        candidates[i].correlation = TComplexRaster::NormalisedCorrelation(shifts[i], a, b);
    }
    const std::size_t chosen = ChooseCandidate(candidates, static_cast<std::size_t>(count));
    confidence = AdjustedConfidence(confidence, candidates[chosen].correlation);
    return candidates[chosen].shift;
}

}  // namespace

IntPoint FindOffset(const TRaster& first, const TRaster& second, double& confidence) {
    return SearchOffset(first, second, confidence, nullptr);
}

// Every cyclic reading of the peak differs from it by whole picture sizes,
// so the peak's fraction carries over to the reading chosen.
DoublePoint FindSubPixelOffset(const TRaster& first, const TRaster& second, double& confidence) {
    DoublePoint fraction;
    const IntPoint shift = SearchOffset(first, second, confidence, &fraction);
    return DoublePoint(shift) + fraction;
}

}  // namespace vl
