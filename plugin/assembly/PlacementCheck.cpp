#include "assembly/PlacementCheck.h"

#include <algorithm>
#include <cmath>

#include "assembly/DirectAlignment.h"
#include "raster/CorrelationSums.h"

namespace vl {
namespace {

// The level the detail is taken at (and the homography refined at), and
// the scale of its pixels.
constexpr int32_t kDetailLevel = 1;
constexpr int32_t kDetailScale = 2;
// Samples of the first picture at most; the correlation of a large overlap
// is settled long before every pixel is read.
constexpr double kMaximumSamples = 60000;
// A side with less spread of detail than this (grey levels squared) is flat.
constexpr double kFlatVariance = 1e-6;

// How much area of the first's frame one pixel of the second's takes at
// the second picture's centre.
double AreaFactor(const Homography& mapping, const TGreyPlane& second) {
    const DoublePoint centre{second.Width() / 2.0, second.Height() / 2.0};
    const DoublePoint origin = mapping.Map(centre);
    const DoublePoint across = mapping.Map(centre + DoublePoint{1, 0}) - origin;
    const DoublePoint down = mapping.Map(centre + DoublePoint{0, 1}) - origin;
    return std::fabs(across.x * down.y - across.y * down.x);
}

// The detail of a pyramid at p (level kDetailLevel pixels).
bool Detail(const GreyPyramid& pyramid, DoublePoint p, double& detail) {
    float fine = 0, coarse = 0;
    if (!pyramid[kDetailLevel]->Sample(p, fine) || !pyramid[kDetailLevel + 1]->Sample(p * 0.5, coarse))
        return false;
    detail = static_cast<double>(fine) - coarse;
    return true;
}

}  // namespace

PlacementCheck CheckPlacement(const GreyPyramid& first, const GreyPyramid& second, const Homography& mapping,
                              bool refine) {
    PlacementCheck check;
    constexpr std::size_t kLevelsNeeded = kDetailLevel + 2;
    if (first.size() < kLevelsNeeded || second.size() < kLevelsNeeded) return check;
    Homography refined = mapping;
    if (refine &&
        !AlignDirectly(first, second, PlaneModel::kHomography, kDetailLevel, refined, nullptr, kDetailLevel))
        refined = mapping;

    // Sampled at the detail level: the map scaled down to it.
    const Homography atLevel = Homography::Scaling(1.0 / kDetailScale)
                                   .After(refined.Inverse().After(Homography::Scaling(kDetailScale)));
    const TGreyPlane& plane = *first[kDetailLevel];
    const double pixels = static_cast<double>(plane.Width()) * plane.Height();
    const int32_t stride = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(pixels / kMaximumSamples))));
    CorrelationSums sums;
    DoublePoint centre;
    for (int32_t y = stride / 2; y < plane.Height(); y += stride)
        for (int32_t x = stride / 2; x < plane.Width(); x += stride) {
            const DoublePoint p{x + 0.5, y + 0.5};
            double a = 0, b = 0;
            if (!Detail(first, p, a) || !Detail(second, atLevel.Map(p), b)) continue;
            sums.Add(a, b);
            centre += p;
        }
    constexpr int64_t kLevelArea = int64_t{kDetailScale} * kDetailScale;
    check.overlapPixels = static_cast<int64_t>(sums.n) * stride * stride * kLevelArea;
    const TGreyPlane& firstFull = *first.front();
    const TGreyPlane& secondFull = *second.front();
    const double smaller =
        std::min(static_cast<double>(firstFull.CoveredCount()),
                 static_cast<double>(secondFull.CoveredCount()) * AreaFactor(refined, secondFull));
    check.overlapShare = smaller > 0 ? static_cast<double>(check.overlapPixels) / smaller : 0;
    if (sums.n > 0) {
        centre = centre * (kDetailScale / sums.n);
        check.overlapCentre = centre;
        check.drift = (refined.Inverse().Map(centre) - mapping.Inverse().Map(centre)).Length();
    }
    check.correlation = sums.Correlation(kFlatVariance);
    const double driftMax = kCheckDriftShareMax * std::sqrt(static_cast<double>(check.overlapPixels));
    check.refined = refined;
    check.accepted = check.correlation > kCheckCorrelationMin &&
                     check.overlapShare >= kCheckOverlapShareMin &&
                     check.overlapPixels >= kCheckOverlapPixelsMin && check.drift <= driftMax;
    return check;
}

}  // namespace vl
