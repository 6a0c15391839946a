// Links between matched pieces and the clumps they form.
#include <gtest/gtest.h>

#include "AssemblyFixtures.h"
#include "model/TAdjacentList.h"
#include "model/TPiece.h"

namespace vl {
namespace {

using test::MatchingCanvas;

// Three pieces of 50 x 40 side by side, 100 pixels apart, none linked.
class Clumps : public ::testing::Test {
protected:
    Clumps()
        : a(canvas.Place(50, 40, {0, 0}, {0, 0})),
          b(canvas.Place(50, 40, {0, 0}, {100, 0})),
          c(canvas.Place(50, 40, {0, 0}, {200, 0})) {}

    // Declared before the pieces because members are initialised in declaration order, and the
    // constructor places all three through it. The pointers below only borrow; the canvas's list
    // holds the pieces.
    MatchingCanvas canvas;
    TPiece* a;
    TPiece* b;
    TPiece* c;
};

TEST_F(Clumps, LinksAreStoredOnBothSidesWithTheOffsetNegated) {
    a->AddEdge(*b, {7, -3}, 42.5);
    ASSERT_EQ(a->Neighbours().Count(), 1);
    ASSERT_EQ(b->Neighbours().Count(), 1);
    EXPECT_EQ(a->Neighbours().At(0).piece, b);
    EXPECT_EQ(a->Neighbours().At(0).offset, (IntPoint{7, -3}));
    EXPECT_EQ(b->Neighbours().At(0).piece, a);
    EXPECT_EQ(b->Neighbours().At(0).offset, (IntPoint{-7, 3}));
    EXPECT_EQ(b->Neighbours().At(0).confidence, 42.5);

    // The entry's own piece is null, yet c's link names a: the linked piece comes from the first
    // argument. On a's side the link follows the one to b, hence index 1.
    c->Connect(*a, TAdjacentEntry{nullptr, {1, 2}, 30.0});
    EXPECT_EQ(c->Neighbours().At(0).piece, a);
    EXPECT_EQ(a->Neighbours().At(1).offset, (IntPoint{-1, -2}));

    // RemoveEdge drops every entry for the piece from one side only, keeping
    // the order of the rest.
    a->AddEdge(*b, {0, 0}, 25.0);
    // By now a holds links to b, c and b again, so one call drops two entries, while b still has
    // both of its own.
    a->RemoveEdge(*b);
    ASSERT_EQ(a->Neighbours().Count(), 1);
    EXPECT_EQ(a->Neighbours().At(0).piece, c);
    EXPECT_EQ(b->Neighbours().Count(), 2);
}

TEST_F(Clumps, ACycleIsWalkedOnce) {
    a->AddEdge(*b, {}, 30);
    b->AddEdge(*c, {}, 30);
    c->AddEdge(*a, {}, 30);
    EXPECT_EQ(a->ClumpSize(0), 3);
    EXPECT_TRUE(a->IsConnectedTo(*c, 0));
    // The ring leads back to a, but a piece does not count as connected to itself.
    EXPECT_FALSE(a->IsConnectedTo(*a, 0));

    // A piece reached twice round the ring would move twice, b ending at 110, 14 instead of 105,
    // 7.
    a->MoveClump({5, 7}, 0);
    EXPECT_EQ(a->GetBounds().TopLeft(), (IntPoint{5, 7}));
    EXPECT_EQ(b->GetBounds().TopLeft(), (IntPoint{105, 7}));
    EXPECT_EQ(c->GetBounds().TopLeft(), (IntPoint{205, 7}));
    // From a's left edge at 5 to c's right edge at 205 + 50, and from 7 to 7 + 40; asking b gives
    // the whole clump.
    EXPECT_EQ(b->ClumpBounds(0), (IntRect{5, 7, 255, 47}));
}

TEST_F(Clumps, AnUnlinkedPieceIsAClumpOfItsOwn) {
    a->AddEdge(*b, {}, 30);
    EXPECT_EQ(c->ClumpSize(0), 1);
    EXPECT_FALSE(c->IsConnectedTo(*a, 0));
    EXPECT_FALSE(a->IsConnectedTo(*c, 0));
    EXPECT_EQ(c->ClumpBounds(0), (IntRect{200, 0, 250, 40}));
    c->MoveClump({-10, 0}, 0);
    EXPECT_EQ(c->GetBounds().left, 190);
    EXPECT_EQ(a->GetBounds().left, 0);
    EXPECT_EQ(b->GetBounds().left, 100);
}

TEST_F(Clumps, RemovingTheMiddlePieceSplitsTheClump) {
    a->AddEdge(*b, {}, 30);
    b->AddEdge(*c, {}, 30);
    ASSERT_TRUE(a->IsConnectedTo(*c, 0));
    // Holding the returned pointer keeps the piece alive for the last check, that its own links
    // are gone too.
    const HostPtr<TPiece> removed = canvas.RemovePiece(*b);
    EXPECT_FALSE(a->IsConnectedTo(*c, 0));
    EXPECT_EQ(a->ClumpSize(0), 1);
    EXPECT_EQ(c->ClumpSize(0), 1);
    EXPECT_EQ(removed->Neighbours().Count(), 0);
}

}  // namespace
}  // namespace vl
