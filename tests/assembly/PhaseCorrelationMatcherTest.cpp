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

}  // namespace
}  // namespace vl
