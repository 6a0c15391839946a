/*
 * Finds by plain normalised correlation of grey pictures where one photo lies on another, as a
 * yardstick for mappings obtained elsewhere. ReferenceSearch looks for one shift of the whole
 * photo, from coarse pictures to full size. MatchPatch looks for one small square near an expected
 * place, and LocalReferenceDistance uses it to measure how far a mapping is off in the middle of
 * the overlap. Both searches take the best whole-pixel offset first and then a fraction from the
 * scores beside it.
 */
#include "support/ReferenceSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoubleQuad.h"
#include "raster/Correlation.h"
#include "raster/TMonoRaster.h"

namespace vl::test {
namespace {

// The search only weighs placements whose overlap covers at least this
// share of the smaller photo.
constexpr double kMinimumOverlapShare = 0.15;
// It starts on pictures reduced by 2^kCoarsestLevel and refines each level's
// best offset within this radius on the next finer one.
constexpr int32_t kCoarsestLevel = 3;
constexpr int32_t kRefineRadius = 2;

// Halved by 2 x 2 averages, level times.
HostPtr<TMonoRaster> Reduced(const TMonoRaster& grey, int32_t level) {
    // Works on a copy moved to the origin, because the loops here and in Correlation address
    // pixels from (0, 0).
    HostPtr<TMonoRaster> picture(new TMonoRaster(grey));
    picture->MoveTo({0, 0});
    for (int32_t i = 0; i < level; ++i) {
        // An odd last column or row is dropped: a width of 101 becomes 50, then 25, then 12.
        const int32_t width = picture->Width() / 2, height = picture->Height() / 2;
        HostPtr<TMonoRaster> half(new TMonoRaster(IntRect{0, 0, width, height}));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // The + 2 below rounds to nearest: 10, 11, 11, 11 add up to 43 and give 11, where
                // plain division would give 10.
                const uint8_t* top = picture->PixelAddress(2 * x, 2 * y);
                const uint8_t* bottom = picture->PixelAddress(2 * x, 2 * y + 1);
                *half->PixelAddress(x, y) =
                    static_cast<uint8_t>((top[0] + top[1] + bottom[0] + bottom[1] + 2) / 4);
            }
        picture = std::move(half);
    }
    return picture;
}

// Normalised cross-correlation of a and b over their overlap when b's
// top-left lies at offset in a's frame; -2 when the overlap is too small.
double Correlation(const TMonoRaster& a, const TMonoRaster& b, IntPoint offset) {
    // The overlap is in a's frame, so b is read at the position less offset. With both 100 wide
    // and offset.x 30, columns 30 to 99 of a meet columns 0 to 69 of b.
    const IntRect overlap =
        IntRect{0, 0, a.Width(), a.Height()}.Intersect(IntRect{0, 0, b.Width(), b.Height()}.Offset(offset));
    const double smaller =
        std::min(static_cast<double>(a.Width()) * a.Height(), static_cast<double>(b.Width()) * b.Height());
    // A thin strip can correlate highly by chance. For two 100 x 100 pictures 1500 shared pixels
    // are needed, so offset (90, 0) with its 1000 is turned down. The -2 lies below any real
    // correlation, which is at least -1.
    if (overlap.IsEmpty() ||
        overlap.Width() * static_cast<double>(overlap.Height()) < kMinimumOverlapShare * smaller)
        return -2;
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    for (int32_t y = overlap.top; y < overlap.bottom; ++y) {
        const uint8_t* pa = a.PixelAddress(overlap.left, y);
        const uint8_t* pb = b.PixelAddress(overlap.left - offset.x, y - offset.y);
        for (int32_t x = 0; x < overlap.Width(); ++x) {
            sa += pa[x];
            sb += pb[x];
            sab += pa[x] * pb[x];
            saa += pa[x] * pa[x];
            sbb += pb[x] * pb[x];
        }
    }
    const double n = overlap.Width() * static_cast<double>(overlap.Height());
    // Covariance and variances come from the running sums as mean of products less product of
    // means, so one pass over the pixels is enough.
    const double cov = sab / n - (sa / n) * (sb / n);
    return cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
}

}  // namespace

