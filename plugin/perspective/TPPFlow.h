// The perspective flow: refines the placement of a picture A (a piece's
// working raster, canvas coordinates) against a neighbour's picture B. It
// starts from a placement of A (where the corners of A's bounds go; A's own
// bounds unless a seed is given) and works over the overlap: the bounding box
// of the pixels that B and A so placed both cover. Coarse to fine over
// Gaussian pyramids of B over the overlap and of A in its own frame around
// the part that meets it, each level estimates the eight-parameter
// pseudo-perspective flow field by one least-squares solve of the
// brightness-constancy equations and iterates with re-warping until the
// estimate has settled (a step no longer moves it noticeably); where the
// estimate only crawls towards the alignment, step after step the same way,
// the next estimate is carried further than the step goes. Every warp
// starts from A's own level picture; only the placement is carried from
// level to level, down to full resolution. The full-resolution pass stops
// once a step would move no corner by a hundredth of a pixel, and its last
// measured placement is the result.
//
// The result is a quadrilateral: where the corners of A's bounds go on the
// canvas. A negative score means the flow failed (too small an overlap, no
// common coverage, a degenerate shape, no convergence). A result can still
// be worse than the start: the start and the result are scored the same way,
// so that a caller keeps the result only when it improves on the start.
#pragma once

#include <array>
#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoubleQuad.h"
#include "geometry/IntRect.h"
#include "perspective/TFlowSampler.h"
#include "raster/TGaussPyramid.h"
#include "raster/TMonoRaster.h"

namespace vl {

class TStatusMessage;
class TFullQuadMap;

class TPPFlow : public THostObject {
public:
    // A level stops once a step's update moves no corner of the estimate by
    // this many pixels of the level or more.
    static constexpr double kSettledMove = 0.1;
    // The same at full resolution. There a level also stops once a step's
    // move below kSettledMove is more than kSteadyShrink of the one before:
    // the estimate no longer closes in but wanders by what the pictures'
    // resampling and rounding leave undetermined.
    static constexpr double kSettledMoveFinest = 0.01;
    static constexpr double kSteadyShrink = 0.5;
    // A level stops after this many decreases of the score; a coarser one
    // then hands on the best-scoring estimate it measured.
    static constexpr int32_t kMaxDecreases = 5;
    // Where the estimate crawls towards the alignment (kCrawlingSteps
    // updates in a row each point within an angle of cosine kSameWay of the
    // one before, none shorter than kSteadyShrink of it, each raising the
    // score, and the last moving a corner by kCrawlingMove level pixels or
    // more), the next estimate is carried kStretch times as far as the
    // update goes; one that then scores lower is dropped for the update.
    // Shorter updates are a level's last few, where a stretch saves no step.
    static constexpr double kStretch = 2.0;
    static constexpr double kSameWay = 0.9;
    static constexpr int32_t kCrawlingSteps = 2;
    static constexpr double kCrawlingMove = 0.3;
    // A level that needs more steps than this fails.
    static constexpr int32_t kMaxSteps = 350;
    // Masks count as covered above this value.
    static constexpr uint8_t kCoveredAbove = 240;
    // The score of a failed flow.
    static constexpr double kFailed = -1.0;

    // Grey copies of pictureA and pictureB (one or four bytes per pixel, any
    // bounds) are taken; the masks (one byte per pixel, in the pictures'
    // frames, may be null for full coverage) are read here only. With
    // equalize both grey copies are histogram-equalised first. The flow
    // starts from A's own bounds, or from start: where the corners of A's
    // bounds go first (the feature match's homography, say). An overlap
    // under 6 × 6 pixels, or a start that is no shape, leaves the flow
    // invalid with a failed score: Run then does nothing.
    TPPFlow(const TRaster& pictureA, const TRaster& pictureB, const TMonoRaster* maskA,
            const TMonoRaster* maskB, bool equalize);
    TPPFlow(const TRaster& pictureA, const TRaster& pictureB, const TMonoRaster* maskA,
            const TMonoRaster* maskB, bool equalize, const DoubleQuad& start);
    virtual ~TPPFlow();
    TPPFlow(const TPPFlow&) = delete;
    TPPFlow& operator=(const TPPFlow&) = delete;

    // The coarse-to-fine refinement. Afterwards Match() < 0 means failure
    // (GetQuad then holds the start); otherwise GetQuad holds where the
    // corners of pictureA's bounds go and Match() is that placement's score
    // over the pixels it and B cover. The status line, when given, shows
    // the steps; its cancel check raises TCancelException, which leaves with
    // a failed score. Any other failure ends the run with a failed score.
    void Run(TStatusMessage* status = nullptr);

    void GetQuad(DoubleQuad& quad) const { quad = quad_; }
    const DoubleQuad& Quad() const { return quad_; }
    const DoubleQuad& StartQuad() const { return start_; }
    double Match() const { return match_; }
    bool IsValid() const { return valid_; }
    int32_t TopLevel() const { return topLevel_; }
    // Canvas coordinates.
    const IntRect& Overlap() const { return overlap_; }

    // After a successful run, the normalised correlation with B of A at the
    // start and of A at the result, both at full resolution over the same
    // pixels: those of the overlap that B and both placements cover.
    // kFailed otherwise.
    double StartScore() const { return startScore_; }
    double ResultScore() const { return resultScore_; }
    // Whether the run succeeded and its result aligns the overlap better
    // than the start did.
    bool Improves() const { return match_ >= 0 && resultScore_ > startScore_; }

