// The matcher of the dialog's canvases: where a piece lies relative to
// another by content, on their source rasters and to a fraction of a pixel
// wherever and at whatever zoom they lie; the shift of one piece onto
// another from where they lie; and the contract of the matcher seam (the
// confidence's scale, acceptance strictly above the thresholds and only of
// checked proposals, what is kept of a piece dropped with it).
#include <gtest/gtest.h>

#include <cstdio>

#include "AssemblyFixtures.h"
#include "PlacementFixtures.h"
#include "assembly/PlacementMatcher.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

using test::MatchingCanvas;
using test::TraceLines;

// Sub-pixel placements of the scene's views agree with their origins this
// closely (the views are interpolated, which blurs them by the fraction).
constexpr double kSubPixel = 0.1;

// Where the mapping puts the piece's source origin, and how far from a pure
// shift it is at the corners of a 200-pixel square.
DoublePoint OriginOf(const MatchProposal& proposal) {
    return proposal.mapping.Map({0, 0});
}

TEST(PlacementMatcher, ProposesWherePieceLiesRelativeToTheReferenceWhereverAndHoweverLarge) {
    // The piece shows the scene from origin: its source origin belongs at
    // origin in the reference's source frame, wherever the two lie on the
    // canvas and at any zoom.
    static const struct {
        int32_t width, height;
        DoublePoint origin;
        double zoom;
    } kCases[] = {
        {160, 120, {37, -12}, 1.0},      {160, 120, {-70.25, 20.5}, 1.0}, {120, 120, {0.4, 64.7}, 0.5},
        {120, 160, {-15, -66.3}, 0.375}, {200, 100, {5.6, 3.2}, 0.875},
    };
    HostPtr<TPiece> reference = MatchingCanvas::ScenePiece(160, 120, {0, 0});
    reference->MoveTo({300, 200});
    const PlacementMatcher matcher;
    for (const auto& c : kCases) {
        HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(c.width, c.height, c.origin);
        piece->MoveTo({-40, 500});
        piece->Scale(c.zoom, true);
        const MatchProposal proposal = matcher.Propose(*reference, *piece, PlaneModel::kSimilarity);
        EXPECT_TRUE(matcher.AcceptsNeighbour(proposal)) << c.origin.x << "," << c.origin.y;
        EXPECT_LT((OriginOf(proposal) - c.origin).Length(), kSubPixel) << c.origin.x << "," << c.origin.y;
        EXPECT_NEAR(proposal.similarity.Scale(), 1.0, 1e-3) << c.origin.x << "," << c.origin.y;
        EXPECT_NEAR(proposal.similarity.Angle(), 0.0, 1e-3) << c.origin.x << "," << c.origin.y;
    }
}

TEST(PlacementMatcher, KeepsTheMapOfEveryAcceptedPairUntilAPieceIsForgotten) {
    HostPtr<TPiece> reference = MatchingCanvas::ScenePiece(160, 120, {0, 0});
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(160, 120, {37, -12});
    HostPtr<TPiece> elsewhere = MatchingCanvas::ScenePiece(160, 120, {600, 400});
    const PlacementMatcher matcher;
    EXPECT_FALSE(matcher.Accepted(*reference, *piece));
    ASSERT_TRUE(matcher.AcceptsNeighbour(matcher.Propose(*reference, *piece, PlaneModel::kSimilarity)));
    EXPECT_FALSE(matcher.AcceptsNeighbour(matcher.Propose(*reference, *elsewhere, PlaneModel::kSimilarity)));
    EXPECT_FALSE(matcher.Accepted(*reference, *elsewhere)) << "a refused proposal is kept";

    // Either way round, at full size.
    const std::optional<AcceptedMatch> ahead = matcher.Accepted(*reference, *piece);
    const std::optional<AcceptedMatch> back = matcher.Accepted(*piece, *reference);
    ASSERT_TRUE(ahead && back);
    EXPECT_TRUE(ahead->atFullSize && back->atFullSize);
    EXPECT_LT((ahead->mapping.Map({0, 0}) - DoublePoint{37, -12}).Length(), kSubPixel);
    EXPECT_LT((back->mapping.Map({37, -12})).Length(), kSubPixel);
    EXPECT_GT(ahead->confidence, PlacementMatcher::kNeighbourConfidenceMin);

    matcher.Forget(*piece);
    EXPECT_FALSE(matcher.Accepted(*reference, *piece));
}

