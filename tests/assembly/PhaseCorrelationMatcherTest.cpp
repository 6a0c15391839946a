// The phase-correlation matcher: where another picture lies relative to a
// piece by content, the shift of one piece onto another, and the contract of
// the matcher seam (scale of the confidence, acceptance strictly above the
// thresholds).
#include <gtest/gtest.h>

#include "AssemblyFixtures.h"
#include "assembly/PhaseCorrelationMatcher.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

using test::ColorView;
using test::MatchingCanvas;
using test::TraceLines;

TEST(PhaseCorrelationMatcher, ProposesWhereTheOtherPictureLiesRelativeToThePiece) {
    // The other picture shows the scene from origin: its top-left belongs at
    // origin relative to the piece, wherever either lies on the canvas.
    // Offsets beyond half the common window depend on the cyclic reading.
    static const struct {
        int32_t width, height;
        IntPoint origin;
    } kCases[] = {
        {120, 90, {37, -12}},  {120, 90, {-70, 20}}, {100, 100, {0, 64}},
        {90, 120, {-15, -66}}, {160, 70, {5, 3}},
    };
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(120, 90, {0, 0});
    piece->MoveTo({300, 200});
    for (const auto& c : kCases) {
        const HostPtr<TColorRaster> other = ColorView({-40, 500, -40 + c.width, 500 + c.height}, c.origin);
        const MatchProposal proposal = PhaseCorrelationMatcher().Propose(*piece, *other);
        EXPECT_EQ(proposal.offset, c.origin) << c.origin.x << "," << c.origin.y;
        EXPECT_GT(proposal.confidence, 20.0) << c.origin.x << "," << c.origin.y;
    }
}

TEST(PhaseCorrelationMatcher, TracesTheOffsetAndConfidence) {
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(64, 64, {0, 0});
    const HostPtr<TColorRaster> other = ColorView({0, 0, 64, 64}, {0, 0});
    TraceLines trace;
    const MatchProposal proposal = PhaseCorrelationMatcher().Propose(*piece, *other);
    EXPECT_EQ(proposal.offset, (IntPoint{0, 0}));
    ASSERT_EQ(trace.lines.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Offset: 0 0, conf: %4.3f%%\n", proposal.confidence);
    EXPECT_EQ(trace.lines[0], expected);
}

TEST(PhaseCorrelationMatcher, AcceptsStrictlyAboveItsOwnThresholds) {
    const PhaseCorrelationMatcher usual;
    const PhaseCorrelationMatcher strict(60.0, 40.0);
    static const struct {
        double confidence;
        bool usualNeighbour, usualShift, strictNeighbour, strictShift;
    } kCases[] = {
        {0.0, false, false, false, false}, {15.0, false, false, false, false},
        {15.5, false, true, false, false}, {20.0, false, true, false, false},
        {20.5, true, true, false, false},  {40.0, true, true, false, false},
        {60.0, true, true, false, true},   {100.0, true, true, true, true},
    };
    for (const auto& c : kCases) {
        const MatchProposal proposal{{3, -4}, c.confidence};
        EXPECT_EQ(usual.AcceptsNeighbour(proposal), c.usualNeighbour) << c.confidence;
        EXPECT_EQ(usual.AcceptsShift(proposal), c.usualShift) << c.confidence;
        EXPECT_EQ(strict.AcceptsNeighbour(proposal), c.strictNeighbour) << c.confidence;
        EXPECT_EQ(strict.AcceptsShift(proposal), c.strictShift) << c.confidence;
    }
}

TEST(PhaseCorrelationMatcher, ConfidencesLieOnThePercentScale) {
    // The same content, shifted content and content against a flat picture.
    HostPtr<TPiece> piece = MatchingCanvas::ScenePiece(96, 80, {0, 0});
    for (const IntPoint origin : {IntPoint{0, 0}, IntPoint{20, -10}}) {
        const HostPtr<TColorRaster> other = ColorView({0, 0, 96, 80}, origin);
        const double confidence = PhaseCorrelationMatcher().Propose(*piece, *other).confidence;
        EXPECT_GT(confidence, PhaseCorrelationMatcher::kNeighbourConfidenceMin) << origin.x;
        EXPECT_LE(confidence, 100.0) << origin.x;
    }
    HostPtr<TColorRaster> flat(new TColorRaster({0, 0, 96, 80}));
    flat->FillRect(0xFF808080u, kAllRect);
    const double none = PhaseCorrelationMatcher().Propose(*piece, *flat).confidence;
    EXPECT_GE(none, 0.0);
    EXPECT_FALSE(PhaseCorrelationMatcher().AcceptsNeighbour({{0, 0}, none}));
}

TEST(PhaseCorrelationMatcher, ProposesNoShiftForPiecesThatDoNotOverlap) {
    HostPtr<TPiece> a = MatchingCanvas::ScenePiece(100, 80, {0, 0});
    HostPtr<TPiece> b = MatchingCanvas::ScenePiece(100, 80, {0, 0});
    b->MoveTo({300, 0});
    EXPECT_FALSE(PhaseCorrelationMatcher().ProposeShift(*a, *b).has_value());
    b->MoveTo({4, -3});
    const std::optional<MatchProposal> shift = PhaseCorrelationMatcher().ProposeShift(*a, *b);
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift->offset, (IntPoint{-4, 3}));
}

}  // namespace
}  // namespace vl
