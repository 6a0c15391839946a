// Placing, transforming and linking one piece.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ModelFixtures.h"
#include "base/TException.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

using test::MakePiece;
using test::Quad;

constexpr double kPi = std::numbers::pi;

// Every other test starts from a fresh piece like this one: corners on the source rectangle, scale
// 1, rotation 0. A name passed as null must come back as null, not as an empty string.
TEST(TPiece, NewPieceLiesOnItsSourceRectangle) {
    auto piece = MakePiece(200, 100, "a.jpg");
    EXPECT_EQ(piece->GetCorners(), Quad(0, 0, 200, 0, 200, 100, 0, 100));
    EXPECT_FALSE(piece->IsTransformed());
    EXPECT_FALSE(piece->IsWarped());
    EXPECT_EQ(piece->GetBounds(), (IntRect{0, 0, 200, 100}));
    EXPECT_EQ(piece->GetFlatRect(), (IntRect{0, 0, 200, 100}));
    EXPECT_STREQ(piece->GetName(), "a.jpg");
    EXPECT_EQ(piece->GetScale(), 1.0);
    EXPECT_EQ(piece->GetRotation(), 0.0);
    HostPtr<TPiece> unnamed(new TPiece(test::MakeRaster({0, 0, 4, 4}), nullptr));
    EXPECT_EQ(unnamed->GetName(), nullptr);
}

// Angles are radians. The snap to zero looks at the accumulated angle, so a piece turned there and
// almost back counts as untransformed again.
TEST(TPiece, RotationIsKeptWithinATurnAndSnapsBackNearZero) {
    auto piece = MakePiece(40, 20);
    piece->Rotate(0);
    EXPECT_EQ(piece->GetRotation(), 0.0);
    EXPECT_FALSE(piece->IsTransformed());

    piece->Rotate(7.0);
    // 7.0 is more than one turn of about 6.283, so about 0.717 remains.
    EXPECT_DOUBLE_EQ(piece->GetRotation(), 7.0 - 2 * kPi);
    EXPECT_TRUE(piece->IsTransformed());

    auto small = MakePiece(40, 20);
    small->Rotate(0.0005);
    EXPECT_EQ(small->GetRotation(), 0.0);
    EXPECT_EQ(small->GetCorners(), Quad(0, 0, 40, 0, 40, 20, 0, 20));

    auto twoSteps = MakePiece(40, 20);
    twoSteps->MoveTo({100, 50});
    twoSteps->Rotate(0.01);
    EXPECT_NE(twoSteps->GetRotation(), 0.0);
    // The sum left is 0.01 - 0.0099 = 0.0001, which snaps to 0. The bounds must then be the plain
    // 40 x 20 rectangle at the place the piece was moved to, without any trace of the two turns.
    twoSteps->Rotate(-0.0099);
    EXPECT_EQ(twoSteps->GetRotation(), 0.0);
    EXPECT_FALSE(twoSteps->IsTransformed());
    EXPECT_EQ(twoSteps->GetBounds(), (IntRect{100, 50, 140, 70}));
}

TEST(TPiece, RotatingAboutTheCentroidKeepsTheCentre) {
    auto piece = MakePiece(60, 20);
    piece->MoveTo({100, 100});
    piece->Rotate(kPi / 2);
    // MoveTo puts the top left corner at (100, 100), so the centre is at (100 + 30, 100 + 10) and
    // the turn must leave it there.
    const DoublePoint c = piece->GetCenter();
    EXPECT_NEAR(c.x, 130, 1e-9);
    EXPECT_NEAR(c.y, 110, 1e-9);
    // A quarter turn of a 60 × 20 piece lies 20 wide and 60 high.
    const IntRect b = piece->GetBounds();
    EXPECT_NEAR(b.Width(), 20, 4);
    EXPECT_NEAR(b.Height(), 60, 4);
    // A rotated rectangle is still a rectangle: checking the corners again must not report a warp.
    piece->UpdateWarped();
    EXPECT_FALSE(piece->IsWarped());
}

TEST(TPiece, RebuildCornersOfARotatedPieceStaysInPlace) {
    auto piece = MakePiece(60, 20);
    piece->MoveTo({100, 100});
    piece->Rotate(0.5);
    const DoublePoint before = piece->GetCenter();
    piece->RebuildCorners();
    const DoublePoint after = piece->GetCenter();
    // Rebuilding may shift the centre by up to a pixel, but the angle must survive exactly and the
    // piece must not turn into a warped one.
    EXPECT_NEAR(after.x, before.x, 1.0);
    EXPECT_NEAR(after.y, before.y, 1.0);
    EXPECT_DOUBLE_EQ(piece->GetRotation(), 0.5);
    EXPECT_FALSE(piece->IsWarped());
}

