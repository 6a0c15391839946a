// Refining every placement of a composition at once from the matches of all
// its overlapping pairs, so that errors do not add up along a row and loops
// close: a robust least-squares adjustment over each photo's map from its
// own frame (the pixels of its source raster, (0, 0) its top-left corner) to
// the canvas, one photo held fixed.
//
// - Normal mode fits a similarity per photo: rotation and scale about the
//   frame's origin and a location, X = a x + b y + tx, Y = -b x + a y + ty,
//   so scale = hypot(a, b) and rotation = atan2(b, a) in the piece's turning
//   convention. Perspective mode fits a homography per photo relative to the
//   fixed one (the vanishing-point photo), free or that of a turning camera
//   (AdjustmentModel).
// - Each pair is one term: the weighted mean squared distance on the canvas
//   between where the two photos put their shared points, under a robust
//   loss, so that a pair whose matches are wrong as a whole (a repeated
//   texture) is outvoted instead of pulling the rest. The loss narrows in
//   stages (Cauchy, then Tukey's, which gives a pair beyond kRejectedPairDistance
//   no pull at all), so that a start placed by such a pair still finds its
//   way to the consensus. Distances are measured in pixels of the fixed photo.
// - Never worse: when the adjusted placements cost more under the final loss
//   than the start, the start is kept.
// - A full turn in Normal mode: a pair marked across the seam says the
//   second photo is met again one period further along the canvas's x axis.
//   The period is solved with the rest; pinning the repeat to the x axis is
//   what closes the loop (the drift of height, turn and scale around it).
//
// The solver's own memory lies outside the host's buffer suite; the one
// guard around it turns its running out of memory into
// THostError(kOutOfMemory) and any other failure into an unchanged
// composition. It runs on the calling thread and polls for cancel between
// its iterations.
#pragma once

#include <cstdint>

#include "base/HostMemory.h"
#include "geometry/DoublePoint.h"
#include "geometry/DoubleQuad.h"
#include "geometry/ProjectiveMatrix.h"

namespace vl {

// One point seen by two photos, in each photo's own frame.
struct Correspondence {
    DoublePoint first;
    DoublePoint second;
    // Relative weight within its pair; points of weight 0 or less are left out.
    double weight = 1.0;
};

// Where a shift match is all there is: the four corners of the two frames'
// overlap when second's frame lies at offset in first's frame (second's
// point q is first's point q + offset). Frame sizes are width x height.
// Returns how many corners it wrote (0 when the frames do not overlap).
int32_t OffsetCorrespondences(int32_t firstWidth, int32_t firstHeight, int32_t secondWidth,
                              int32_t secondHeight, DoublePoint offset, Correspondence out[4]);

// kSimilarity for Normal mode; in Perspective mode kHomography for any
// scene, kTurningCamera for photos taken by a camera turning about its
// centre (a panorama), whose maps relative to the fixed photo are then
// K R K^-1: three angles a photo and one focal length shared by all, the
// principal point in the middle of each frame. The far fewer unknowns keep
// photos far from the fixed one in place where free homographies would let
// their far corners wander.
enum class AdjustmentModel { kSimilarity, kHomography, kTurningCamera };

enum class AdjustmentStatus {
    kAdjusted,         // the placements were refined
    kUnchanged,        // the adjustment would not have lowered the cost: the start stays
    kNothingToAdjust,  // no pair links a photo to another
    kFailed,           // the solver failed or folded a photo: the start stays
};

struct AdjustmentOutcome {
    AdjustmentStatus status = AdjustmentStatus::kNothingToAdjust;
    // The robust cost (final loss) at the start and at the end; equal when unchanged.
    double startCost = 0;
    double finalCost = 0;
    // Pair-weighted root mean square distance of the shared points, in
    // pixels of the fixed photo, at the start and at the end.
    double startRms = 0;
    double finalRms = 0;
    // Pairs whose points still lie farther apart than kRejectedPairDistance
    // at the end: outvoted by the others.
    int32_t rejectedPairs = 0;
    int32_t iterations = 0;
};

// A pair still this far apart (root mean square, pixels of the fixed photo)
// after the adjustment has been outvoted.
inline constexpr double kRejectedPairDistance = 8.0;

// Polled between the solver's iterations; true cancels.
using CancelPoll = bool (*)(void* context);
// The usual poll: the user's Escape (CheckCancel).
bool PollCancelKeyForAdjustment(void* context);

struct AdjustmentOptions {
    CancelPoll cancelPoll = PollCancelKeyForAdjustment;
    void* cancelContext = nullptr;
    // Iterations of each stage of the loss.
    int32_t maxIterationsPerStage = 50;
};

class TGlobalAdjustment : public THostObject {
public:
    // photoCount photos, numbered from 0, none placed yet.
    TGlobalAdjustment(AdjustmentModel model, int32_t photoCount);
    virtual ~TGlobalAdjustment();
    TGlobalAdjustment(const TGlobalAdjustment&) = delete;
    TGlobalAdjustment& operator=(const TGlobalAdjustment&) = delete;