    // The coarsest level used for an overlap of that size: the smallest L
    // with min(width >> (L + 1), height >> (L + 1)) <= 64.
    static int32_t ChooseTopLevel(int32_t width, int32_t height);
    // The normalised correlation of p and q over the intersection I of their
    // bounds, at the pixels where coverage (in I's frame) is non-zero.
    // kFailed when no pixel counts or either picture is constant there.
    static double NormalizedCorrelation(const TRaster& p, const TRaster& q, const TRaster& coverage);
    // Whether quad is a shape a correction may take: no coordinate beyond
    // ±500000, some angle at least 90°, every angle between 10° and 170°.
    static bool QuadShapeOK(const DoubleQuad& quad);
    // One least-squares estimate of the flow field from p to q over the
    // intersection I of their bounds, at the pixels whose 2 × 2 block of
    // coverage (I's frame) is 255: returns where the corners of (0, 0,
    // width(I), height(I)) move.
    static DoubleQuad EstimateMotion(const TRaster& p, const TRaster& q, const TRaster& coverage);

private:
    // One side of the pair over a region of its own frame: the pyramid of
    // its picture there, and where each level up to the top one counts
    // (255, else 0; at (0, 0)), level 0 from its mask, each above by
    // ReduceCoverage.
    struct Side {
        IntRect region;
        HostPtr<TGaussPyramid> pyramid;
        HostVector<HostPtr<TMonoRaster>> coverage;
    };
    // What the steps of one level read: A's level picture to warp, and
    // where it lies; B's level picture and coverage (all at (0, 0)).
    struct LevelPair {
        const TFlowSampler* samplerA;
        IntRect levelA;
        HostPtr<TMonoRaster> pictureB;
        const TMonoRaster* coverageB;
    };
    // What one refinement step found.
    struct StepOutcome {
        double score;       // of the alignment the step measured
        DoubleQuad update;  // where the step moves the estimate
        double cornerMove;  // the update's largest corner move, level pixels
        // A warped by the measured placement over B's level picture, and
        // where it and B both count.
        FlowWarp warp;
    };

    // The overlap, the start's own picture and coverage over it, and both
    // sides; false when the overlap is too small or the start no shape.
    bool Prepare(const TMonoRaster* maskA, const TMonoRaster* maskB);
    // A placed by placement over rect (canvas), where it and B both count.
    FlowWarp PlaceA(TFullQuadMap& placement, const TMonoRaster* maskA, const TMonoRaster* maskB,
                    const IntRect& rect) const;
    // The part of A's frame that placement brings near the overlap.
    IntRect RegionOfA(TFullQuadMap& placement) const;
    // The side's region and pyramid; then its coverage up to the top level,
    // from mask (null: all of a picture of those bounds counts).
    static void BuildSide(Side& side, const TMonoRaster& picture, const IntRect& region);
    void BuildCoverage(Side& side, const TMonoRaster* mask, const IntRect& bounds) const;
    // Level L of a side's pyramid, as a raster at (0, 0), and its bounds.
    static HostPtr<TMonoRaster> LevelPicture(const Side& side, int32_t level);
    static IntRect LevelRect(const Side& side, int32_t level);
    // One level up of a coverage raster: a pixel counts only when every
    // pixel of the level below that Reduce reads for it counts and lies
    // inside the picture. A pixel whose kernel reaches uncovered or border
    // pixels mixes them into its value, and they move with the picture:
    // counting it would pull the estimate towards the edge of the coverage.
    static HostPtr<TMonoRaster> ReduceCoverage(const TMonoRaster& below);

    // The placement as a map of A's level L picture into B's, and back.
    DoubleQuad ToLevel(const DoubleQuad& placement, int32_t level) const;
    DoubleQuad FromLevel(const DoubleQuad& levelQuad, int32_t level) const;

    // Follows the updates of a level's steps to tell when the estimate
    // crawls.
    class CrawlDetector {
    public:
        // Takes the update of the step from the estimate from; whether the
        // estimate now crawls.
        bool Crawls(const DoubleQuad& from, const DoubleQuad& update, bool scoreRose);
        void Reset();

    private:
        std::array<double, 8> before_{};
        int32_t steps_ = 0;
    };

    // One warp-and-estimate step from the level estimate quad.
    static StepOutcome Step(const LevelPair& pair, const DoubleQuad& quad);
    // Refines a level estimate; at full resolution keeps the last step's
    // warp and coverage for the scores.
    void FlowAtLevel(int32_t level, DoubleQuad& quad, TStatusMessage* status, StepOutcome& last);
    void RunLevels(TStatusMessage* status);
    // Both scores over the pixels the start and the final step both count
    // (result's coverage becomes those pixels).
    void ScoreResult(FlowWarp& result);

    IntRect overlap_;
    double match_ = 0.0;
    double startScore_ = kFailed;
    double resultScore_ = kFailed;
    bool valid_ = false;
    int32_t topLevel_ = 0;
    TMonoRaster imageA_;
    TMonoRaster imageB_;
    DoubleQuad start_;
    // A at the start and where it and B both count, over the overlap at (0, 0).
    HostPtr<TMonoRaster> startPicture_;
    HostPtr<TMonoRaster> startCoverage_;
    Side sideA_;
    Side sideB_;
    DoubleQuad quad_;
};

}  // namespace vl