TEST(TPiece, ScalingAboutTheOrigin) {
    static const struct {
        bool updateScale;
        double scaleAfter;
    } kCases[] = {{true, 2.0}, {false, 1.0}};
    for (const auto& c : kCases) {
        auto piece = MakePiece(10, 10);
        piece->MoveTo({10, 10});
        // The flag decides only whether the factor is recorded in GetScale; the corners double
        // either way. As the canvas origin is the fixed point, the corner at (10, 10) moves to
        // (20, 20).
        piece->Scale(2.0, c.updateScale);
        EXPECT_EQ(piece->GetCorners(), Quad(20, 20, 40, 20, 40, 40, 20, 40)) << c.updateScale;
        EXPECT_EQ(piece->GetScale(), c.scaleAfter) << c.updateScale;
        // Only containment is asked for, so the bounds may be larger than the box of the corners.
        EXPECT_TRUE(piece->GetBounds().Contains(IntRect{20, 20, 40, 40})) << c.updateScale;
    }
}

TEST(TPiece, MovingMovesCornersAndWorkingRaster) {
    auto piece = MakePiece(30, 20);
    piece->MoveBy({5, -3});
    EXPECT_EQ(piece->GetCorners(), Quad(5, -3, 35, -3, 35, 17, 5, 17));
    EXPECT_EQ(piece->WorkingRaster()->GetBounds(), (IntRect{5, -3, 35, 17}));
    piece->MoveTo({-10, 40});
    EXPECT_EQ(piece->GetCorners()[0], (DoublePoint{-10, 40}));
    EXPECT_EQ(piece->GetBounds(), (IntRect{-10, 40, 20, 60}));
    piece->Translate({0.6, -0.4});
    // The corners keep the fraction, (-10 + 0.6, 40 - 0.4), while the bounds go to the nearest
    // whole pixel, (-9, 40).
    EXPECT_EQ(piece->GetCorners()[0], (DoublePoint{-9.4, 39.6}));
    EXPECT_EQ(piece->GetBounds().TopLeft(), (IntPoint{-9, 40}));
}

TEST(TPiece, WarpedWhenTheCornersAreNoRotatedRectangle) {
    // The source is 100 x 50. In the trapezoid the right edge leans from x = 100 to 110; the
    // enlarged rectangle grows 1.5 times both ways and keeps its right angles, so it is no warp.
    static const struct {
        const char* what;
        DoubleQuad corners;
        bool warped;
    } kCases[] = {
        {"trapezoid", Quad(0, 0, 100, 0, 110, 50, 0, 50), true},
        {"moved rectangle", Quad(10, 10, 110, 10, 110, 60, 10, 60), false},
        {"enlarged rectangle", Quad(0, 0, 150, 0, 150, 75, 0, 75), false},
    };
    for (const auto& c : kCases) {
        auto piece = MakePiece(100, 50);
        piece->SetCorners(c.corners);
        EXPECT_EQ(piece->IsWarped(), c.warped) << c.what;
        EXPECT_EQ(piece->GetCorners(), c.corners) << c.what;
    }
}

TEST(TPiece, UnmappableCornersAreRefusedAndThePieceRestored) {
    // The source is 20 x 10, so a factor of 6.5 gives a quad 130 wide, from x = 40 to 170, and
    // still 10 high. The rows at 6.5 and 7 hold the width limit between them.
    const auto wide = [](double factor) {
        const double w = 20 * factor;
        return Quad(40, 30, 40 + w, 30, 40 + w, 40, 40, 40);
    };
    const double nan = std::nan("");
    const struct {
        const char* what;
        DoubleQuad corners;
        bool refused;
    } kCases[] = {
        {"6.5 times as wide", wide(6.5), false},
        {"7 times as wide", wide(7.0), true},
        {"20 times as wide", wide(20.0), true},
        {"all corners zero", DoubleQuad{}, true},
        {"three corners on a line", Quad(40, 30, 60, 30, 80, 30, 40, 40), true},
        {"a corner not a number", Quad(40, 30, nan, 30, 60, 40, 40, 40), true},
        {"a corner beyond any canvas", Quad(40, 30, 1e300, 30, 60, 40, 40, 40), true},
    };
    for (const auto& c : kCases) {
        auto piece = MakePiece(20, 10);
        // Scale, place and rotation all differ from a new piece's, so that the checks below can
        // tell which of them a refusal keeps.
        piece->Scale(0.5, true);
        piece->MoveTo({40, 30});
        piece->SetRotation(0.25);
        bool thrown = false;
        try {
            piece->SetCorners(c.corners);
        } catch (const TImageMappingException&) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.refused) << c.what;
        if (c.refused) {
            // A refusal does not bring back the state just before the call: the rotation of 0.25
            // is dropped, while scale and place stay. The 20 x 10 source at scale 0.5 gives the
            // diagonal (10, 5).
            EXPECT_EQ(piece->GetRotation(), 0.0) << c.what;
            EXPECT_EQ(piece->GetScale(), 0.5) << c.what;
            EXPECT_EQ(piece->GetBounds().TopLeft(), (IntPoint{40, 30})) << c.what;
            const DoubleQuad& q = piece->GetCorners();
            EXPECT_EQ(q[2] - q[0], (DoublePoint{10, 5})) << c.what;
        } else {
            EXPECT_EQ(piece->GetCorners(), c.corners) << c.what;
        }
    }
}