    // A photo's frame size and start placement: the canvas corners of its
    // frame's corners (0, 0), (width, 0), (width, height), (0, height). In
    // Normal mode the start is the similarity closest to them (the turning
    // camera finds its focal length and rotations from the start maps). Photos never
    // set take part in nothing.
    void SetPhoto(int32_t photo, int32_t width, int32_t height, const DoubleQuad& corners);
    // The photo held fixed (default 0). Photos not linked to it by pairs are
    // adjusted against the lowest-numbered photo of their own group.
    void SetReference(int32_t photo) noexcept { reference_ = photo; }

    // The shared points of two photos, copied; weight is the pair's weight
    // against other pairs (its match confidence, say). Pairs naming a photo
    // out of range or twice, or with no point of positive weight, are left
    // out, and so are pairs across the seam in Perspective mode (a plane
    // cannot close a full turn). Throws kOutOfMemory.
    void AddPair(int32_t first, int32_t second, const Correspondence* points, int32_t count,
                 double weight = 1.0, bool acrossSeam = false);

    // Refines every placement together. Throws kOutOfMemory when memory runs
    // out (the host's or the solver's) and TCancelException when the poll
    // cancels; the placements are then the start ones.
    AdjustmentOutcome Adjust(const AdjustmentOptions& options = {});

    int32_t PhotoCount() const noexcept { return int32_t(photos_.size()); }
    int32_t PairCount() const noexcept { return int32_t(pairs_.size()); }
    // After Adjust (before it: the start): the photo's map from its frame to
    // the canvas (row vectors, as TQuadMap's matrices), the canvas corners of
    // its frame, and in Normal mode its rotation and scale.
    const Matrix3x3& Map(int32_t photo) const { return photos_[std::size_t(photo)].map; }
    DoubleQuad Corners(int32_t photo) const;
    double Rotation(int32_t photo) const;
    double Scale(int32_t photo) const;
    // The root mean square distance of a pair's points after Adjust, in
    // pixels of the fixed photo (pairs in the order added and kept).
    double PairDistance(int32_t pair) const { return pairs_[std::size_t(pair)].distance; }
    // The period of a full turn in canvas units (0 without pairs across the seam).
    double Period() const noexcept { return period_; }

    // For tests: the next solve fails inside the solver as the library would,
    // with its own error or with its allocator out of memory.
    enum class Fault { kNone, kLibraryError, kOutOfMemory };
    static void InjectFault(Fault fault) noexcept;

private:
    struct Photo {
        int32_t width = 0;
        int32_t height = 0;
        bool placed = false;
        Matrix3x3 map;
    };
    struct Pair {
        int32_t first;
        int32_t second;
        int32_t begin;  // into points_
        int32_t count;
        double weight;
        bool acrossSeam;
        double distance;
    };
    class Solve;

    AdjustmentModel model_;
    int32_t reference_ = 0;
    double period_ = 0;
    HostVector<Photo> photos_;
    HostVector<Pair> pairs_;
    HostVector<Correspondence> points_;
};

}  // namespace vl
