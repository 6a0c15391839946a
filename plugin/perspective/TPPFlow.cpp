#include "perspective/TPPFlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/TException.h"
#include "base/TStatusMessage.h"
#include "geometry/ComparableOverlap.h"
#include "geometry/LinearAlgebra.h"
#include "geometry/TFullQuadMap.h"
#include "raster/TRasterDerivatives.h"

namespace vl {

namespace {

constexpr const char* kFlowIterateText =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/FlowIterate=Finding perspective correction (Level: %d, step: "
    "%d, match: %4.3f)";
constexpr const char* kLevelText =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/LevelMessage=Applying perspective correction (level %d)...";

// The coarsest level is the first whose halving would be at most this many
// pixels on the shorter side.
constexpr int32_t kCoarsestHalfSide = 64;
constexpr uint8_t kCovered = 255;
// Reduce reads this many pixels of the level below on each side of (2x, 2y).
constexpr int32_t kReduceReach = 2;
// The score a level's iteration starts from: any first score is a decrease.
constexpr double kNoPreviousMatch = 1e30;
constexpr double kMaxQuadCoordinate = 500000.0;
constexpr double kMinCornerAngle = 0.17453292519943295;  // 10°
constexpr double kMaxCornerAngle = 2.9670597283903604;   // 170°
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kFlowParameters = 8;

// The angle of v in [0, 2π), from the arctangent of y / x with the quadrant
// corrections; the zero vector has angle 0.
double DirectionAngle(DoublePoint v) {
    if (v.x == 0) {
        if (v.y > 0) return std::numbers::pi / 2;
        if (v.y < 0) return 3 * std::numbers::pi / 2;
        return 0;
    }
    const double a = std::atan(v.y / v.x);
    if (v.x < 0) return a + std::numbers::pi;
    return v.y < 0 ? a + kTwoPi : a;
}

void ShowStatusOn(TStatusMessage* status, const char* format, int32_t level, int32_t steps, double match) {
    if (status) status->Show(format, level, steps, match);
}

}  // namespace

TPPFlow::TPPFlow(const TRaster& pictureA, const TRaster& pictureB, const TMonoRaster* maskA,
                 const TMonoRaster* maskB, bool equalize)
    : maskA_(maskA), maskB_(maskB), imageA_(pictureA), imageB_(pictureB) {
    if (equalize) {
        imageA_.Equalize();
        imageB_.Equalize();
    }
    valid_ = Rebuild();
    topLevel_ = valid_ ? ChooseTopLevel(overlap_.Width(), overlap_.Height()) : 0;
}

TPPFlow::~TPPFlow() = default;

int32_t TPPFlow::ChooseTopLevel(int32_t width, int32_t height) {
    int32_t level = 0;
    while (std::min(width >> (level + 1), height >> (level + 1)) > kCoarsestHalfSide) ++level;
    return level;
}

void TPPFlow::BuildSide(Side& side, const TRaster& picture, const TRaster* mask, const IntRect& overlap) {
    side = Side{};
    side.overlap.reset(new TMonoRaster(overlap));
    side.overlap->CopyFrom(picture, kAllRect);
    side.pyramid.reset(new TGaussPyramid(*side.overlap, PyramidBorder::kMidGrey));
    if (mask) {
        side.levelMask.reset(new TMonoRaster(overlap));
        side.levelMask->CopyFrom(*mask, kAllRect);
    }
}

bool TPPFlow::Rebuild(const TMonoRaster* replacementA, const TMonoRaster* replacementMaskA) {
    const TRaster& pictureA = replacementA ? *replacementA : imageA_;
    const TRaster* maskA = replacementA ? replacementMaskA : maskA_;
    overlap_ = pictureA.GetBounds().Intersect(imageB_.GetBounds());
    if (!IsComparableOverlap(overlap_)) {
        match_ = kFailed;
        return false;
    }
    BuildSide(sideA_, pictureA, maskA, overlap_);
    BuildSide(sideB_, imageB_, maskB_, overlap_);
    return true;
}

HostPtr<TMonoRaster> TPPFlow::LevelPicture(const Side& side, int32_t level) {
    const TGaussPyramid& pyramid = *side.pyramid;
    const int32_t width = pyramid.LevelWidth(level), height = pyramid.LevelHeight(level);
    HostPtr<TMonoRaster> picture(new TMonoRaster(IntRect{0, 0, width, height}));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(picture->PixelAddress(0, y), pyramid.LevelPixelAddress(0, y, level),
                    static_cast<std::size_t>(width));
    return picture;
}

HostPtr<TMonoRaster> TPPFlow::LevelMask(const Side& side, int32_t level) {
    const TGaussPyramid& pyramid = *side.pyramid;
    HostPtr<TMonoRaster> coverage(
        new TMonoRaster(IntRect{0, 0, pyramid.LevelWidth(0), pyramid.LevelHeight(0)}));
    if (side.levelMask) {
        for (int32_t y = 0; y < coverage->Height(); ++y) {
            const uint8_t* mask = side.levelMask->PixelAddress(0, y);
            uint8_t* out = coverage->PixelAddress(0, y);
            for (int32_t x = 0; x < coverage->Width(); ++x) out[x] = mask[x] > kCoveredAbove ? kCovered : 0;
        }
    } else {
        coverage->FillRect(kCovered, kAllRect);
    }
    for (int32_t above = 1; above <= level; ++above) coverage = ReduceCoverage(*coverage);
    return coverage;
}

HostPtr<TMonoRaster> TPPFlow::ReduceCoverage(const TMonoRaster& below) {
    const int32_t fineWidth = below.Width(), fineHeight = below.Height();
    const int32_t width = fineWidth >> 1, height = fineHeight >> 1;
    // Whether the window's row around (2x, y) is covered and inside, for
    // every row y of the level below.
    TMonoRaster rows(IntRect{0, 0, width, fineHeight});
    for (int32_t y = 0; y < fineHeight; ++y) {
        const uint8_t* in = below.PixelAddress(0, y);
        uint8_t* out = rows.PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t first = 2 * x - kReduceReach, last = 2 * x + kReduceReach;
            uint8_t covered = 0;
            if (first >= 0 && last < fineWidth) {
                covered = kCovered;
                for (int32_t k = first; k <= last; ++k) covered &= in[k];
            }
            out[x] = covered;
        }
    }
    HostPtr<TMonoRaster> level(new TMonoRaster(IntRect{0, 0, width, height}));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = level->PixelAddress(0, y);
        const int32_t first = 2 * y - kReduceReach, last = 2 * y + kReduceReach;
        if (first < 0 || last >= fineHeight) {
            std::memset(out, 0, static_cast<std::size_t>(width));
            continue;
        }
        std::memset(out, kCovered, static_cast<std::size_t>(width));
        for (int32_t k = first; k <= last; ++k) {
            const uint8_t* in = rows.PixelAddress(0, k);
            for (int32_t x = 0; x < width; ++x) out[x] &= in[x];
        }
    }
    return level;
}

