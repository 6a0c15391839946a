// The perspective flow: refines the placement of a picture A (a piece's
// working raster, canvas coordinates) against a neighbour's picture B over
// their common rectangle. Coarse to fine over Gaussian pyramids of the two
// overlap pictures, each level estimates the eight-parameter
// pseudo-perspective flow field by one least-squares solve of the
// brightness-constancy equations and iterates with re-warping until the
// normalised correlation of the two pictures reaches the target score and
// the estimate has settled (a step no longer moves it noticeably). Only
// the correction is carried from level to level: every level's structures
// are rebuilt from the picture the flow was given, warped by the correction
// found so far. Full resolution is refined only when the overlap is small
// enough to need no coarser level; otherwise the finest level refined is 1.
//
// The result is a quadrilateral: where the corners of A's bounds go on the
// canvas. A negative score means the flow failed (too small an overlap, no
// common coverage, a degenerate shape, no convergence).
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoubleQuad.h"
#include "geometry/IntRect.h"
#include "raster/TGaussPyramid.h"
#include "raster/TMonoRaster.h"

namespace vl {

class TStatusMessage;

class TPPFlow : public THostObject {
public:
    // A level stops once the score before a step reaches this and that
    // step's update moved no corner of the estimate by kSettledMove or more.
    // Smooth coarse levels score 0.9 while still pixels off: the score alone
    // would call a level done while its estimate is still travelling.
    static constexpr double kTargetMatch = 0.9;
    // In pixels of the level being refined.
    static constexpr double kSettledMove = 0.1;
    // A level stops after this many decreases of the score.
    static constexpr int32_t kMaxDecreases = 5;
    // A level that needs more steps than this fails.
    static constexpr int32_t kMaxSteps = 350;
    // Masks count as covered above this value.
    static constexpr uint8_t kCoveredAbove = 240;
    // The score of a failed flow.
    static constexpr double kFailed = -1.0;

    // Grey copies of pictureA and pictureB (one or four bytes per pixel, any
    // bounds) are taken; the masks (one byte per pixel, in the pictures'
    // frames, may be null for full coverage) are kept by reference and must
    // outlive the flow. With equalize both grey copies are histogram-
    // equalised first. An overlap under 6 × 6 pixels leaves the flow
    // invalid with a failed score: Run then does nothing.
    TPPFlow(const TRaster& pictureA, const TRaster& pictureB, const TMonoRaster* maskA,
            const TMonoRaster* maskB, bool equalize);
    virtual ~TPPFlow();
    TPPFlow(const TPPFlow&) = delete;
    TPPFlow& operator=(const TPPFlow&) = delete;

    // The coarse-to-fine refinement. Afterwards Match() < 0 means failure;
    // otherwise GetQuad holds where the corners of pictureA's bounds go. The
    // status line, when given, shows the steps; its cancel check raises
    // TCancelException, which leaves with a failed score. Any other failure
    // ends the run with a failed score.
    void Run(TStatusMessage* status = nullptr);

    void GetQuad(DoubleQuad& quad) const { quad = quad_; }
    const DoubleQuad& Quad() const { return quad_; }
    double Match() const { return match_; }
    bool IsValid() const { return valid_; }
    int32_t TopLevel() const { return topLevel_; }
    const IntRect& Overlap() const { return overlap_; }

    // The coarsest level used for an overlap of that size: the smallest L
    // with min(width >> (L + 1), height >> (L + 1)) <= 64.
    static int32_t ChooseTopLevel(int32_t width, int32_t height);
    // Over the intersection I of the bounds, in I's own frame (origin at its
    // top-left): 255 where both masks are above kCoveredAbove, else 0. None
    // when I is empty.
    static HostPtr<TMonoRaster> CombineMasks(const TRaster& maskA, const TRaster& maskB);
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
    // One side of the pair: its overlap picture, pyramid and mask.
    struct Side {
        HostPtr<TMonoRaster> overlap;
        HostPtr<TGaussPyramid> pyramid;
        HostPtr<TMonoRaster> levelMask;
    };

    // Rebuilds both sides over the pictures' overlap; with a replacement,
    // from it and its mask in place of imageA and maskA.
    bool Rebuild(const TMonoRaster* replacementA = nullptr, const TMonoRaster* replacementMaskA = nullptr);
    static void BuildSide(Side& side, const TRaster& picture, const TRaster* mask, const IntRect& overlap);
    // Level L of a side's pyramid, as a raster at (0, 0).
    static HostPtr<TMonoRaster> LevelPicture(const Side& side, int32_t level);
    // Where level L of a side's pyramid is made of covered pixels only, as a
    // raster at (0, 0): 255 there, else 0. Level 0 is the mask above
    // kCoveredAbove (all of the overlap without a mask); above it, a pixel
    // counts only when every pixel of the level below that Reduce reads for
    // it counts and lies inside the picture. A pixel whose kernel reaches
    // uncovered or border pixels mixes them into its value, and they move
    // with the picture: counting it would pull the estimate towards the edge
    // of the coverage.
    static HostPtr<TMonoRaster> LevelMask(const Side& side, int32_t level);
    // One level up of a coverage raster, by that rule.
    static HostPtr<TMonoRaster> ReduceCoverage(const TMonoRaster& below);

    // What one refinement step found.
    struct StepOutcome {
        double score;       // of the alignment before the step's update
        double cornerMove;  // the update's largest corner move, level pixels
    };
    // One warp-and-estimate refinement of quad_ at a level.
    StepOutcome Step(const TMonoRaster& levelA, const TMonoRaster& levelB, const TMonoRaster& maskA,
                     const TMonoRaster& maskB);
    void FlowAtLevel(int32_t level, TStatusMessage* status);
    void RunLevels(TStatusMessage* status);

    IntRect overlap_;
    double match_ = 0.0;
    bool valid_ = false;
    int32_t topLevel_ = 0;
    const TMonoRaster* maskA_;
    const TMonoRaster* maskB_;
    TMonoRaster imageA_;
    TMonoRaster imageB_;
    Side sideA_;
    Side sideB_;
    DoubleQuad quad_;
};

}  // namespace vl
