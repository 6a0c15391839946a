#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "perspective/SmoothTexture.h"
#include "perspective/TPPFlow.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

using test::CornerError;
using test::TexturedMono;

DoubleQuad Quad(DoublePoint a, DoublePoint b, DoublePoint c, DoublePoint d) {
    DoubleQuad q;
    q[0] = a;
    q[1] = b;
    q[2] = c;
    q[3] = d;
    return q;
}

HostPtr<TMonoRaster> FullMask(const IntRect& bounds) {
    HostPtr<TMonoRaster> mask(new TMonoRaster(bounds));
    mask->FillRect(255, kAllRect);
    return mask;
}

TEST(PerspectiveFlow, TopLevelLeavesACoarsestSideOf65To129) {
    static const struct {
        int32_t width, height, level;
    } kCases[] = {
        {100, 200, 0}, {129, 129, 0}, {130, 130, 1}, {300, 300, 2}, {600, 400, 2}, {2000, 150, 1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(TPPFlow::ChooseTopLevel(c.width, c.height), c.level) << c.width << "x" << c.height;

    const HostPtr<TMonoRaster> a = TexturedMono({0, 0, 300, 300}), b = TexturedMono({0, 0, 300, 300});
    const TPPFlow flow(*a, *b, nullptr, nullptr, false);
    EXPECT_TRUE(flow.IsValid());
    EXPECT_EQ(flow.TopLevel(), 2);
}

TEST(PerspectiveFlow, QuadShapeNeedsAnglesBetween10And170Degrees) {
    // A parallelogram with angles t and 180° − t.
    const auto parallelogram = [](double degrees) {
        const double t = degrees * std::numbers::pi / 180, c = 100 * std::cos(t), s = 100 * std::sin(t);
        return Quad({0, 0}, {100, 0}, {100 + c, s}, {c, s});
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    static const struct {
        const char* what;
        DoubleQuad quad;
        bool ok;
    } kCases[] = {
        {"square", Quad({0, 0}, {100, 0}, {100, 100}, {0, 100}), true},
        {"10.5 degrees", parallelogram(10.5), true},
        {"9.5 degrees", parallelogram(9.5), false},
        {"one corner of 166 degrees", Quad({0, 0}, {100, 0}, {56, 56}, {0, 100}), true},
        {"one corner of 173 degrees", Quad({0, 0}, {100, 0}, {53, 53}, {0, 100}), false},
        {"mirrored", Quad({0, 0}, {0, 100}, {100, 100}, {100, 0}), false},
        {"beyond 500000", Quad({0, 0}, {600000, 0}, {600000, 100}, {0, 100}), false},
        {"not a number", Quad({0, 0}, {nan, 0}, {100, 100}, {0, 100}), false},
    };
    for (const auto& c : kCases) EXPECT_EQ(TPPFlow::QuadShapeOK(c.quad), c.ok) << c.what;
}

// The flow works over the bounding box of the pixels both masks cover (above
// 240), in canvas coordinates; without such pixels it is invalid.
TEST(PerspectiveFlow, TheOverlapIsWhereBothMasksAreAbove240) {
    const IntRect bounds{10, 20, 210, 180};
    const HostPtr<TMonoRaster> a = TexturedMono(bounds), b = TexturedMono(bounds);
    TMonoRaster maskA(bounds), maskB(bounds);
    maskA.FillRect(240, kAllRect);
    maskA.FillRect(241, {40, 40, 160, 150});
    maskB.FillRect(255, kAllRect);
    maskB.FillRect(0, {150, 0, 400, 400});
    const TPPFlow flow(*a, *b, &maskA, &maskB, false);
    ASSERT_TRUE(flow.IsValid());
    EXPECT_EQ(flow.Overlap(), (IntRect{40, 40, 150, 150}));

    maskA.FillRect(240, kAllRect);
    const TPPFlow uncovered(*a, *b, &maskA, &maskB, false);
    EXPECT_FALSE(uncovered.IsValid());
    EXPECT_LT(uncovered.Match(), 0);
}

TEST(PerspectiveFlow, NormalizedCorrelationFailsWithoutVariationOrCoverage) {
    const HostPtr<TMonoRaster> picture = TexturedMono({0, 0, 40, 30});
    HostPtr<TMonoRaster> negative = TexturedMono({0, 0, 40, 30});
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) *negative->PixelAddress(x, y) = 255 - *negative->PixelAddress(x, y);
    TMonoRaster constant({0, 0, 40, 30}), covered({0, 0, 40, 30}), uncovered({0, 0, 40, 30});
    constant.FillRect(77, kAllRect);
    covered.FillRect(255, kAllRect);
    uncovered.FillRect(0, kAllRect);

    EXPECT_DOUBLE_EQ(TPPFlow::NormalizedCorrelation(*picture, *picture, covered), 1.0);
    EXPECT_NEAR(TPPFlow::NormalizedCorrelation(*picture, *negative, covered), -1.0, 1e-12);
    EXPECT_EQ(TPPFlow::NormalizedCorrelation(*picture, constant, covered), TPPFlow::kFailed);
    EXPECT_EQ(TPPFlow::NormalizedCorrelation(*picture, *picture, uncovered), TPPFlow::kFailed);
}

// Noise over a patchy coverage, in frames that meet only in part: the
// score is the formula's on the covered pixels of the common rectangle.
TEST(PerspectiveFlow, NormalizedCorrelationCountsTheCoveredPixelsOnly) {
    std::mt19937 random(21);
    TMonoRaster p({0, 0, 70, 20}), q({3, 2, 90, 25}), coverage({0, 0, 67, 18});
    for (TMonoRaster* r : {&p, &q, &coverage})
        for (int32_t y = 0; y < r->Height(); ++y)
            for (int32_t x = 0; x < r->Width(); ++x) *r->PixelAddress(x, y) = static_cast<uint8_t>(random());
    for (int32_t y = 0; y < coverage.Height(); ++y)
        for (int32_t x = 0; x < coverage.Width(); ++x)
            if (x % 7 == 0 || y % 5 == 0) *coverage.PixelAddress(x, y) = 0;
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 67; ++x) {
            if (*coverage.PixelAddress(x, y) == 0) continue;
            const double a = *p.PixelAddress(x + 3, y + 2), b = *q.PixelAddress(x, y);
            n += 1;
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
        }
    const double ma = sa / n, mb = sb / n;
    const double expected =
        (sab / n - ma * mb) / (std::sqrt(sbb / n - mb * mb) * std::sqrt(saa / n - ma * ma));
    EXPECT_EQ(TPPFlow::NormalizedCorrelation(p, q, coverage), expected);
}

// Also where the overlap's odd size loses a column and a row at the coarser
// levels.
TEST(PerspectiveFlow, IdenticalPicturesKeepTheirCorners) {
    for (const IntRect bounds :
         {IntRect{5, 7, 105, 207}, IntRect{-20, 0, 280, 300}, IntRect{3, 1, 304, 242}}) {
        const HostPtr<TMonoRaster> a = TexturedMono(bounds), b = TexturedMono(bounds);
        const HostPtr<TMonoRaster> maskA = FullMask(bounds), maskB = FullMask(bounds);
        TPPFlow flow(*a, *b, maskA.get(), maskB.get(), false);
        flow.Run();
        EXPECT_DOUBLE_EQ(flow.Match(), 1.0);
        EXPECT_LT(CornerError(flow.Quad(), DoubleQuad::FromRect(bounds)), 1e-6);
    }
}

// The piece's picture shows the texture where a projective map g puts each
// of its pixels: warping it by g aligns it with the neighbour, so the flow
// must move the corners of its bounds onto g's image of them.
TEST(PerspectiveFlow, RecoversAKnownHomography) {
    static const struct {
        const char* what;
        IntRect pieceBounds;
        DoublePoint shift[4];  // where g moves each corner
    } kCases[] = {
        {"shift", {60, 20, 260, 180}, {{2.5, -1.5}, {2.5, -1.5}, {2.5, -1.5}, {2.5, -1.5}}},
        {"perspective", {60, 20, 260, 180}, {{-2, 1}, {3, -2}, {1.5, 2.5}, {-1, -2}}},
        {"full resolution", {100, 40, 220, 150}, {{1, 2}, {-2, 1}, {2, -1}, {0.5, 0.5}}},
    };
    const IntRect neighbourBounds{0, 0, 200, 160};
    const HostPtr<TMonoRaster> neighbour = TexturedMono(neighbourBounds);
    const HostPtr<TMonoRaster> neighbourMask = FullMask(neighbourBounds);
    for (const auto& c : kCases) {
        DoubleQuad target = DoubleQuad::FromRect(c.pieceBounds);
        for (int k = 0; k < 4; ++k) target[k] += c.shift[k];
        TFullQuadMap g(c.pieceBounds, target);
        const HostPtr<TMonoRaster> piece =
            TexturedMono(c.pieceBounds, [&](DoublePoint p) { return g.MapPointFromSource(p); });
        const HostPtr<TMonoRaster> pieceMask = FullMask(c.pieceBounds);

        TPPFlow flow(*piece, *neighbour, pieceMask.get(), neighbourMask.get(), false);
        flow.Run();
        ASSERT_GE(flow.Match(), 0) << c.what;
        EXPECT_LT(CornerError(flow.Quad(), target), 1.0) << c.what;
    }
}

// A turned piece's picture is transparent (and black) in the corners of its
// bounds. The coarser levels smooth that black into the pixels along the
// coverage's edge, which move with the picture: the flow must leave them out.
// The overlap is refined at level 1 only.
TEST(PerspectiveFlow, RecoversAHomographyBesideTransparentCorners) {
    const IntRect pieceBounds{40, 30, 360, 270};
    constexpr double kInset = 40;  // how far the covered quad's corners lie along the edges
    DoubleQuad covered = DoubleQuad::FromRect(pieceBounds);
    covered[0].x += kInset;
    covered[1].y += kInset;
    covered[2].x -= kInset;
    covered[3].y -= kInset;
    DoubleQuad target = DoubleQuad::FromRect(pieceBounds);
    const DoublePoint shift[4] = {{-2, 1.5}, {2.5, -1}, {1.5, 2}, {-1, -2.5}};
    const DoublePoint centre = target.Centroid();
    constexpr double kDegrees = 4, kScale = 0.96;
    for (int k = 0; k < 4; ++k)
        target[k] =
            centre + (target[k] - centre).Rotated(kDegrees * std::numbers::pi / 180) * kScale + shift[k];
    TFullQuadMap g(pieceBounds, target);
    HostPtr<TMonoRaster> piece =
        TexturedMono(pieceBounds, [&](DoublePoint p) { return g.MapPointFromSource(p); });
    HostPtr<TMonoRaster> pieceMask(new TMonoRaster(pieceBounds));
    for (int32_t y = 0; y < pieceBounds.Height(); ++y)
        for (int32_t x = 0; x < pieceBounds.Width(); ++x) {
            const DoublePoint p(pieceBounds.left + x, pieceBounds.top + y);
            bool inside = true;
            for (int k = 0; k < 4; ++k) {
                const DoublePoint edge = covered[(k + 1) % 4] - covered[k], to = p - covered[k];
                inside = inside && edge.x * to.y - edge.y * to.x >= 0;
            }
            *pieceMask->PixelAddress(x, y) = inside ? 255 : 0;
            if (!inside) *piece->PixelAddress(x, y) = 0;
        }
    const IntRect neighbourBounds{0, 0, 400, 300};
    const HostPtr<TMonoRaster> neighbour = TexturedMono(neighbourBounds);

    TPPFlow flow(*piece, *neighbour, pieceMask.get(), nullptr, false);
    ASSERT_EQ(flow.TopLevel(), 1);
    flow.Run();
    ASSERT_GE(flow.Match(), 0);
    // Counting those pixels leaves the estimate about a pixel off; without
    // them it is exact but for the rounding of the pictures.
    EXPECT_LT(CornerError(flow.Quad(), target), 0.1);
}

TEST(PerspectiveFlow, FailsOnFlatPicturesEmptyMasksAndSmallOverlaps) {
    const HostPtr<TMonoRaster> textured = TexturedMono({0, 0, 120, 120});
    TMonoRaster flat({0, 0, 120, 120}), otherFlat({0, 0, 120, 120}), transparent({0, 0, 120, 120});
    flat.FillRect(128, kAllRect);
    otherFlat.FillRect(30, kAllRect);
    transparent.FillRect(240, kAllRect);
    const HostPtr<TMonoRaster> sliver = TexturedMono({115, 0, 200, 120});  // 5 pixels wide

    TPPFlow constant(flat, otherFlat, nullptr, nullptr, false);
    constant.Run();
    EXPECT_LT(constant.Match(), 0);

    TPPFlow uncovered(*textured, *textured, &transparent, nullptr, false);
    uncovered.Run();
    EXPECT_LT(uncovered.Match(), 0);

    TPPFlow narrow(*sliver, *textured, nullptr, nullptr, false);
    EXPECT_FALSE(narrow.IsValid());
    EXPECT_LT(narrow.Match(), 0);
    narrow.Run();
    EXPECT_LT(narrow.Match(), 0);
}

TEST(PerspectiveFlow, AnAllocationFailureFailsTheRunAndLeaksNothing) {
    const IntRect bounds{0, 0, 150, 150};
    const HostPtr<TMonoRaster> a = TexturedMono(bounds, [](DoublePoint p) { return p + DoublePoint(1, 1); });
    const HostPtr<TMonoRaster> b = TexturedMono(bounds);
    auto& memory = test::TestMemory::Instance();
    std::uint64_t requests = 0;
    {
        TPPFlow flow(*a, *b, nullptr, nullptr, false);
        const std::uint64_t before = memory.Requests();
        flow.Run();
        requests = memory.Requests() - before;
        ASSERT_GE(flow.Match(), 0);
    }
    for (std::uint64_t nth = 1; nth <= requests; ++nth) {
        const test::LeakCheck leaks;
        TPPFlow flow(*a, *b, nullptr, nullptr, false);
        test::CodeWithRefusal(nth, [&] { flow.Run(); });
        EXPECT_LT(flow.Match(), 0) << "failing request " << nth << " of " << requests;
    }
}

}  // namespace
}  // namespace vl