HostPtr<TMonoRaster> TPPFlow::CombineMasks(const TRaster& maskA, const TRaster& maskB) {
    const IntRect common = maskA.GetBounds().Intersect(maskB.GetBounds());
    if (common.IsEmpty()) return nullptr;
    const int32_t width = common.Width(), height = common.Height();
    HostPtr<TMonoRaster> combined(new TMonoRaster(IntRect{0, 0, width, height}));
    const IntPoint inA = common.TopLeft() - maskA.GetBounds().TopLeft();
    const IntPoint inB = common.TopLeft() - maskB.GetBounds().TopLeft();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = maskA.PixelAddress(inA.x, inA.y + y);
        const uint8_t* b = maskB.PixelAddress(inB.x, inB.y + y);
        uint8_t* out = combined->PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x)
            out[x] = a[x] > kCoveredAbove && b[x] > kCoveredAbove ? kCovered : 0;
    }
    return combined;
}

double TPPFlow::NormalizedCorrelation(const TRaster& p, const TRaster& q, const TRaster& coverage) {
    const IntRect common = p.GetBounds().Intersect(q.GetBounds());
    const int32_t width = std::min(common.Width(), coverage.Width());
    const int32_t height = std::min(common.Height(), coverage.Height());
    const IntPoint inP = common.TopLeft() - p.GetBounds().TopLeft();
    const IntPoint inQ = common.TopLeft() - q.GetBounds().TopLeft();
    // Sums of bytes and their products are whole numbers far below 2^53:
    // integer sums give exactly the doubles a double accumulation would.
    int64_t n = 0, sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = p.PixelAddress(inP.x, inP.y + y);
        const uint8_t* b = q.PixelAddress(inQ.x, inQ.y + y);
        const uint8_t* c = coverage.PixelAddress(0, y);
        for (int32_t x = 0; x < width; ++x) {
            if (c[x] == 0) continue;
            const int64_t va = a[x], vb = b[x];
            ++n;
            sumA += va;
            sumB += vb;
            sumAA += va * va;
            sumBB += vb * vb;
            sumAB += va * vb;
        }
    }
    if (n == 0) return kFailed;
    const double count = static_cast<double>(n);
    const double meanA = static_cast<double>(sumA) / count, meanB = static_cast<double>(sumB) / count;
    const double varianceA = static_cast<double>(sumAA) / count - meanA * meanA;
    const double varianceB = static_cast<double>(sumBB) / count - meanB * meanB;
    // A constant picture has no defined correlation: a failed step.
    if (!(varianceA > 0) || !(varianceB > 0)) return kFailed;
    return (static_cast<double>(sumAB) / count - meanA * meanB) /
           (std::sqrt(varianceB) * std::sqrt(varianceA));
}

