#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/TFullQuadMap.h"
#include "perspective/TFlowSampler.h"

namespace vl {
namespace {

constexpr uint8_t kCounts = 255;

// The warp gives every pixel alike, whether it falls in a batch of eight,
// of four or in the row's last few: rows of 45 pixels hold all three. A
// shift by whole pixels reads the source pixels alone; a half-pixel shift
// their rounded mean; a pixel counts only where both its sources and the
// target count.
TEST(FlowSampler, WarpsEveryPixelOfARowByTheSameRule) {
    static const struct {
        const char* name;
        double dx;
        int32_t dy;
        bool holes;  // one source pixel and a span of target pixels not counted
    } kCases[] = {
        {"whole pixels", 3, 2, false},
        {"half a pixel", 0.5, -1, false},
        {"whole pixels, holes", -2, 1, true},
        {"half a pixel, holes", 4.5, 0, true},
    };
    constexpr int32_t kWidth = 37, kHeight = 29;
    const IntRect source{0, 0, kWidth, kHeight}, target{0, 0, 45, 31};
    const IntPoint hole{20, 12};
    constexpr int32_t kTargetHoleRow = 7, kTargetHoleFrom = 9, kTargetHoleTo = 26;

    TMonoRaster picture(source);
    std::mt19937 random(21);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) *picture.PixelAddress(x, y) = static_cast<uint8_t>(random());
    TMonoRaster pictureCoverage(source);
    pictureCoverage.FillRect(kCounts, kAllRect);
    *pictureCoverage.PixelAddress(hole.x, hole.y) = 0;
    TMonoRaster targetCoverage(target);
    targetCoverage.FillRect(kCounts, kAllRect);
    for (int32_t x = kTargetHoleFrom; x < kTargetHoleTo; ++x)
        *targetCoverage.PixelAddress(x, kTargetHoleRow) = 0;

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TFlowSampler sampler(picture, c.holes ? &pictureCoverage : nullptr);
        TFullQuadMap map(source, DoubleQuad::FromRect(source).Offset({c.dx, static_cast<double>(c.dy)}));
        const FlowWarp warp = sampler.Warp(map, target, c.holes ? &targetCoverage : nullptr);
        const int32_t shift = static_cast<int32_t>(std::floor(c.dx));
        const bool half = c.dx != shift;
        for (int32_t y = 0; y < target.Height(); ++y)
            for (int32_t x = 0; x < target.Width(); ++x) {
                const int32_t sx = x - shift - (half ? 1 : 0), sy = y - c.dy;
                const int32_t lastX = half ? sx + 1 : sx;
                bool counted = sx >= 0 && lastX < kWidth && sy >= 0 && sy < kHeight;
                if (c.holes)
                    counted = counted && !(sy == hole.y && hole.x >= sx && hole.x <= lastX) &&
                              !(y == kTargetHoleRow && x >= kTargetHoleFrom && x < kTargetHoleTo);
                int32_t expected = 0;
                if (counted)
                    expected = (*picture.PixelAddress(sx, sy) + *picture.PixelAddress(lastX, sy) + 1) / 2;
                ASSERT_EQ(*warp.coverage->PixelAddress(x, y), counted ? kCounts : 0) << x << "," << y;
                ASSERT_EQ(*warp.picture->PixelAddress(x, y), expected) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace vl