TEST(TPiece, AMapRunningAwayNearItsVanishingLineIsRefused) {
    // The corners span a box three times the source, but the source grown by
    // a pixel for bilinear sampling reaches the map's vanishing line: the warp
    // would fill some 5600 x 4000 pixels.
    auto piece = MakePiece(8, 6);
    piece->MoveTo({3, 1});
    // The box of these corners is about 24.2 x 16.5 for a source of 8 x 6, so a limit on the
    // corners' extent alone, as wide as the one above, would let them pass.
    EXPECT_THROW(piece->SetCorners(Quad(11.13, 28.0, 25.30, 35.68, 2.81, 22.35, 27.01, 38.84)),
                 TImageMappingException);
    EXPECT_EQ(piece->GetBounds(), (IntRect{3, 1, 11, 7}));
}

TEST(TPiece, ARefusedAllocationWhileRebuildingKeepsTheLastRendering) {
    int refused = 0;
    // Each round takes a fresh piece and refuses one later allocation of SetCorners. The loop ends
    // with the first round that has no nth allocation to refuse and so succeeds.
    for (std::uint64_t nth = 1;; ++nth) {
        auto piece = MakePiece(40, 20);
        const long code =
            test::CodeWithRefusal(nth, [&] { piece->SetCorners(Quad(0, 0, 40, 4, 40, 24, 0, 20)); });
        ASSERT_NE(piece->WorkingRaster(), nullptr) << "after refusing allocation " << nth;
        if (code == 0) break;
        ++refused;
        EXPECT_EQ(code, kOutOfMemory);
        // The new corners reach down to y = 24, so a height of 20 shows that the old rendering is
        // still in place.
        EXPECT_EQ(piece->GetBounds(), (IntRect{0, 0, 40, 20})) << nth;
        piece->RestoreAlpha(piece->GetBounds());  // the code still fits the raster
    }
    // Without this the test would also pass if no allocation had ever been refused.
    EXPECT_GE(refused, 2);
}