DoubleQuad TPPFlow::EstimateMotion(const TRaster& p, const TRaster& q, const TRaster& coverage) {
    TRasterDerivatives derivatives(p, q);
    derivatives.Compute(true);
    const int32_t width = derivatives.Width(), height = derivatives.Height();
    const int32_t columns = std::min(width, coverage.Width()) - 1;
    const int32_t rows = std::min(height, coverage.Height()) - 1;

    // The normal equations are symmetric: the upper triangle is summed and
    // mirrored (a product and its mirror are the same double).
    double normal[kFlowParameters * kFlowParameters] = {};
    double right[kFlowParameters] = {};
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* c = coverage.PixelAddress(0, y);
        const uint8_t* below = coverage.PixelAddress(0, y + 1);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const int16_t* ex = derivatives.Ex() + row;
        const int16_t* ey = derivatives.Ey() + row;
        const int16_t* et = derivatives.Et() + row;
        const double dy = y;
        for (int32_t x = 0; x < columns; ++x) {
            // The derivatives at (x, y) read the 2 × 2 block from there: a
            // block reaching past the coverage would difference against
            // pixels that are not part of the picture.
            if ((c[x] & c[x + 1] & below[x] & below[x + 1]) != kCovered) continue;
            const double dx = x, gx = ex[x], gy = ey[x], gt = et[x];
            const double radial = dx * gx + dy * gy;
            const double phi[kFlowParameters] = {dx * gx, dy * gx, gx,          dx * gy,
                                                 dy * gy, gy,      dx * radial, dy * radial};
            for (int i = 0; i < kFlowParameters; ++i) {
                double* line = normal + i * kFlowParameters;
                for (int j = i; j < kFlowParameters; ++j) line[j] += phi[i] * phi[j];
                right[i] += phi[i] * gt;
            }
        }
    }
    for (int i = 0; i < kFlowParameters; ++i)
        for (int j = 0; j < i; ++j) normal[i * kFlowParameters + j] = normal[j * kFlowParameters + i];

    InvertMatrix8x8(normal);
    double f[kFlowParameters];
    for (int i = 0; i < kFlowParameters; ++i) {
        double sum = 0;
        for (int j = 0; j < kFlowParameters; ++j) sum += normal[i * kFlowParameters + j] * -right[j];
        f[i] = sum;
    }

    DoubleQuad moved = DoubleQuad::FromRect(IntRect{0, 0, width, height});
    for (auto& corner : moved.p) {
        const double x = corner.x, y = corner.y;
        corner = {(1 + f[0]) * x + f[1] * y + f[2] + f[6] * x * x + f[7] * x * y,
                  f[3] * x + (1 + f[4]) * y + f[5] + f[6] * x * y + f[7] * y * y};
    }
    return moved;
}

bool TPPFlow::QuadShapeOK(const DoubleQuad& quad) {
    for (const auto& corner : quad.p) {
        // A non-finite estimate (a singular system) is no shape either.
        if (!(std::fabs(corner.x) <= kMaxQuadCoordinate) || !(std::fabs(corner.y) <= kMaxQuadCoordinate))
            return false;
    }
    double smallest = kTwoPi, largest = 0;
    bool rightOrWider = false;
    for (int i = 0; i < 4; ++i) {
        const DoublePoint apex = quad[(i + 1) % 4];
        double angle = DirectionAngle(quad[i] - apex) - DirectionAngle(quad[(i + 2) % 4] - apex);
        if (angle < 0) angle += kTwoPi;
        smallest = std::min(smallest, angle);
        largest = std::max(largest, angle);
        rightOrWider = rightOrWider || angle >= std::numbers::pi / 2;
    }
    return rightOrWider && smallest >= kMinCornerAngle && largest <= kMaxCornerAngle;
}

