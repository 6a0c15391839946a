#include <gtest/gtest.h>

#include <random>

#include "raster/TColorRaster.h"
#include "raster/TGaussPyramid.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

TEST(GaussPyramid, LevelCountStopsAtASixPixelTop) {
    static const struct {
        int32_t width, height, levels, topWidth, topHeight;
    } kCases[] = {
        {100, 50, 4, 12, 6},
        {96, 96, 5, 6, 6},
        {1000, 10, 1, 1000, 10},  // 500 × 5 would be too low
        {4, 4, 1, 4, 4},          // smaller than any top level: level 0 alone
    };
    for (const auto& c : kCases) {
        TMonoRaster raster({0, 0, c.width, c.height});
        raster.FillRect(50, kAllRect);
        const TGaussPyramid pyramid(raster, PyramidBorder::kMidGrey);
        EXPECT_EQ(pyramid.LevelCount(), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(pyramid.LevelWidth(pyramid.LevelCount() - 1), c.topWidth) << c.width << "x" << c.height;
        EXPECT_EQ(pyramid.LevelHeight(pyramid.LevelCount() - 1), c.topHeight) << c.width << "x" << c.height;
    }
}

// With borders that repeat a constant picture's value, every pixel of every
// level, border included, keeps that value through Reduce and Expand (the
// single-precision kernel sums to a little less than 1: a plain truncation
// would lose 1 for many values).
TEST(GaussPyramid, ConstantPicturesStayConstant) {
    for (PyramidBorder mode : {PyramidBorder::kExtrapolate, PyramidBorder::kRepeatEdge}) {
        for (int v = 0; v < 256; ++v) {
            TMonoRaster raster({0, 0, 45, 30});
            raster.FillRect(static_cast<uint32_t>(v), kAllRect);
            TGaussPyramid pyramid(raster, mode);
            ASSERT_EQ(pyramid.LevelCount(), 3);
            for (int32_t level = 0; level < pyramid.LevelCount(); ++level)
                for (int32_t y = -2; y < pyramid.LevelHeight(level) + 2; ++y)
                    for (int32_t x = -2; x < pyramid.LevelWidth(level) + 2; ++x)
                        ASSERT_EQ(*pyramid.LevelPixelAddress(x, y, level), v)
                            << "value " << v << " level " << level << " at " << x << "," << y;

            const auto expanded = pyramid.ExpandLevel(2);
            ASSERT_EQ(expanded.size(), 22u * 15u);
            for (std::size_t i = 0; i < expanded.size(); ++i)
                ASSERT_EQ(expanded[i], v) << "value " << v << " at " << i;
            const auto base = pyramid.ExpandToBase(2);
            ASSERT_EQ(base.size(), pyramid.BorderedSize(0));
            for (std::size_t i = 0; i < base.size(); ++i)
                ASSERT_EQ(base[i], v) << "value " << v << " at " << i;
        }
    }
}

// Every level of noise pictures of many widths (the fast path's tail
// included) and both pixel sizes is the window sum of the level below, summed
// in single precision rows first, each term as one multiply and one add.
TEST(GaussPyramid, ReduceIsThePlainWindowSum) {
    std::mt19937 random(21);
    for (int32_t channels : {1, 4}) {
        for (int32_t width = 12; width <= 75; width += 7) {
            TMonoRaster grey({0, 0, width, 29});
            TColorRaster colour({0, 0, width, 29});
            TRaster& raster = channels == 1 ? static_cast<TRaster&>(grey) : colour;
            for (int32_t y = 0; y < raster.Height(); ++y)
                for (int32_t i = 0; i < width * channels; ++i)
                    raster.PixelAddress(0, y)[i] = static_cast<uint8_t>(random());
            const TGaussPyramid pyramid(raster, PyramidBorder::kMidGrey);
            const auto& w = PyramidKernel();
            for (int32_t level = 1; level < pyramid.LevelCount(); ++level)
                for (int32_t y = 0; y < pyramid.LevelHeight(level); ++y)
                    for (int32_t x = 0; x < pyramid.LevelWidth(level); ++x)
                        for (int32_t e = 0; e < channels; ++e) {
                            float s = 0;
                            for (int r = 0; r < 5; ++r)
                                for (int c = 0; c < 5; ++c)
                                    s += w[r][c] * pyramid.LevelPixelAddress(2 * x + c - 2, 2 * y + r - 2,
                                                                             level - 1)[e];
                            const int expected = s < 0     ? 0
                                                 : s > 255 ? 255
                                                           : static_cast<int>(s + 1.0f / 1024);
                            ASSERT_EQ(pyramid.LevelPixelAddress(x, y, level)[e], expected)
                                << channels << " channels, width " << width << ", level " << level << " at "
                                << x << "," << y;
                        }
        }
    }
}

TEST(GaussPyramid, ReduceAndExpandWeighTheWindow) {
    // An impulse of 255 at (10, 11) on black: level 1 pixel (5, 5) sees it
    // with weight k[3] × k[2] = 0.1, pixel (5, 6) with k[1] × k[2].
    TMonoRaster raster({0, 0, 24, 24});
    raster.FillRect(0, kAllRect);
    *raster.PixelAddress(10, 11) = 255;
    TGaussPyramid pyramid(raster, PyramidBorder::kRepeatEdge);
    EXPECT_EQ(*pyramid.LevelPixelAddress(5, 5, 1), 25);
    EXPECT_EQ(*pyramid.LevelPixelAddress(5, 6, 1), 25);
    EXPECT_EQ(*pyramid.LevelPixelAddress(4, 5, 1), 3);  // k[3] × k[4] = 0.0125
    EXPECT_EQ(*pyramid.LevelPixelAddress(5, 4, 1), 0);  // out of the window

    // A coarse impulse of 200 at (3, 3) of level 1 spreads over the fine
    // pixels by 4 × the weights of the even-offset terms.
    for (int32_t y = -2; y < 14; ++y)
        for (int32_t x = -2; x < 14; ++x) *pyramid.PixelAddress(x, y, 1) = 0;
    *pyramid.PixelAddress(3, 3, 1) = 200;
    const auto fine = pyramid.ExpandLevel(1);
    const auto at = [&](int32_t x, int32_t y) { return int(fine[static_cast<std::size_t>(y * 24 + x)]); };
    EXPECT_EQ(at(6, 6), 128);  // 4 × 0.4 × 0.4 × 200
    EXPECT_EQ(at(7, 6), 80);   // 4 × 0.25 × 0.4 × 200
    EXPECT_EQ(at(5, 7), 50);   // 4 × 0.25 × 0.25 × 200
    EXPECT_EQ(at(8, 6), 16);   // 4 × 0.05 × 0.4 × 200
    EXPECT_EQ(at(9, 6), 0);
}

TEST(GaussPyramid, MidGreyBordersSpareTheAlphaChannel) {
    TColorRaster raster({0, 0, 12, 12});
    raster.FillRect(0xC80A141Eu, kAllRect);  // bytes 30, 20, 10, alpha 200
    const TGaussPyramid pyramid(raster, PyramidBorder::kMidGrey);
    for (IntPoint p : {IntPoint{-1, 5}, IntPoint{-2, -2}, IntPoint{13, 13}, IntPoint{4, 12}}) {
        const unsigned char* pixel = pyramid.LevelPixelAddress(p.x, p.y, 0);
        EXPECT_EQ(pixel[0], 128) << p.x << "," << p.y;
        EXPECT_EQ(pixel[2], 128) << p.x << "," << p.y;
        EXPECT_EQ(pixel[3], 200) << p.x << "," << p.y;
    }
    EXPECT_EQ(pyramid.LevelPixelAddress(5, 5, 0)[0], 30);
}

TEST(GaussPyramid, ExtrapolatedBordersContinueARamp) {
    TMonoRaster raster({0, 0, 12, 12});
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) *raster.PixelAddress(x, y) = static_cast<uint8_t>(10 + 20 * x);
    const TGaussPyramid pyramid(raster, PyramidBorder::kExtrapolate);
    // 2 × edge − inner: column −1 from 10 and 30 gives −10, clamped to 0;
    // column 13 from 230 and 190 gives 270, clamped to 255; column 12 is 250.
    EXPECT_EQ(*pyramid.LevelPixelAddress(-1, 3, 0), 0);
    EXPECT_EQ(*pyramid.LevelPixelAddress(12, 3, 0), 250);
    EXPECT_EQ(*pyramid.LevelPixelAddress(13, -2, 0), 255);
}

}  // namespace
}  // namespace vl
