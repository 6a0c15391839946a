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
using test::Distorted;
using test::TexturedMono;
using test::TurnedCamera;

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
// must move the corners of its bounds onto g's image of them, to a tenth of
// a pixel: from a few pixels of shift and perspective on pieces that meet the
// neighbour in part (refined at full resolution only, or from level 1) to a
// large turn, scale and perspective (refined from level 2).
TEST(PerspectiveFlow, RecoversAKnownHomography) {
    static const struct {
        const char* what;
        IntRect pieceBounds;
        double degrees, scale;
        DoublePoint shift[4];  // where g moves each corner after the turn and scale
    } kCases[] = {
        {"shift", {60, 20, 260, 180}, 0, 1, {{2.5, -1.5}, {2.5, -1.5}, {2.5, -1.5}, {2.5, -1.5}}},
        {"perspective", {60, 20, 260, 180}, 0, 1, {{-2, 1}, {3, -2}, {1.5, 2.5}, {-1, -2}}},
        {"full resolution", {100, 40, 220, 150}, 0, 1, {{1, 2}, {-2, 1}, {2, -1}, {0.5, 0.5}}},
        {"mild", {0, 0, 400, 300}, 1, 1.01, {{3, -2.5}, {4, -1}, {3.5, -0.5}, {2.5, -2}}},
        {"moderate", {0, 0, 400, 300}, 3, 0.97, {{-8, 6}, {-2, 1}, {-1, 7}, {-7, 2}}},
        {"large", {0, 0, 400, 300}, 6, 0.94, {{4, -3}, {19, -15}, {21, -1}, {6, -16}}},
    };
    const IntRect neighbourBounds{0, 0, 400, 300};
    const HostPtr<TMonoRaster> neighbour = TexturedMono(neighbourBounds);
    const HostPtr<TMonoRaster> neighbourMask = FullMask(neighbourBounds);
    for (const auto& c : kCases) {
        const DoubleQuad target = Distorted(c.pieceBounds, c.degrees, c.scale, c.shift);
        TFullQuadMap g(c.pieceBounds, target);
        const HostPtr<TMonoRaster> piece =
            TexturedMono(c.pieceBounds, [&](DoublePoint p) { return g.MapPointFromSource(p); });
        const HostPtr<TMonoRaster> pieceMask = FullMask(c.pieceBounds);

        TPPFlow flow(*piece, *neighbour, pieceMask.get(), neighbourMask.get(), false);
        flow.Run();
        ASSERT_GE(flow.Match(), 0) << c.what;
        EXPECT_LT(CornerError(flow.Quad(), target), 0.1) << c.what;
        EXPECT_TRUE(flow.Improves()) << c.what;
    }
}

// Views of a camera turned by half its field of view, at several focal
// lengths: the neighbour's picture lies at the canvas origin, the piece's
// flat where its overlap's middle belongs. The flow must find where the turn
// puts the piece: to a tenth of a pixel where it meets the neighbour (at the
// corners of the overlap), and to a few tenths at the piece's own corners,
// which lie up to two piece widths beyond the overlap.
TEST(PerspectiveFlow, RecoversTheTurnOfACamera) {
    constexpr double kOverlapTolerance = 0.1, kFarCornerTolerance = 0.4;
    const IntRect frame{0, 0, 320, 240};
    for (const double fieldOfView : {30.0, 50.0, 75.0}) {
        const double halfAngle = fieldOfView / 2 * std::numbers::pi / 180;
        const double focal = frame.Width() / 2.0 / std::tan(halfAngle);
        const TurnedCamera neighbourCamera{focal, 0, frame}, pieceCamera{focal, halfAngle, frame};
        const DoublePoint overlapMiddle(frame.Width() / 4.0, frame.Height() / 2.0);
        const IntPoint flat =
            (pieceCamera.InPictureOf(neighbourCamera, overlapMiddle) - overlapMiddle).Rounded();
        const IntRect pieceBounds = frame.Offset(flat);
        DoubleQuad target;
        for (int k = 0; k < 4; ++k)
            target[k] = pieceCamera.InPictureOf(neighbourCamera, DoublePoint(frame.Corner(k)));
        const HostPtr<TMonoRaster> neighbour =
            TexturedMono(frame, [&](DoublePoint p) { return neighbourCamera.OnCylinder(p); });
        const HostPtr<TMonoRaster> piece = TexturedMono(
            pieceBounds, [&](DoublePoint p) { return pieceCamera.OnCylinder(p - DoublePoint(flat)); });

        TPPFlow flow(*piece, *neighbour, nullptr, nullptr, false);
        flow.Run();
        ASSERT_GE(flow.Match(), 0) << fieldOfView;
        EXPECT_TRUE(flow.Improves()) << fieldOfView;
        EXPECT_LT(CornerError(flow.Quad(), target), kFarCornerTolerance) << fieldOfView;
        // The piece's points that belong at the overlap's corners, where the
        // result puts them.
        TFullQuadMap truth(pieceBounds, target), result(pieceBounds, flow.Quad());
        const DoubleQuad overlap = DoubleQuad::FromRect(flow.Overlap());
        DoubleQuad placed;
        for (int k = 0; k < 4; ++k) placed[k] = result.MapPointFromSource(truth.MapPoint(overlap[k]));
        EXPECT_LT(CornerError(placed, overlap), kOverlapTolerance) << fieldOfView;
    }
}