// Every offset on the coarsest pictures, then each finer level around the
// best offset of the one above it.
ReferenceMatch ReferenceSearch(const TRaster& first, const TRaster& second) {
    const TMonoRaster greyFirst(first), greySecond(second);
    ReferenceMatch best;
    for (int32_t level = kCoarsestLevel; level >= 0; --level) {
        const HostPtr<TMonoRaster> a = Reduced(greyFirst, level), b = Reduced(greySecond, level);
        // Covers each offset that shares at least one pixel: with b 50 wide and a 80 wide, x runs
        // from -49 to 79, the right end being exclusive.
        IntRect range{-b->Width() + 1, -b->Height() + 1, a->Width(), a->Height()};
        if (level != kCoarsestLevel) {
            // One pixel here is two on the next finer level, so the offset doubles: (13, -4)
            // becomes (26, -8), and x is tried from 24 to 28.
            const IntPoint centre{2 * best.offset.x, 2 * best.offset.y};
            range = IntRect{centre.x - kRefineRadius, centre.y - kRefineRadius, centre.x + kRefineRadius + 1,
                            centre.y + kRefineRadius + 1};
        }
        // The centre has been taken from the old best by now. Scores of different levels must not
        // compete, or a high score on a coarse picture could keep an offset in coarse pixels.
        best = ReferenceMatch{};
        for (int32_t y = range.top; y < range.bottom; ++y)
            for (int32_t x = range.left; x < range.right; ++x) {
                const double c = Correlation(*a, *b, {x, y});
                if (c > best.correlation) best = {{x, y}, {}, c};
            }
    }
    // The last level was 0, so best.offset is in full-size pixels and the neighbours are scored on
    // full-size pictures.
    const HostPtr<TMonoRaster> a = Reduced(greyFirst, 0), b = Reduced(greySecond, 0);
    const IntPoint o = best.offset;
    const auto at = [&](int32_t dx, int32_t dy) {
        return static_cast<float>(Correlation(*a, *b, {o.x + dx, o.y + dy}));
    };
    const float peak = static_cast<float>(best.correlation);
    best.subPixelOffset = DoublePoint(o) + DoublePoint{ParabolaVertex(at(-1, 0), peak, at(1, 0)),
                                                       ParabolaVertex(at(0, -1), peak, at(0, 1))};
    return best;
}

// Returns where the point centre of first lies in second, given translation as the expected shift
// from second to first. With centre (100, 80), side 64 and translation (30, 10), the patch starts
// at (68, 48) in first and the search at (38, 38) in second.
DoublePoint MatchPatch(const TRaster& first, const TRaster& second, DoublePoint centre,
                       DoublePoint translation, int32_t patchSide, int32_t radius) {
    const IntPoint topLeft = (centre - DoublePoint{patchSide / 2.0, patchSide / 2.0}).Rounded();
    TMonoRaster patch(first, IntRect{0, 0, patchSide, patchSide}.Offset(topLeft));
    patch.MoveTo({0, 0});
    const TMonoRaster grey(second);
    const IntPoint start = (DoublePoint(topLeft) - translation).Rounded();
    IntPoint best = start;
    double bestCorrelation = -2;
    for (int32_t dy = -radius; dy <= radius; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const IntPoint at{start.x + dx, start.y + dy};
            // Only placements wholly inside second compete, so that each score rests on the same
            // number of pixels.
            if (at.x < 0 || at.y < 0 || at.x + patchSide > grey.Width() || at.y + patchSide > grey.Height())
                continue;
            const double c = Correlation(grey, patch, at);
            if (c > bestCorrelation) {
                bestCorrelation = c;
                best = at;
            }
        }
    const auto at = [&](int32_t dx, int32_t dy) {
        return static_cast<float>(Correlation(grey, patch, {best.x + dx, best.y + dy}));
    };
    const float peak = static_cast<float>(bestCorrelation);
    const DoublePoint fraction{ParabolaVertex(at(-1, 0), peak, at(1, 0)),
                               ParabolaVertex(at(0, -1), peak, at(0, 1))};
    // Leads from the patch's corner back to the asked point and restores what rounding the corner
    // took away: for centre.x 100.3 the corner is 68 and 32.3 is added.
    return DoublePoint(best) + fraction + (centre - DoublePoint(topLeft));
}

// Here mapping leads from second to first, and the result is in pixels of second. The patch is
// compared unturned and unscaled, so the mapping should be close to a pure shift around the
// centre. The search radius also limits how large an error can show.
double LocalReferenceDistance(const Homography& mapping, const TRaster& first, const TRaster& second) {
    constexpr int32_t kPatchSide = 64;
    constexpr int32_t kSearchRadius = 12;
    const DoubleQuad corners = mapping.Map(DoubleQuad::FromRect({0, 0, second.Width(), second.Height()}));
    double left = corners[0].x, top = corners[0].y, right = left, bottom = top;
    for (const DoublePoint p : corners.p) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    // Middle of the mapped picture's bounding box after clipping to first: with first 400 wide and
    // a box from 250 to 650, x is 325.
    const DoublePoint centre{(std::max(left, 0.0) + std::min(right, double(first.Width()))) / 2,
                             (std::max(top, 0.0) + std::min(bottom, double(first.Height()))) / 2};
    // The same point in second according to the mapping; centre - placed then makes MatchPatch
    // search around it.
    const DoublePoint placed = mapping.Inverse().Map(centre);
    const DoublePoint reference =
        MatchPatch(first, second, centre, centre - placed, kPatchSide, kSearchRadius);
    return (reference - placed).Length();
}

}  // namespace vl::test
