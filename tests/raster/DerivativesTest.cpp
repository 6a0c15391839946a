/*
 * Checks the brightness derivatives Ex, Ey and Et that TRasterDerivatives estimates from a pair of
 * pictures. The tests paint both pictures by a function of the pixel position, construct the
 * derivatives object from the pair and call Compute before they read the result arrays, which are
 * stored row by row. Expected values come from known slopes, from a plain recomputation over
 * noise, and from two pictures that only partly overlap.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "raster/TMonoRaster.h"
#include "raster/TRasterDerivatives.h"

namespace vl {
namespace {

using Picture = std::function<uint8_t(int32_t x, int32_t y)>;

// The function gets coordinates counted from the raster's own corner, not canvas coordinates.
// Calls run row by row, which keeps the random pictures reproducible.
void Paint(TMonoRaster& r, const Picture& value) {
    for (int32_t y = 0; y < r.Height(); ++y)
        for (int32_t x = 0; x < r.Width(); ++x) *r.PixelAddress(x, y) = value(x, y);
}

TEST(RasterDerivatives, CubeEstimates) {
    // An estimate is a difference of two sums of four pixels: a ramp of 4 a column gives 4 × 4 =
    // 16, or 16 >> 2 = 4 with quarter set. The step from 0 to 100 gives 400 >> 2 = 100.
    static const struct {
        const char* what;
        Picture first, second;
        bool quarter;
        int16_t ex, ey, et;  // inside; the rim is always 0
    } kCases[] = {
        {"identical constants", [](int32_t, int32_t) -> uint8_t { return 90; },
         [](int32_t, int32_t) -> uint8_t { return 90; }, false, 0, 0, 0},
        {"0 then 100, quarter", [](int32_t, int32_t) -> uint8_t { return 0; },
         [](int32_t, int32_t) -> uint8_t { return 100; }, true, 0, 0, 100},
        {"horizontal ramp 4x", [](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(4 * x); },
         [](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(4 * x); }, false, 16, 0, 0},
        {"horizontal ramp 4x, quarter",
         [](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(4 * x); },
         [](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(4 * x); }, true, 4, 0, 0},
        {"falling vertical ramp, quarter rounds toward minus infinity",
         [](int32_t, int32_t y) -> uint8_t { return static_cast<uint8_t>(200 - 3 * y); },
         [](int32_t, int32_t y) -> uint8_t { return static_cast<uint8_t>(200 - 3 * y); }, true, 0, -3, 0},
    };
    for (const auto& c : kCases) {
        TMonoRaster a({0, 0, 12, 9}), b({0, 0, 12, 9});
        Paint(a, c.first);
        Paint(b, c.second);
        TRasterDerivatives d(a, b);
        d.Compute(c.quarter);
        ASSERT_EQ(d.Width(), 12);
        ASSERT_EQ(d.Height(), 9);
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                // A cube reaches one column right and one row down, so the last column and row
                // have no full cube. The first column and row are 0 too, although their neighbours
                // exist.
                const bool rim = x == 0 || y == 0 || x == 11 || y == 8;
                const int i = y * 12 + x;
                ASSERT_EQ(d.Ex()[i], rim ? 0 : c.ex) << c.what << " at " << x << "," << y;
                ASSERT_EQ(d.Ey()[i], rim ? 0 : c.ey) << c.what << " at " << x << "," << y;
                ASSERT_EQ(d.Et()[i], rim ? 0 : c.et) << c.what << " at " << x << "," << y;
            }
        }
    }
}

// Noise pictures of many widths (the batched path and its tail): every value
// is the cube rule's.
TEST(RasterDerivatives, NoiseFollowsTheCubeRule) {
    std::mt19937 random(21);
    // Width 2 has no inside pixel, so there only the call to Compute is exercised.
    for (int32_t width = 2; width <= 40; width += 3) {
        TMonoRaster a({0, 0, width, 5}), b({0, 0, width, 5});
        Paint(a, [&](int32_t, int32_t) { return static_cast<uint8_t>(random()); });
        Paint(b, [&](int32_t, int32_t) { return static_cast<uint8_t>(random()); });
        for (bool quarter : {false, true}) {
            TRasterDerivatives d(a, b);
            d.Compute(quarter);
            // The shift rounds negative differences down, unlike a division: -5 >> 2 is -2, while
            // -5 / 4 is -1.
            const int shift = quarter ? 2 : 0;
            for (int32_t y = 1; y + 1 < 5; ++y)
                for (int32_t x = 1; x + 1 < width; ++x) {
                    const auto at = [](const TMonoRaster& r, int32_t i, int32_t j) {
                        return *r.PixelAddress(i, j);
                    };
                    // Four pixels of one column, two from each picture; the bytes add up as int,
                    // so the sum can reach 1020.
                    const auto column = [&](int32_t i) {
                        return at(a, i, y) + at(a, i, y + 1) + at(b, i, y) + at(b, i, y + 1);
                    };
                    const auto row = [&](int32_t j) {
                        return at(a, x, j) + at(a, x + 1, j) + at(b, x, j) + at(b, x + 1, j);
                    };
                    const int sumA = at(a, x, y) + at(a, x + 1, y) + at(a, x, y + 1) + at(a, x + 1, y + 1);
                    const int sumB = at(b, x, y) + at(b, x + 1, y) + at(b, x, y + 1) + at(b, x + 1, y + 1);
                    const int i = y * width + x;
                    ASSERT_EQ(d.Ex()[i], (column(x + 1) - column(x)) >> shift)
                        << width << " at " << x << "," << y;
                    ASSERT_EQ(d.Ey()[i], (row(y + 1) - row(y)) >> shift) << width << " at " << x << "," << y;
                    ASSERT_EQ(d.Et()[i], (sumB - sumA) >> shift) << width << " at " << x << "," << y;
                }
        }
    }
}

TEST(RasterDerivatives, WorkOnTheOverlapOnly) {
    TMonoRaster a({0, 0, 10, 10}), b({5, 4, 20, 20});
    // The values 250 here and 0 in the second picture lie outside the overlap, so a read with a
    // wrong offset changes the result.
    Paint(a, [](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(x < 5 ? 250 : 8 * x); });
    Paint(b, [](int32_t x, int32_t) -> uint8_t { return static_cast<uint8_t>(x < 5 ? 8 * (x + 5) : 0); });
    TRasterDerivatives d(a, b);
    EXPECT_EQ(d.Local(), (IntRect{0, 0, 5, 6}));
    EXPECT_EQ(d.InFirst(), (IntRect{5, 4, 10, 10}));
    EXPECT_EQ(d.InSecond(), (IntRect{0, 0, 5, 6}));
    d.Compute(false);
    // Both pictures hold 8 × (canvas x) over the overlap: Ex = 4 × 8, Et = 0.
    EXPECT_EQ(d.Ex()[2 * 5 + 2], 32);
    EXPECT_EQ(d.Et()[2 * 5 + 2], 0);
}

}  // namespace
}  // namespace vl
