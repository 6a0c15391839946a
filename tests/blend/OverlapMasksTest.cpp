/*
 * Checks the masks that blend overlapping rasters. CornersInside classifies how two rectangles
 * meet, MakeRampMask fills the overlap with a ramp between 255 and 0 or an even value,
 * FeatherAlpha scales a raster's alpha by such a ramp, and FadeAlongLine fades alpha along a seam.
 * Small cases have values worked out by hand. Random cases compare the raster methods with
 * PlainRampValue and PlainFadeAlongLine, which decide pixel by pixel, so a change of the rule or
 * its rounding must be made on both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

#include "BlendFixtures.h"
#include "geometry/DoubleLine.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"
#include "raster/TRaster.h"
#include "raster/TSlicedColorRaster.h"

namespace vl {
namespace {

using test::Alpha;
using test::FillAlphaOfStored;

// Bits name the corners of c inside o: 2 is top right and 4 bottom right, so 6 means the whole
// right edge. Touching rectangles count as disjoint with -1, and containment gives 0 just as a
// crossing does.
TEST(OverlapMasks, CornersInside) {
    static const struct {
        const char* what;
        IntRect o, c;
        int32_t count, bits;
    } kCases[] = {
        // c's bottom-right corner has y = 100, which is not above o's bottom.
        {"far edges do not count", {80, 0, 200, 100}, {0, 0, 100, 100}, 1, 2},
        {"right edge inside", {80, 0, 200, 100}, {0, 10, 100, 90}, 2, 6},
        {"corner overlap", {80, 80, 200, 200}, {0, 0, 100, 100}, 1, 4},
        {"wholly inside", {0, 0, 100, 100}, {10, 10, 100, 100}, 0, 0},
        {"disjoint", {0, 0, 10, 10}, {10, 0, 20, 10}, -1, 0},
        {"crossing without a corner inside", {40, 0, 60, 100}, {0, 40, 100, 60}, 0, 0},
    };
    for (const auto& c : kCases) {
        int32_t bits = -5;
        EXPECT_EQ(TRaster::CornersInside(c.o, c.c, bits), c.count) << c.what;
        EXPECT_EQ(bits, c.bits) << c.what;
    }
}

TEST(OverlapMasks, OverlapRectsInEveryFrame) {
    TRaster a({10, 20, 110, 120}, 1), b({60, 0, 200, 50}, 1), self({50, 10, 70, 30}, 1);
    IntRect aLocal, bLocal, selfInOverlap, overlap;
    self.GetOverlapRects(a, b, aLocal, bLocal, selfInOverlap, overlap);
    EXPECT_EQ(overlap, (IntRect{60, 20, 110, 50}));
    EXPECT_EQ(aLocal, (IntRect{50, 0, 100, 30}));
    EXPECT_EQ(bLocal, (IntRect{0, 20, 50, 50}));
    // Frames differ only by the subtracted origin. For self, 50 - 60 and 10 - 20 give -10: the
    // rectangle is moved, not clipped, so it may be negative.
    EXPECT_EQ(selfInOverlap, (IntRect{-10, -10, 10, 10}));
}

TEST(OverlapMasks, RampMaskValues) {
    using Expected = std::function<uint8_t(int32_t x, int32_t y)>;
    // Row 0 of the corner case, shifted one column left on every further row.
    const auto cornerRow = [](int32_t x, int32_t y) -> uint8_t {
        // The diagonal falls one column per row, so only x + y matters: the ramp starts at 20 - 2
        // = 18 and ends at 22.
        const int32_t k = x + y;
        if (k <= 18) return 255;
        if (k >= 22) return 0;
        static const uint8_t kRamp[] = {192, 128, 64};
        return kRamp[k - 19];
    };
    const struct {
        const char* what;
        IntRect a, b;
        int32_t width;
        Expected value;
    } kCases[] = {
        {"a's right edge inside b",
         {0, 10, 100, 90},
         {80, 0, 200, 100},
         2,
         [](int32_t x, int32_t) -> uint8_t {
             static const uint8_t kRamp[] = {255, 192, 128, 64};
             return x < 4 ? kRamp[x] : 0;
         }},
        {"b's right edge inside a (swapped)",
         {80, 0, 200, 100},
         {0, 10, 100, 90},
         2,
         [](int32_t x, int32_t) -> uint8_t {
             // At x = 1, t = trunc(1 / 4 × 255) = 63 and (255 × 63) >> 8 = 62. The falling ramp
             // has 192 there, not 255 - 62 = 193, because both round down.
             static const uint8_t kRamp[] = {0, 62, 126, 190};
             return x < 4 ? kRamp[x] : 255;
         }},
        {"corner overlap, slope -1", {0, 0, 100, 100}, {80, 80, 200, 200}, 2, cornerRow},
        {"b inside a",
         {0, 0, 100, 100},
         {10, 10, 50, 50},
         2,
         [](int32_t, int32_t) -> uint8_t { return 127; }},
        {"a inside b",
         {10, 10, 50, 50},
         {0, 0, 100, 100},
         2,
         [](int32_t, int32_t) -> uint8_t { return 127; }},
        // b's top corners lie inside a (swapped): d = bottom − y counts up to
        // a's bottom edge, t = trunc(d / 6 × 255), value (255 · t) >> 8.
        {"b's top corners inside a",
         {0, 0, 100, 100},
         {10, 90, 50, 200},
         3,
         [](int32_t, int32_t y) -> uint8_t {
             // Indexed by d; the last row, y = 9, has d = 1, so entry 0 only keeps the index
             // simple.
             static const uint8_t kRampByDistance[] = {0, 41, 84, 126, 169, 211};
             const int32_t d = 10 - y;
             return d >= 6 ? 255 : kRampByDistance[d];
         }},
    };
    for (const auto& c : kCases) {
        const IntRect overlap = c.a.Intersect(c.b);
        TRaster mask(overlap, 1);
        mask.MakeRampMask(c.a, c.b, c.width);
        int failures = 0;
        for (int32_t y = 0; y < mask.Height() && failures < 3; ++y)
            for (int32_t x = 0; x < mask.Width() && failures < 3; ++x)
                if (*mask.PixelAddress(x, y) != c.value(x, y)) {
                    ADD_FAILURE() << c.what << " at (" << x << ", " << y
                                  << "): " << int(*mask.PixelAddress(x, y)) << " instead of "
                                  << int(c.value(x, y));
                    ++failures;
                }
    }
}

TEST(OverlapMasks, RampMaskOnColourRasterLeavesAlpha) {
    TColorRaster mask({80, 10, 100, 90});
    mask.FillRect(0x5A000000u, kAllRect);
    mask.MakeRampMask({0, 10, 100, 90}, {80, 0, 200, 100}, 2);
    const uint8_t* p = mask.PixelAddress(1, 7);
    EXPECT_EQ(p[0], 192);
    EXPECT_EQ(p[1], 192);
    EXPECT_EQ(p[2], 192);
    EXPECT_EQ(p[3], 0x5A);
}

TEST(OverlapMasks, FeatherAlphaScalesAlphaByTheMask) {
    TColorRaster r({0, 10, 100, 90});
    r.FillRect(0xC8808080u, kAllRect);  // alpha 200
    const TRaster other({80, 0, 200, 100}, 4);
    r.FeatherAlpha(other, 2);
    // Mask 255, 192, 128, 64, 0 from column 80 on: 200, 150, 100, 50, 0.
    static const uint8_t kExpected[] = {200, 200, 150, 100, 50, 0, 0};
    // Columns 79 to 85 span the ramp and one column before it. The mask value 255 must leave 200
    // whole; (200 × 255) >> 8 would give 199.
    for (int32_t y : {0, 40, 79})
        for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(Alpha(r, 79 + k, y), kExpected[k]) << "column " << 79 + k;
    EXPECT_EQ(r.PixelAddress(99, 5)[0], 0x80);  // colour untouched
}

TEST(OverlapMasks, FeatherAlphaAgainstDisjointRasterChangesNothing) {
    TColorRaster r({0, 0, 50, 50});
    r.FillRect(0xC8808080u, kAllRect);
    const TRaster other({50, 0, 100, 50}, 4);
    r.FeatherAlpha(other, 8);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(Alpha(r, x, y), 200) << x << "," << y;
}

TEST(OverlapMasks, FeatherAlphaOnSlicedRasterMatchesPlainOnStoredColumns) {
    const IntRect bounds{0, 0, 100, 100}, otherBounds{80, 80, 200, 200};
    TColorRaster plain(bounds);
    // Only columns 85 to 94 are stored, and the slanting ramp passes through them, so its columns
    // must be counted from the raster's left edge and not from the slice's.
    TSlicedColorRaster sliced(bounds, 85, 95);
    plain.FillRect(0xFFFFFFFFu, kAllRect);
    FillAlphaOfStored(sliced, 255);
    const TRaster other(otherBounds, 4);
    plain.FeatherAlpha(other, 2);
    sliced.FeatherAlpha(other, 2);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 85; x < 95; ++x) ASSERT_EQ(Alpha(sliced, x, y), Alpha(plain, x, y)) << x << "," << y;
}

TEST(OverlapMasks, FadeAlongLine) {
    // A vertical seam at x = 10 going down; the far side is +1 (x < 10 for a
    // downward direction), so column 0 lies on it.
    const DoubleLine seam = DoubleLine::Through({10, 0}, {10, 20});
    ASSERT_EQ(seam.Side({0, 5}), 1);
    TColorRaster r({0, 0, 20, 20});
    r.FillRect(0xFF000000u, kAllRect);
    r.FadeAlongLine(seam, {10, 5}, {10, 15}, 6.0, 0.0, 1, 8, true);
    for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(Alpha(r, 12, y), 0) << "row " << y << " above start is cleared";
    // Row 5: transparent before x0 = 6, ramp (255·t) >> 8 over 6..14, unchanged after.
    static const uint8_t kRow[] = {0, 0, 0, 0, 0, 0, 0, 30, 62, 94, 126, 158, 190, 222, 254, 255, 255};
    // Column 7: t = trunc(1 / 8 × 255) = 31 and (255 × 31) >> 8 = 30. Column 14 still belongs to
    // the ramp and gets 254, as the shift loses one even at t = 255.
    for (int32_t x = 0; x < 17; ++x) EXPECT_EQ(Alpha(r, x, 5), kRow[x]) << "column " << x;
    // The side of (1, 15) is +1 as well: the rows from end.y on are cleared.
    EXPECT_EQ(Alpha(r, 19, 15), 0);
    EXPECT_EQ(Alpha(r, 19, 14), 255);

    // Without clearAbove the rows above the start keep their alpha.
    TColorRaster kept({0, 0, 20, 20});
    kept.FillRect(0xFF000000u, kAllRect);
    kept.FadeAlongLine(seam, {10, 5}, {10, 15}, 6.0, 0.0, 1, 8, false);
    EXPECT_EQ(Alpha(kept, 12, 4), 255);
}

// The ramp mask read plainly, pixel by pixel, for comparison with the
// row-wise one: the value at overlap-relative (x, y).
uint8_t PlainRampValue(const IntRect& a, const IntRect& b, int32_t width, int32_t x, int32_t y) {
    const IntRect overlap = a.Intersect(b);
    int32_t bits = 0;
    // a's corners in b are tried first; only if there are none are b's corners in a used, and
    // swapped records it.
    int32_t inside = TRaster::CornersInside(b, a, bits);
    bool swapped = false;
    if (inside == 0) {
        inside = TRaster::CornersInside(a, b, bits);
        swapped = true;
    }
    // With t up to 255 the sum stays at or above 0, so the shift rounds down: mix(255, 0, 63) is
    // 192.
    const auto mix = [](int32_t from, int32_t to, int32_t t) { return ((to - from) * t + from * 256) >> 8; };
    if (inside == 2) {
        const int32_t near = swapped ? 0 : 255, far = swapped ? 255 : 0, w = overlap.Width(),
                      h = overlap.Height();
        // d counts from the edge of the other rectangle that crosses the overlap. From the top or
        // left it starts at 0, from the bottom or right at 1, since h - y and w - x are never 0
        // inside.
        const int32_t d = bits == 3 ? h - y : bits == 12 ? y : bits == 6 ? x : w - x;
        // A width of 0 always returns here, before the division by 2 × width.
        if (d >= 2 * width) return static_cast<uint8_t>(far);
        return static_cast<uint8_t>(
            mix(near, far, static_cast<int32_t>(static_cast<double>(d) / (2 * width) * 255)));
    }
    // Containment and crossing give no direction to fade in, so the mask is an even 127.
    if (inside != 1) return 127;
    const IntRect& o = swapped ? a : b;
    const IntRect& c = swapped ? b : a;
    const bool leftOfCorner = bits == 2 || bits == 4;  // 255 on the left
    // The dividing line is the overlap's diagonal between the points where the outlines cross;
    // start is its column in the top row. For the corner case above it runs from (100, 80) to (80,
    // 100).
    const int32_t start = bits == 1 ? o.right : bits == 2 ? o.left : bits == 4 ? c.right : c.left;
    const int32_t run = bits == 1   ? c.left - o.right
                        : bits == 2 ? c.right - o.left
                        : bits == 4 ? o.left - c.right
                                    : o.right - c.left;
    const int32_t rise = bits == 1 || bits == 2 ? o.bottom - c.top : c.bottom - o.top;
    const double slope = static_cast<double>(run) / (rise == 0 ? 1 : rise);
    // A flat diagonal needs a wider band in each row to keep its thickness: slope -3 with width 2
    // gives 6 columns on each side.
    const int32_t w = std::abs(slope) > 1 ? static_cast<int32_t>(width * std::abs(slope)) : width;
    const int32_t left = leftOfCorner ? 255 : 0, right = 255 - left;
    // Left end of the band, relative to the overlap: 100 - 80 - y - 2 = 18 - y in the corner case.
    const double xs = start - overlap.left + slope * y - w;
    if (x < xs) return static_cast<uint8_t>(left);
    if (x > xs + 2.0 * w) return static_cast<uint8_t>(right);
    // x is at most 2w past xs here, so t stays within 0 to 255; with w = 0 only x = xs arrives and
    // takes left's value.
    const int32_t t = w > 0 ? static_cast<int32_t>((x - xs) / (2.0 * w) * 255) % 256 : 0;
    return static_cast<uint8_t>(mix(left, right, t));
}

TEST(OverlapMasks, RampMaskEqualsThePlainRuleOnRandomRectangles) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> edge(0, 60), size(1, 70), band(0, 9);
    int32_t kinds[4] = {};  // containment or crossing, one corner, two corners
    for (int n = 0; n < 400; ++n) {
        const IntRect a{edge(random), edge(random), 0, 0}, b{edge(random), edge(random), 0, 0};
        const IntRect ra{a.left, a.top, a.left + size(random), a.top + size(random)};
        const IntRect rb{b.left, b.top, b.left + size(random), b.top + size(random)};
        if (!ra.Intersects(rb)) continue;
        const IntRect overlap = ra.Intersect(rb);
        const int32_t width = band(random);
        int32_t bits = 0;
        // Tallies the unswapped count, with -1 stored as 0; the checks after the loop make sure
        // that the draws really covered one and two corners.
        ++kinds[std::max(TRaster::CornersInside(rb, ra, bits), 0) % 4];
        HostPtr<TRaster> mask = TMonoRaster(overlap).NewMask(overlap);
        mask->MakeRampMask(ra, rb, width);
        TColorRaster colour(overlap);
        colour.FillRect(0x5A000000u, kAllRect);
        colour.MakeRampMask(ra, rb, width);
        for (int32_t y = 0; y < overlap.Height(); ++y)
            for (int32_t x = 0; x < overlap.Width(); ++x) {
                const uint8_t want = PlainRampValue(ra, rb, width, x, y);
                ASSERT_EQ(*mask->PixelAddress(x, y), want) << "case " << n << " at " << x << "," << y;
                ASSERT_EQ(colour.PixelAddress(x, y)[1], want) << "case " << n << " at " << x << "," << y;
                ASSERT_EQ(colour.PixelAddress(x, y)[3], 0x5A) << "alpha kept, case " << n;
            }
    }
    EXPECT_GT(kinds[1], 10);
    EXPECT_GT(kinds[2], 10);
}

// The fade read plainly, pixel by pixel, for comparison with the row-wise one.
void PlainFadeAlongLine(TRaster& r, const DoubleLine& seam, IntPoint start, IntPoint end, double x0,
                        double dxPerRow, int32_t side, int32_t width, bool clearAbove) {
    // Pixels outside the stored columns of a sliced raster must not be touched.
    const int32_t first = r.ClampToStoredLeft(0), last = r.ClampToStoredRight(r.Width());
    auto clear = [&](int32_t from, int32_t to) {
        for (int32_t y = std::max(from, 0); y < std::min(to, r.Height()); ++y)
            for (int32_t x = first; x < last; ++x) r.PixelAddress(x, y)[3] = 0;
    };
    if (clearAbove) clear(0, start.y);
    // x0 advances in the loop header, so rows skipped above the raster still move it: from row -5
    // with dxPerRow 1 it has gained 5 at row 0.
    for (int32_t y = start.y; y < end.y && y < r.Height(); ++y, x0 += dxPerRow) {
        if (y < 0) continue;
        // Side answers 0 on the seam, which equals neither 1 nor -1; the 0.01 keeps a horizontal
        // seam through (0, y) from hitting that.
        const bool same = seam.Side({0, y + 0.01}) == side;
        for (int32_t x = first; x < last; ++x) {
            uint8_t& alpha = r.PixelAddress(x, y)[3];
            if (x < x0) {
                if (same) alpha = 0;
            } else if (x <= x0 + width) {
                int32_t t = width > 0 ? static_cast<int32_t>((x - x0) / width * 255) : 0;
                // When column 0 is not on the given side, the part left of the band is kept and
                // the ramp falls. At t = 255 alpha 200 becomes 199.
                if (!same) t = 255 - t;
                alpha = static_cast<uint8_t>((alpha * t) >> 8);
            } else if (!same) {
                alpha = 0;
            }
        }
    }
    // Also applies when end lies above start and the loop has not run.
    if (seam.Side({1.0, static_cast<double>(end.y)}) == side) clear(end.y, r.Height());
}

TEST(OverlapMasks, FadeAlongLineEqualsThePlainRuleOnRandomSeams) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-15, 45), slope(-3, 3);
    // Rows from -5 to 35 exceed the 30 of the raster at both ends, and end may come before start.
    std::uniform_int_distribution<int32_t> row(-5, 35), band(0, 12), pick(0, 3);
    for (int n = 0; n < 300; ++n) {
        const IntPoint start{0, row(random)}, end{0, row(random)};
        const DoubleLine seam = DoubleLine::Through({coordinate(random), coordinate(random)},
                                                    {coordinate(random), coordinate(random)});
        // Whole and half columns for x0 as well as arbitrary ones.
        double x0 = coordinate(random);
        if (pick(random) == 0) x0 = std::round(x0);
        if (pick(random) == 1) x0 = std::round(x0) + 0.5;
        const double dx = pick(random) == 0 ? 0.0 : slope(random);
        const int32_t side = pick(random) % 2 == 0 ? 1 : -1, width = band(random);
        const bool clearAbove = pick(random) >= 2;
        for (bool sliced : {false, true}) {
            HostPtr<TRaster> fast, plain;
            if (sliced) {
                fast.reset(new TSlicedColorRaster({0, 0, 30, 30}, 7, 23));
                plain.reset(new TSlicedColorRaster({0, 0, 30, 30}, 7, 23));
            } else {
                fast.reset(new TColorRaster({0, 0, 30, 30}));
                plain.reset(new TColorRaster({0, 0, 30, 30}));
            }
            // 200 rather than 255 tells scaled alpha from alpha simply replaced by the ramp.
            FillAlphaOfStored(*fast, 200);
            FillAlphaOfStored(*plain, 200);
            fast->FadeAlongLine(seam, start, end, x0, dx, side, width, clearAbove);
            PlainFadeAlongLine(*plain, seam, start, end, x0, dx, side, width, clearAbove);
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = fast->ClampToStoredLeft(0); x < fast->ClampToStoredRight(30); ++x)
                    ASSERT_EQ(Alpha(*fast, x, y), Alpha(*plain, x, y))
                        << "case " << n << (sliced ? " sliced" : "") << " at " << x << "," << y << " x0 "
                        << x0;
        }
    }
}

}  // namespace
}  // namespace vl