TPPFlow::StepOutcome TPPFlow::Step(const TMonoRaster& levelA, const TMonoRaster& levelB,
                                   const TMonoRaster& maskA, const TMonoRaster& maskB) {
    constexpr double kNoMove = 0;
    TFullQuadMap map(levelA.GetBounds(), quad_);
    const HostPtr<TMonoRaster> warped = levelA.MapToRasterBilinear(map);
    // The mask is warped the way the picture is: where the bilinear picture
    // fades against missing neighbours at its rim, so does the mask (a
    // nearest sample would call those pixels covered).
    const HostPtr<TMonoRaster> warpedMask = maskA.MapToRasterBilinear(map);
    const HostPtr<TMonoRaster> coverage = CombineMasks(*warpedMask, maskB);
    if (!coverage) return {match_ = kFailed, kNoMove};
    match_ = NormalizedCorrelation(*warped, levelB, *coverage);
    if (match_ < 0) return {match_, kNoMove};
    const DoubleQuad moved = EstimateMotion(*warped, levelB, *coverage);
    if (!QuadShapeOK(moved)) return {match_ = kFailed, kNoMove};
    // The update is found in the frame of the pictures' common rectangle,
    // which starts inside the level wherever the warped picture does: it is
    // brought to the level's frame before it follows the current map.
    const IntPoint frame = warped->GetBounds().Intersect(levelB.GetBounds()).TopLeft();
    TFullQuadMap update(coverage->GetBounds().Offset(frame), moved.Offset(DoublePoint(frame)));
    update.Concatenate(map);
    const DoubleQuad before = quad_;
    quad_ = update.MapRectFromSource(levelA.GetBounds());
    double cornerMove = 0;
    for (int k = 0; k < 4; ++k) cornerMove = std::max(cornerMove, (quad_[k] - before[k]).Length());
    return {match_, cornerMove};
}

void TPPFlow::FlowAtLevel(int32_t level, TStatusMessage* status) {
    const HostPtr<TMonoRaster> levelA = LevelPicture(sideA_, level);
    const HostPtr<TMonoRaster> levelB = LevelPicture(sideB_, level);
    const HostPtr<TMonoRaster> maskA = LevelMask(sideA_, level);
    const HostPtr<TMonoRaster> maskB = LevelMask(sideB_, level);
    const HostPtr<TMonoRaster> coverage = CombineMasks(*maskA, *maskB);
    if (!coverage) {
        match_ = kFailed;
        return;
    }
    // The level starts from a direct estimate on the unwarped pictures.
    quad_ = EstimateMotion(*levelA, *levelB, *coverage);
    if (!QuadShapeOK(quad_)) {
        match_ = kFailed;
        return;
    }

    double previous = kNoPreviousMatch;
    int32_t decreases = 0, steps = 0;
    for (;;) {
        const StepOutcome step = Step(*levelA, *levelB, *maskA, *maskB);
        if (!(kTargetMatch > step.score) && step.cornerMove < kSettledMove) break;
        if (decreases >= kMaxDecreases || steps >= kMaxSteps) break;
        ++steps;
        if (previous > match_) ++decreases;
        previous = match_;
        if (match_ < 0) break;
        ShowStatusOn(status, kFlowIterateText, level, steps, match_);
    }
    if (steps >= kMaxSteps) match_ = kFailed;
    if (steps == 0) ShowStatusOn(status, kFlowIterateText, level, 0, match_);
}

void TPPFlow::RunLevels(TStatusMessage* status) {
    quad_ = DoubleQuad::FromRect(overlap_);
    TFullQuadMap accumulated(overlap_, quad_);
    const int32_t finest = topLevel_ == 0 ? 0 : 1;
    for (int32_t level = topLevel_; level >= finest; --level) {
        FlowAtLevel(level, status);
        const DoublePoint origin(overlap_.TopLeft());
        const double scale = static_cast<double>(1 << level);
        for (auto& corner : quad_.p) corner = corner * scale + origin;
        if (match_ < 0) return;

        // The level picture's corners stand for the part of the overlap its
        // whole pixels span: an odd width loses a column per halving.
        const IntRect levelSpan{overlap_.left, overlap_.top,
                                overlap_.left + (sideA_.pyramid->LevelWidth(level) << level),
                                overlap_.top + (sideA_.pyramid->LevelHeight(level) << level)};
        TFullQuadMap correction(levelSpan, quad_);
        correction.Concatenate(accumulated);
        quad_ = correction.MapRectFromSource(imageA_.GetBounds());
        if (!QuadShapeOK(quad_)) {
            match_ = kFailed;
            return;
        }
        TFullQuadMap placement(imageA_.GetBounds(), quad_);
        if (status) status->Show(kLevelText, level);
        if (level == finest) {
            // Nothing reads the level structures after the finest level:
            // only the overlap test of the rebuild can still change the
            // outcome.
            const IntRect overlap = placement.GetBounds().Intersect(imageB_.GetBounds());
            valid_ = IsComparableOverlap(overlap);
            if (!valid_) match_ = kFailed;
            return;
        }
        const HostPtr<TMonoRaster> warped = imageA_.MapToRasterBilinear(placement);
        HostPtr<TMonoRaster> warpedMask;
        if (maskA_) warpedMask = maskA_->MapToRasterBilinear(placement);
        accumulated = placement;
        valid_ = Rebuild(warped.get(), warpedMask.get());
        if (!valid_) return;
    }
}

void TPPFlow::Run(TStatusMessage* status) {
    if (!valid_) return;
    try {
        RunLevels(status);
    } catch (const TCancelException&) {
        match_ = kFailed;
        throw;
    } catch (...) {
        match_ = kFailed;
    }
}

}  // namespace vl