TEST(PlacementMatcher, TracesTheOffsetAndConfidence) {
    HostPtr<TPiece> reference = MatchingCanvas::ScenePiece(128, 128, {0, 0});
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(128, 128, {20, -9});
    TraceLines trace;
    const MatchProposal proposal = PlacementMatcher().Propose(*reference, *piece, PlaneModel::kSimilarity);
    ASSERT_EQ(trace.lines.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Offset: 20 -9, conf: %4.3f%%\n", proposal.confidence);
    EXPECT_EQ(trace.lines[0], expected);
}

TEST(PlacementMatcher, AcceptsCheckedProposalsStrictlyAboveItsOwnThresholds) {
    const PlacementMatcher usual;
    const PlacementMatcher strict(60.0, 40.0);
    static const struct {
        double confidence;
        bool verified;
        bool usualNeighbour, usualShift, strictNeighbour, strictShift;
    } kCases[] = {
        {0.0, true, false, false, false, false},    {15.0, true, false, false, false, false},
        {15.5, true, false, true, false, false},    {20.0, true, false, true, false, false},
        {20.5, true, true, true, false, false},     {40.0, true, true, true, false, false},
        {60.0, true, true, true, false, true},      {100.0, true, true, true, true, true},
        {100.0, false, false, false, false, false},
    };
    for (const auto& c : kCases) {
        MatchProposal proposal;
        proposal.confidence = c.confidence;
        proposal.verified = c.verified;
        EXPECT_EQ(usual.AcceptsNeighbour(proposal), c.usualNeighbour) << c.confidence << " " << c.verified;
        EXPECT_EQ(usual.AcceptsShift(proposal), c.usualShift) << c.confidence << " " << c.verified;
        EXPECT_EQ(strict.AcceptsNeighbour(proposal), c.strictNeighbour) << c.confidence << " " << c.verified;
        EXPECT_EQ(strict.AcceptsShift(proposal), c.strictShift) << c.confidence << " " << c.verified;
    }
}

TEST(PlacementMatcher, ConfidencesLieOnThePercentScale) {
    // The same content, shifted content, a turned view and a flat picture.
    const PlacementMatcher matcher;
    HostPtr<TPiece> reference = MatchingCanvas::ScenePiece(128, 112, {0, 0});
    for (const DoublePoint origin : {DoublePoint{0, 0}, DoublePoint{20, -10}}) {
        HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(128, 112, origin);
        const double confidence = matcher.Propose(*reference, *piece, PlaneModel::kSimilarity).confidence;
        EXPECT_GT(confidence, PlacementMatcher::kNeighbourConfidenceMin) << origin.x;
        EXPECT_LE(confidence, 100.0) << origin.x;
    }
    test::GroundTruthPair turned = test::ScenePair({25, 1.2, 0.5, 30});
    HostPtr<TPiece> first(new TPiece(std::move(turned.first), "first"));
    HostPtr<TPiece> second(new TPiece(std::move(turned.second), "second"));
    const MatchProposal byFeatures = matcher.Propose(*first, *second, PlaneModel::kSimilarity);
    EXPECT_EQ(byFeatures.stage, PlacementStage::kFeatures);
    EXPECT_GT(byFeatures.confidence, PlacementMatcher::kNeighbourConfidenceMin);
    EXPECT_LE(byFeatures.confidence, 100.0);

    HostPtr<TPiece> flat(new TPiece(test::FlatPicture(128, 112, 0xFF808080u), "flat"));
    const MatchProposal none = matcher.Propose(*reference, *flat, PlaneModel::kSimilarity);
    EXPECT_GE(none.confidence, 0.0);
    EXPECT_FALSE(none.verified);
    EXPECT_FALSE(matcher.AcceptsNeighbour(none));
}

TEST(PlacementMatcher, ShiftsAPieceOntoTheOneItOverlapsFromWhereItLies) {
    const PlacementMatcher matcher;
    HostPtr<TPiece> a = MatchingCanvas::ScenePiece(160, 120, {0, 0});
    HostPtr<TPiece> b = MatchingCanvas::ScenePiece(160, 120, {0, 0});
    b->MoveTo({300, 0});
    EXPECT_FALSE(matcher.ProposeShift(*a, *b).has_value());
    // In register but for (4.4, -3.3) canvas pixels at zoom 1/2: the shift
    // is measured in a's source, at twice that.
    HostPtr<TPiece> c = MatchingCanvas::ScenePiece(160, 120, {60, 30});
    a->Scale(0.5, true);
    c->Scale(0.5, true);
    c->SetCorners(a->GetCorners().Offset(DoublePoint{30 + 4.4, 15 - 3.3}));
    const std::optional<MatchProposal> shift = matcher.ProposeShift(*a, *c);
    ASSERT_TRUE(shift.has_value());
    EXPECT_TRUE(matcher.AcceptsShift(*shift));
    EXPECT_LT((OriginOf(*shift) - DoublePoint{60, 30}).Length(), kSubPixel)
        << OriginOf(*shift).x << "," << OriginOf(*shift).y;
}

TEST(PlacementMatcher, KeepsAPiecesFeaturesUntilItIsForgotten) {
    // A turned pair: only the features place it.
    test::GroundTruthPair turned = test::ScenePair({25, 1.2, 0.5, 30});
    HostPtr<TPiece> first(new TPiece(std::move(turned.first), "first"));
    HostPtr<TPiece> second(new TPiece(std::move(turned.second), "second"));
    const PlacementMatcher matcher;
    ASSERT_TRUE(matcher.AcceptsNeighbour(matcher.Propose(*first, *second, PlaneModel::kSimilarity)));
    EXPECT_EQ(matcher.Features().Detections(), 2);
    EXPECT_TRUE(matcher.AcceptsNeighbour(matcher.Propose(*first, *second, PlaneModel::kHomography)));
    EXPECT_EQ(matcher.Features().Detections(), 2);
    matcher.Forget(*first);
    EXPECT_EQ(matcher.Features().Count(), 1);
    EXPECT_TRUE(matcher.AcceptsNeighbour(matcher.Propose(*first, *second, PlaneModel::kSimilarity)));
    EXPECT_EQ(matcher.Features().Detections(), 3);
}

}  // namespace
}  // namespace vl
