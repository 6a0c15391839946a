// Adjusting a whole composition from the matches of its overlapping pairs:
// a grid of pieces laid a little aside of where their contents coincide,
// measured by a matcher that knows the truth (and, in one case, is fooled on
// one pair, as a repeated texture would fool it).
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "AssemblyFixtures.h"
#include "assembly/CompositionAdjustment.h"
#include "assembly/PieceMatcher.h"
#include "model/TPiece.h"

namespace vl {
namespace {

using test::MatchingCanvas;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int32_t kRows = 3;
constexpr int32_t kColumns = 3;
// Neighbours share 60 of 160 columns and 50 of 120 rows; diagonal
// neighbours overlap too.
constexpr DoublePoint kStep{100, 70};
constexpr double kConfidence = 90;
// Pieces end this close to the truth (px), against starts up to 2 px off.
constexpr double kTolerance = 0.05;
constexpr double kStartError = 2.0;

// Proposes for every pair the truth: moving's frame lies in fixed's at the
// difference of their scene origins; the pair named wrong is read 40 px
// aside.
class TruthMatcher final : public PieceMatcher {
public:
    std::map<const TPiece*, DoublePoint> origins;
    const TPiece* wrongFixed = nullptr;
    const TPiece* wrongMoving = nullptr;
    mutable int shiftProposals = 0;

    MatchProposal Propose(const TPiece& fixed, const TPiece& moving, PlaneModel) const override {
        DoublePoint shift = origins.at(&moving) - origins.at(&fixed);
        if ((&fixed == wrongFixed && &moving == wrongMoving) ||
            (&fixed == wrongMoving && &moving == wrongFixed))
            shift += DoublePoint{&fixed == wrongFixed ? 40.0 : -40.0, 0};
        MatchProposal proposal;
        proposal.mapping = Homography::Translation(shift);
        proposal.confidence = kConfidence;
        proposal.verified = true;
        proposal.stage = PlacementStage::kShift;
        return proposal;
    }
    std::optional<MatchProposal> ProposeShift(const TPiece& fixed, const TPiece& moving) const override {
        ++shiftProposals;
        return Propose(fixed, moving, PlaneModel::kTranslation);
    }
    bool AcceptsNeighbour(const MatchProposal& proposal) const override { return proposal.verified; }
    bool AcceptsShift(const MatchProposal& proposal) const override { return proposal.verified; }
    void Forget(const TPiece&) const override {}
};

// Each piece's corners against the first piece's, to the truth's offsets.
double WorstCornerError(const MatchingCanvas& canvas, const TruthMatcher& matcher) {
    const TPiece& anchor = *canvas.GetPiece(0);
    double worst = 0;
    for (const TPiece* piece : canvas.Pieces())
        for (int k = 0; k < 4; ++k) {
            const DoublePoint truth = matcher.origins.at(piece) - matcher.origins.at(&anchor);
            worst = std::max(worst, (piece->GetCorner(k) - anchor.GetCorner(k) - truth).Length());
        }
    return worst;
}

TEST(AdjustComposition, EveryPieceEndsWhereItsMatchesAgreeAndAWrongPairIsSetAside) {
    static const struct {
        const char* name;
        bool wrongPair;
        bool startExact;
    } kCases[] = {
        {"laid aside", false, false},
        {"laid aside, one pair wrong by 40 px", true, false},
        {"laid exactly", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MatchingCanvas canvas;
        TruthMatcher matcher;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> error(-kStartError, kStartError);
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                const DoublePoint origin{column * kStep.x, row * kStep.y};
                TPiece* piece = canvas.Place(kWidth, kHeight, origin, IntPoint{});
                const DoublePoint start =
                    c.startExact ? origin : origin + DoublePoint{error(random), error(random)};
                piece->SetPlacement(DoubleQuad::FromRect(piece->GetSourceRect()).Offset(start), 0, 1);
                matcher.origins[piece] = origin;
            }
        if (c.wrongPair) {
            matcher.wrongFixed = canvas.GetPiece(3);
            matcher.wrongMoving = canvas.GetPiece(4);
        }
        const double startError = WorstCornerError(canvas, matcher);

        TPairMatches kept;
        const CompositionAdjustment outcome = AdjustComposition(canvas, matcher, &kept);
        EXPECT_EQ(outcome.pieces, kRows * kColumns);
        EXPECT_EQ(outcome.setAside, c.wrongPair ? 1 : 0);
        EXPECT_LE(outcome.finalRms, outcome.startRms);
        if (c.startExact) {
            EXPECT_NE(outcome.status, AdjustmentStatus::kAdjusted);
            EXPECT_EQ(WorstCornerError(canvas, matcher), startError) << "an exact start moved";
        } else {
            EXPECT_EQ(outcome.status, AdjustmentStatus::kAdjusted);
            EXPECT_GT(startError, 1.0);
            EXPECT_LT(WorstCornerError(canvas, matcher), kTolerance);
        }

        // The pairs are kept: adjusting again measures no overlap anew.
        const int measured = matcher.shiftProposals;
        AdjustComposition(canvas, matcher, &kept);
        EXPECT_EQ(matcher.shiftProposals, measured);
    }
}

}  // namespace
}  // namespace vl