// A seed (the feature match's homography, say) takes the place of the flat
// start: near the truth, where the flat start is far from it or does not
// even meet the neighbour, the flow refines it to a tenth of a pixel.
TEST(PerspectiveFlow, StartsFromASeed) {
    const IntRect bounds{0, 0, 400, 300};
    const DoublePoint largeShift[4] = {{4, -3}, {19, -15}, {21, -1}, {6, -16}};
    const DoublePoint seedError[4] = {{1.5, -1}, {-1, -1.5}, {-1.5, 1}, {1, 1.5}};
    const HostPtr<TMonoRaster> neighbour = TexturedMono(bounds);
    static const struct {
        const char* what;
        IntPoint flat;  // where the piece's picture lies on the canvas
    } kCases[] = {{"over the neighbour", {0, 0}}, {"away from the neighbour", {600, -450}}};
    for (const auto& c : kCases) {
        const IntRect pieceBounds = bounds.Offset(c.flat);
        const DoubleQuad target = Distorted(bounds, 6, 0.94, largeShift);
        TFullQuadMap g(pieceBounds, target);
        const HostPtr<TMonoRaster> piece =
            TexturedMono(pieceBounds, [&](DoublePoint p) { return g.MapPointFromSource(p); });
        DoubleQuad seed = target;
        for (int k = 0; k < 4; ++k) seed[k] += seedError[k];

        TPPFlow flow(*piece, *neighbour, nullptr, nullptr, false, seed);
        EXPECT_EQ(flow.StartQuad(), seed) << c.what;
        flow.Run();
        ASSERT_GE(flow.Match(), 0) << c.what;
        EXPECT_LT(CornerError(flow.Quad(), target), 0.1) << c.what;
        EXPECT_TRUE(flow.Improves()) << c.what;
        EXPECT_GT(flow.ResultScore(), flow.StartScore()) << c.what;
    }
}

// Where the flow cannot help, it says so: the caller then keeps the start.
// The pictures may share no texture, or the seed may be turned a quarter
// from the truth; either way the result scores no better than the start (a
// failed run leaves the start as its quad).
TEST(PerspectiveFlow, AResultThatDoesNotHelpIsNoImprovement) {
    const IntRect bounds{0, 0, 300, 200};
    const HostPtr<TMonoRaster> neighbour = TexturedMono(bounds);
    const HostPtr<TMonoRaster> same = TexturedMono(bounds);
    const HostPtr<TMonoRaster> unrelated =
        TexturedMono(bounds, [](DoublePoint p) { return DoublePoint(p.y * 1.3 + 517, 411 - p.x * 0.7); });
    const DoubleQuad quarterTurned =
        DoubleQuad::FromRect(bounds).RotatedAboutCentroid(std::numbers::pi / 2).Offset({30, 15});
    static const struct {
        const char* what;
        bool shareTexture;
        bool seeded;
    } kCases[] = {{"no common texture", false, false}, {"a seed turned a quarter", true, true}};
    for (const auto& c : kCases) {
        const TMonoRaster& piece = c.shareTexture ? *same : *unrelated;
        TPPFlow flow = c.seeded ? TPPFlow(piece, *neighbour, nullptr, nullptr, false, quarterTurned)
                                : TPPFlow(piece, *neighbour, nullptr, nullptr, false);
        flow.Run();
        EXPECT_FALSE(flow.Improves()) << c.what;
        EXPECT_FALSE(flow.ResultScore() > flow.StartScore()) << c.what;
        if (flow.Match() < 0) {
            EXPECT_EQ(flow.Quad(), flow.StartQuad()) << c.what;
        }
    }
}

// A turned piece's picture is transparent (and black) in the corners of its
// bounds. The coarser levels smooth that black into the pixels along the
// coverage's edge, which move with the picture: the flow must leave them out.
// The overlap is refined from level 1.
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

// Flat and seeded (the seed's placement is warped), refusing each request
// of the construction in turn and then each of the run.
TEST(PerspectiveFlow, AnAllocationFailureFailsTheRunAndLeaksNothing) {
    const IntRect bounds{0, 0, 150, 150};
    const HostPtr<TMonoRaster> a = TexturedMono(bounds, [](DoublePoint p) { return p + DoublePoint(1, 1); });
    const HostPtr<TMonoRaster> b = TexturedMono(bounds);
    const HostPtr<TMonoRaster> mask = FullMask(bounds);
    const DoubleQuad seed = DoubleQuad::FromRect(bounds).Offset({0.5, 0.5});
    const auto make = [&](bool seeded) {
        return seeded ? TPPFlow(*a, *b, mask.get(), mask.get(), false, seed)
                      : TPPFlow(*a, *b, nullptr, nullptr, false);
    };
    auto& memory = test::TestMemory::Instance();
    for (bool seeded : {false, true}) {
        std::uint64_t made = 0, ran = 0;
        {
            const std::uint64_t start = memory.Requests();
            TPPFlow flow = make(seeded);
            made = memory.Requests() - start;
            flow.Run();
            ran = memory.Requests() - start - made;
            ASSERT_GE(flow.Match(), 0) << seeded;
        }
        for (std::uint64_t nth = 1; nth <= made; ++nth) {
            const test::LeakCheck leaks;
            EXPECT_EQ(test::CodeWithRefusal(nth, [&] { TPPFlow flow = make(seeded); }), kOutOfMemory)
                << "seeded " << seeded << ", failing request " << nth << " of " << made;
        }
        for (std::uint64_t nth = 1; nth <= ran; ++nth) {
            const test::LeakCheck leaks;
            TPPFlow flow = make(seeded);
            test::CodeWithRefusal(nth, [&] { flow.Run(); });
            EXPECT_LT(flow.Match(), 0) << "seeded " << seeded << ", failing request " << nth << " of " << ran;
        }
    }
}

}  // namespace
}  // namespace vl