TEST(TPiece, ContainsFollowsTheOutlineOfATransformedPiece) {
    auto piece = MakePiece(100, 100);
    piece->SetCorners(Quad(50, 0, 100, 50, 50, 100, 0, 50));  // a diamond
    // A point is inside the diamond when |x - 50| + |y - 50| is at most 50: (5, 5) gives 90 and is
    // outside although the bounds hold it, (50, 95) gives 45 and is inside.
    static const struct {
        IntPoint p;
        bool inside;
    } kCases[] = {{{50, 50}, true}, {{5, 5}, false}, {{95, 95}, false}, {{50, 95}, true}, {{200, 50}, false}};
    for (const auto& c : kCases) EXPECT_EQ(piece->Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    auto flat = MakePiece(10, 10);
    EXPECT_TRUE(flat->Contains({0, 0}));
    // The right edge is exclusive: a piece 10 wide covers x = 0 to 9.
    EXPECT_FALSE(flat->Contains({10, 5}));
}

TEST(TPiece, AnchorIsAFractionOfTheBounds) {
    auto piece = MakePiece(40, 20);
    piece->MoveTo({100, 100});
    piece->SetAnchor({110, 115});
    // (110 - 100) / 40 = 0.25 and (115 - 100) / 20 = 0.75.
    EXPECT_EQ(piece->GetAnchor(), (DoublePoint{0.25, 0.75}));
}

TEST(TPiece, WarpLinksAndChains) {
    auto a = MakePiece(10, 10, "a"), b = MakePiece(10, 10, "b"), c = MakePiece(10, 10, "c");
    // A link to itself marks a vanishing point, which is not warped; a link to another piece makes
    // a piece warped even with its corners untouched.
    a->SetWarpTo(a.get());
    EXPECT_TRUE(a->IsVanishingPoint());
    EXPECT_FALSE(a->IsWarped());
    b->SetWarpTo(a.get());
    EXPECT_TRUE(b->IsWarped());
    c->SetWarpTo(b.get());

    EXPECT_TRUE(c->ChainContains(a.get()));
    EXPECT_TRUE(c->ChainContains(b.get()));
    // The walk starts at the piece's link, not at the piece: c leads to b, then a, where it ends.
    // So c is not in its own chain, while a, linked to itself, is.
    EXPECT_FALSE(c->ChainContains(c.get()));
    EXPECT_FALSE(c->ChainContains(nullptr));
    EXPECT_TRUE(c->IsInPerspective());
    EXPECT_TRUE(a->IsInPerspective());
    EXPECT_TRUE(a->ChainContains(a.get()));

    auto loose = MakePiece(10, 10, "d");
    // A piece without a link has a chain that consists of the missing link alone.
    EXPECT_TRUE(loose->ChainContains(nullptr));
    EXPECT_FALSE(loose->ChainContains(a.get()));
    EXPECT_FALSE(loose->IsInPerspective());
    a->SetWarpTo(nullptr);  // the chain now ends in a missing link
    EXPECT_TRUE(c->ChainContains(nullptr));
    EXPECT_FALSE(c->IsInPerspective());
}

TEST(TPiece, CircularLinksEndTheWalk) {
    // A broken file can link pieces in a circle without a vanishing point.
    auto a = MakePiece(10, 10, "a"), b = MakePiece(10, 10, "b"), c = MakePiece(10, 10, "c");
    a->SetWarpTo(b.get());
    b->SetWarpTo(c.get());
    c->SetWarpTo(a.get());
    EXPECT_FALSE(a->IsInPerspective());
    EXPECT_TRUE(a->ChainContains(c.get()));
    EXPECT_TRUE(a->ChainContains(a.get()));
    EXPECT_FALSE(a->ChainContains(nullptr));
    auto d = MakePiece(10, 10, "d");
    // Neither d nor a missing link ever turns up in the circle, so the walk has to notice by
    // itself that it has come round; otherwise this call would not return.
    EXPECT_FALSE(a->ChainContains(d.get()));
}

TEST(TPiece, AlphaComesBackFromItsCodeOncePerRender) {
    auto piece = MakePiece(8, 8);
    TColorRaster& working = *piece->WorkingRaster();
    working.FillAlpha(0);
    piece->RestoreAlpha({0, 0, 4, 8});
    // The right edge of the rectangle is exclusive: column 3 is restored, column 4 is not. Byte 3
    // of a pixel is its alpha.
    EXPECT_EQ(working.PixelAddress(3, 0)[3], 255);
    EXPECT_EQ(working.PixelAddress(4, 0)[3], 0);

    working.FillAlpha(0);
    // The partial restore above must not count as the one restore per render, or this call would
    // do nothing and leave (7, 7) at 0.
    piece->RestoreAlphaOnce(kAllRect);
    EXPECT_TRUE(piece->IsAlphaRestored());
    EXPECT_EQ(working.PixelAddress(7, 7)[3], 255);
    // 9 is a marker that neither clearing nor restoring an opaque piece writes, so finding it
    // again proves that the second call left the raster alone.
    working.FillAlpha(9);
    piece->RestoreAlphaOnce(kAllRect);
    EXPECT_EQ(working.PixelAddress(7, 7)[3], 9);
    piece->RestoreAlpha({100, 100, 110, 110});  // misses the piece
    EXPECT_EQ(working.PixelAddress(7, 7)[3], 9);
}

TEST(TPiece, StateRestoresPlacementAndLeavesAMatchingPieceAlone) {
    auto piece = MakePiece(40, 30, "p");
    PieceState state = piece->GetState();
    // This compares addresses, not text: the state points at the piece's own name, so it must not
    // be used after the piece is gone.
    EXPECT_EQ(state.name, piece->GetName());
    EXPECT_EQ(state.warpToName, nullptr);
    const TColorRaster* working = piece->WorkingRaster();
    piece->SetState(state, nullptr);
    EXPECT_EQ(piece->WorkingRaster(), working);  // nothing rebuilt

    state.corners = DoubleQuad::FromRect({300, 200, 340, 230});
    piece->SetState(state, nullptr);
    EXPECT_EQ(piece->GetBounds(), (IntRect{300, 200, 340, 230}));
    EXPECT_EQ(piece->GetCorners(), state.corners);

    auto other = MakePiece(10, 10, "o");
    piece->Rotate(0.3);
    const PieceState rotated = piece->GetState();
    piece->Reset();
    // Reset has taken the rotation away, so it can only come back from the state. The link is
    // passed beside the state, which holds just the name of the linked piece.
    piece->SetState(rotated, other.get());
    EXPECT_EQ(piece->GetCorners(), rotated.corners);
    EXPECT_DOUBLE_EQ(piece->GetRotation(), 0.3);
    EXPECT_EQ(piece->GetWarpTo(), other.get());
    EXPECT_STREQ(piece->GetState().warpToName, "o");
}

}  // namespace
}  // namespace vl
