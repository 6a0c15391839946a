#include "perspective/TPPFlow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/TException.h"
#include "base/TStatusMessage.h"
#include "geometry/ComparableOverlap.h"
#include "geometry/ProjectiveMatrix.h"
#include "geometry/TFullQuadMap.h"
#include "perspective/TFlowNormalEquations.h"
#include "perspective/TFlowSampler.h"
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
// How far A's region reaches beyond the overlap: a fraction of the
// overlap's longer side, and at least a few pixels. The estimate travels
// while the flow runs; A's picture should not run out under it.
constexpr double kRegionReach = 0.25;
constexpr int32_t kMinRegionReach = 8;
// The score a level's iteration starts from: any first score is a decrease.
constexpr double kNoPreviousMatch = 1e30;
// The move before a level's first step.
constexpr double kNoPreviousMove = 1e30;
constexpr double kMaxQuadCoordinate = 500000.0;
constexpr double kMinCornerAngle = 0.17453292519943295;  // 10°
constexpr double kMaxCornerAngle = 2.9670597283903604;   // 170°
constexpr double kTwoPi = 2.0 * std::numbers::pi;

#ifdef __SSE2__
// Pixels of one batch of the correlation's sums, and how many batches the
// 32-bit lanes of the square sums take (each lane gains at most 4 × 255²
// per batch).
constexpr int32_t kNccBatch = 16;
constexpr int32_t kBatchesPerFlush = 4096;

// The sum of the four 32-bit lanes, or of the two 64-bit halves.
int64_t Lanes32(__m128i v) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}
int64_t Halves64(__m128i v) {
    alignas(16) int64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), v);
    return halves[0] + halves[1];
}
#endif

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

// A new raster over rect holding source where it lies there, 0 elsewhere.
HostPtr<TMonoRaster> CopyOver(const TRaster& source, const IntRect& rect) {
    HostPtr<TMonoRaster> copy(new TMonoRaster(rect));
    copy->FillRect(0, kAllRect);
    copy->CopyFrom(source);
    return copy;
}

// Over rect: kCovered where a picture of those bounds counts as covered
// (where its mask is above kCoveredAbove, anywhere inside the bounds
// without one), else 0.
HostPtr<TMonoRaster> CoverageOver(const TMonoRaster* mask, const IntRect& bounds, const IntRect& rect) {
    if (mask) {
        HostPtr<TMonoRaster> coverage = CopyOver(*mask, rect);
        for (int32_t y = 0; y < coverage->Height(); ++y) {
            uint8_t* row = coverage->PixelAddress(0, y);
            for (int32_t x = 0; x < coverage->Width(); ++x)
                row[x] = row[x] > TPPFlow::kCoveredAbove ? kCovered : 0;
        }
        return coverage;
    }
    HostPtr<TMonoRaster> coverage(new TMonoRaster(rect));
    coverage->FillRect(0, kAllRect);
    coverage->FillRect(kCovered, bounds);
    return coverage;
}

// The bounding box of the raster's non-zero pixels, in its bounds' frame;
// empty when there are none.
IntRect NonZeroBounds(const TMonoRaster& raster) {
    IntRect box{raster.Width(), raster.Height(), 0, 0};
    for (int32_t y = 0; y < raster.Height(); ++y) {
        const uint8_t* row = raster.PixelAddress(0, y);
        int32_t first = 0, last = raster.Width() - 1;
        while (first <= last && row[first] == 0) ++first;
        if (first > last) continue;
        while (row[last] == 0) --last;
        box = {std::min(box.left, first), std::min(box.top, y), std::max(box.right, last + 1), y + 1};
    }
    return box.IsEmpty() ? IntRect{} : box.Offset(raster.GetBounds().TopLeft());
}

// The whole pixels around the points placement takes the corners of rect
// from; false when rect reaches the line the placement sends to infinity
// (its pre-image is then unbounded).
bool SourceBox(TFullQuadMap& placement, const IntRect& rect, IntRect& box) {
    const Matrix3x3& toSource = placement.Forward();
    double left = 0, top = 0, right = 0, bottom = 0, firstWeight = 0;
    for (int k = 0; k < 4; ++k) {
        const IntPoint corner = rect.Corner(k);
        const double p[3] = {static_cast<double>(corner.x), static_cast<double>(corner.y), 1.0};
        double q[3];
        Transform3x3(p, toSource, q);
        if (k == 0) firstWeight = q[2];
        if (!(q[2] * firstWeight > 0)) return false;
        const double x = q[0] / q[2], y = q[1] / q[2];
        if (!(std::fabs(x) <= kMaxQuadCoordinate) || !(std::fabs(y) <= kMaxQuadCoordinate)) return false;
        left = k == 0 ? x : std::min(left, x);
        right = k == 0 ? x : std::max(right, x);
        top = k == 0 ? y : std::min(top, y);
        bottom = k == 0 ? y : std::max(bottom, y);
    }
    box = {static_cast<int32_t>(std::floor(left)), static_cast<int32_t>(std::floor(top)),
           static_cast<int32_t>(std::ceil(right)) + 1, static_cast<int32_t>(std::ceil(bottom)) + 1};
    return true;
}

// The corners' moves from one estimate to the next, as one vector.
std::array<double, 8> CornerMoves(const DoubleQuad& from, const DoubleQuad& to) {
    std::array<double, 8> moves{};
    for (int k = 0; k < 4; ++k) {
        moves[2 * static_cast<std::size_t>(k)] = to[k].x - from[k].x;
        moves[2 * static_cast<std::size_t>(k) + 1] = to[k].y - from[k].y;
    }
    return moves;
}

// The estimate carried kStretch times as far as the step's update takes it.
DoubleQuad Stretched(const DoubleQuad& from, const DoubleQuad& update) {
    DoubleQuad stretched;
    for (int k = 0; k < 4; ++k) stretched[k] = from[k] + (update[k] - from[k]) * TPPFlow::kStretch;
    return stretched;
}

}  // namespace

// Whether the updates of the last kCrawlingSteps steps each pointed the
// same way as the one before, were not much shorter, and raised the score.
bool TPPFlow::CrawlDetector::Crawls(const DoubleQuad& from, const DoubleQuad& update, bool scoreRose) {
    const std::array<double, 8> moves = CornerMoves(from, update);
    double dot = 0, length = 0, lengthBefore = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        dot += moves[i] * before_[i];
        length += moves[i] * moves[i];
        lengthBefore += before_[i] * before_[i];
    }
    const bool alike = scoreRose && dot > kSameWay * std::sqrt(length * lengthBefore) &&
                       length >= kSteadyShrink * kSteadyShrink * lengthBefore;
    steps_ = alike ? steps_ + 1 : 0;
    before_ = moves;
    return steps_ >= kCrawlingSteps;
}

void TPPFlow::CrawlDetector::Reset() {
    steps_ = 0;
    before_ = {};
}

TPPFlow::TPPFlow(const TRaster& pictureA, const TRaster& pictureB, const TMonoRaster* maskA,
                 const TMonoRaster* maskB, bool equalize)
    : TPPFlow(pictureA, pictureB, maskA, maskB, equalize, DoubleQuad::FromRect(pictureA.GetBounds())) {}

TPPFlow::TPPFlow(const TRaster& pictureA, const TRaster& pictureB, const TMonoRaster* maskA,
                 const TMonoRaster* maskB, bool equalize, const DoubleQuad& start)
    : imageA_(pictureA), imageB_(pictureB), start_(start), quad_(start) {
    if (equalize) {
        imageA_.Equalize();
        imageB_.Equalize();
    }
    valid_ = Prepare(maskA, maskB);
    if (!valid_) {
        match_ = kFailed;
        topLevel_ = 0;
    }
}

TPPFlow::~TPPFlow() = default;

int32_t TPPFlow::ChooseTopLevel(int32_t width, int32_t height) {
    int32_t level = 0;
    while (std::min(width >> (level + 1), height >> (level + 1)) > kCoarsestHalfSide) ++level;
    return level;
}

bool TPPFlow::Prepare(const TMonoRaster* maskA, const TMonoRaster* maskB) {
    if (!QuadShapeOK(start_)) return false;
    TFullQuadMap placement(imageA_.GetBounds(), start_);
    const IntRect common = placement.GetBounds().Intersect(imageB_.GetBounds());
    if (!IsComparableOverlap(common)) return false;

    const FlowWarp placed = PlaceA(placement, maskA, maskB, common);
    overlap_ = NonZeroBounds(*placed.coverage);
    if (!IsComparableOverlap(overlap_)) return false;

    startPicture_ = CopyOver(*placed.picture, overlap_);
    startPicture_->MoveTo({0, 0});
    startCoverage_ = CopyOver(*placed.coverage, overlap_);
    startCoverage_->MoveTo({0, 0});
    const IntRect regionA = RegionOfA(placement);
    if (!IsComparableOverlap(regionA)) return false;
    topLevel_ = ChooseTopLevel(overlap_.Width(), overlap_.Height());
    BuildSide(sideB_, imageB_, overlap_);
    BuildSide(sideA_, imageA_, regionA);
    // A drawn much larger than its own pixels has fewer levels than the
    // overlap asks for.
    topLevel_ = std::min({topLevel_, sideA_.pyramid->LevelCount() - 1, sideB_.pyramid->LevelCount() - 1});
    BuildCoverage(sideA_, maskA, imageA_.GetBounds());
    BuildCoverage(sideB_, maskB, imageB_.GetBounds());
    return true;
}

FlowWarp TPPFlow::PlaceA(TFullQuadMap& placement, const TMonoRaster* maskA, const TMonoRaster* maskB,
                         const IntRect& rect) const {
    const HostPtr<TMonoRaster> coverageB = CoverageOver(maskB, imageB_.GetBounds(), rect);
    if (start_ == DoubleQuad::FromRect(imageA_.GetBounds())) {
        // The flat start's warp is the identity: A's own pixels where they
        // count.
        FlowWarp placed{CopyOver(imageA_, rect), CoverageOver(maskA, imageA_.GetBounds(), rect)};
        for (int32_t y = 0; y < rect.Height(); ++y) {
            uint8_t* picture = placed.picture->PixelAddress(0, y);
            uint8_t* coverage = placed.coverage->PixelAddress(0, y);
            const uint8_t* b = coverageB->PixelAddress(0, y);
            for (int32_t x = 0; x < rect.Width(); ++x) {
                coverage[x] &= b[x];
                if (coverage[x] == 0) picture[x] = 0;
            }
        }
        return placed;
    }
    // Only the part of A that the placement brings into rect is sampled.
    IntRect source;
    if (!SourceBox(placement, rect, source)) source = imageA_.GetBounds();
    const TMonoRaster picture(imageA_, source);
    HostPtr<TMonoRaster> coverage;
    if (maskA) coverage = CoverageOver(maskA, imageA_.GetBounds(), picture.GetBounds());
    const TFlowSampler sampler(picture, coverage.get());
    return sampler.Warp(placement, rect, coverageB.get());
}

IntRect TPPFlow::RegionOfA(TFullQuadMap& placement) const {
    const int32_t reach = std::max(
        kMinRegionReach, static_cast<int32_t>(kRegionReach * std::max(overlap_.Width(), overlap_.Height())));
    IntRect region;
    if (!SourceBox(placement, overlap_.Inset(-reach, -reach), region)) region = imageA_.GetBounds();
    return region.Intersect(imageA_.GetBounds());
}

void TPPFlow::BuildSide(Side& side, const TMonoRaster& picture, const IntRect& region) {
    side = Side{};
    const TMonoRaster part(picture, region);
    side.region = part.GetBounds();
    side.pyramid.reset(new TGaussPyramid(part, PyramidBorder::kMidGrey));
}

void TPPFlow::BuildCoverage(Side& side, const TMonoRaster* mask, const IntRect& bounds) const {
    HostPtr<TMonoRaster> coverage = CoverageOver(mask, bounds, side.region);
    coverage->MoveTo({0, 0});
    side.coverage.reserve(static_cast<std::size_t>(topLevel_) + 1);
    for (int32_t level = 0; level <= topLevel_; ++level) {
        HostPtr<TMonoRaster> above = level < topLevel_ ? ReduceCoverage(*coverage) : nullptr;
        side.coverage.push_back(std::move(coverage));
        coverage = std::move(above);
    }
}

IntRect TPPFlow::LevelRect(const Side& side, int32_t level) {
    return {0, 0, side.pyramid->LevelWidth(level), side.pyramid->LevelHeight(level)};
}

HostPtr<TMonoRaster> TPPFlow::LevelPicture(const Side& side, int32_t level) {
    const TGaussPyramid& pyramid = *side.pyramid;
    const int32_t width = pyramid.LevelWidth(level), height = pyramid.LevelHeight(level);
    HostPtr<TMonoRaster> picture(new TMonoRaster(LevelRect(side, level)));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(picture->PixelAddress(0, y), pyramid.LevelPixelAddress(0, y, level),
                    static_cast<std::size_t>(width));
    return picture;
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
        int32_t x = 0;
#ifdef __SSE2__
        // Sixteen pixels at once; uncounted ones enter as zeros, which add
        // nothing. The 32-bit lanes of the square sums take kBatchesPerFlush
        // batches before they are added into the totals.
        const __m128i zero = _mm_setzero_si128();
        while (x + kNccBatch <= width) {
            __m128i squaresA = zero, squaresB = zero, products = zero, sums = zero, counts = zero;
            for (int32_t batch = 0; batch < kBatchesPerFlush && x + kNccBatch <= width;
                 ++batch, x += kNccBatch) {
                const auto load = [&](const uint8_t* at) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + x));
                };
                const __m128i counted = _mm_xor_si128(_mm_cmpeq_epi8(load(c), zero), _mm_set1_epi8(-1));
                const __m128i va = _mm_and_si128(load(a), counted), vb = _mm_and_si128(load(b), counted);
                const __m128i lowA = _mm_unpacklo_epi8(va, zero), highA = _mm_unpackhi_epi8(va, zero);
                const __m128i lowB = _mm_unpacklo_epi8(vb, zero), highB = _mm_unpackhi_epi8(vb, zero);
                squaresA = _mm_add_epi32(
                    squaresA, _mm_add_epi32(_mm_madd_epi16(lowA, lowA), _mm_madd_epi16(highA, highA)));
                squaresB = _mm_add_epi32(
                    squaresB, _mm_add_epi32(_mm_madd_epi16(lowB, lowB), _mm_madd_epi16(highB, highB)));
                products = _mm_add_epi32(
                    products, _mm_add_epi32(_mm_madd_epi16(lowA, lowB), _mm_madd_epi16(highA, highB)));
                // Byte sums land in the two 64-bit halves.
                counts = _mm_add_epi64(counts, _mm_sad_epu8(_mm_and_si128(counted, _mm_set1_epi8(1)), zero));
                const __m128i sadA = _mm_sad_epu8(va, zero), sadB = _mm_sad_epu8(vb, zero);
                sums = _mm_add_epi64(
                    sums, _mm_add_epi64(_mm_unpacklo_epi64(sadA, sadB), _mm_unpackhi_epi64(sadA, sadB)));
            }
            alignas(16) int64_t halves[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
            sumA += halves[0];
            sumB += halves[1];
            n += Halves64(counts);
            sumAA += Lanes32(squaresA);
            sumBB += Lanes32(squaresB);
            sumAB += Lanes32(products);
        }
#endif
        for (; x < width; ++x) {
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
    // The sums of the cube's four differences, not their quarter: the shift
    // that quarters them rounds down, adding three eighths of a grey level
    // below every difference. Such an offset in Et pulls the solution off
    // the alignment (the scale and perspective terms most, which the
    // corners far from the overlap show many times over). Scaling all three
    // derivatives alike leaves the solution as it is. They are formed row
    // by row, two at a time, and summed while they are at hand.
    const TRasterDerivatives derivatives(p, q);
    const int32_t width = derivatives.Width(), height = derivatives.Height();
    TFlowNormalEquations equations(width, height, std::max(std::min(width, coverage.Width()) - 1, 0));
    constexpr int kRowsAtOnce = 2, kArrays = 3;
    const std::size_t length = static_cast<std::size_t>(width);
    HostVector<int16_t> values(kRowsAtOnce * kArrays * length);
    const auto rowAt = [&](int32_t y) {
        int16_t* ex = values.data() + static_cast<std::size_t>(y % kRowsAtOnce) * kArrays * length;
        int16_t* ey = ex + length;
        int16_t* et = ey + length;
        derivatives.ComputeRow(y, false, ex, ey, et);
        return DerivativeRow{ex, ey, et, coverage.PixelAddress(0, y), coverage.PixelAddress(0, y + 1)};
    };
    const int32_t rows = std::min(height, coverage.Height()) - 1;
    int32_t y = 0;
    for (; y + 1 < rows; y += 2) equations.AddTwoRows(y, rowAt(y), rowAt(y + 1));
    if (y < rows) equations.AddRow(y, rowAt(y));
    return equations.MovedCorners();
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

DoubleQuad TPPFlow::ToLevel(const DoubleQuad& placement, int32_t level) const {
    TFullQuadMap map(imageA_.GetBounds(), placement);
    const double scale = static_cast<double>(1 << level);
    const IntRect levelRect = LevelRect(sideA_, level);
    const DoublePoint region(sideA_.region.TopLeft()), overlap(overlap_.TopLeft());
    DoubleQuad quad;
    for (int k = 0; k < 4; ++k)
        quad[k] =
            (map.MapPointFromSource(region + DoublePoint(levelRect.Corner(k)) * scale) - overlap) / scale;
    return quad;
}

DoubleQuad TPPFlow::FromLevel(const DoubleQuad& levelQuad, int32_t level) const {
    TFullQuadMap map(LevelRect(sideA_, level), levelQuad);
    const double scale = static_cast<double>(1 << level);
    const DoublePoint region(sideA_.region.TopLeft()), overlap(overlap_.TopLeft());
    const IntRect bounds = imageA_.GetBounds();
    DoubleQuad placement;
    for (int k = 0; k < 4; ++k)
        placement[k] =
            map.MapPointFromSource((DoublePoint(bounds.Corner(k)) - region) / scale) * scale + overlap;
    return placement;
}

TPPFlow::StepOutcome TPPFlow::Step(const LevelPair& pair, const DoubleQuad& quad) {
    StepOutcome out{kFailed, quad, 0, {}};
    TFullQuadMap map(pair.levelA, quad);
    const IntRect frame = pair.pictureB->GetBounds();
    out.warp = pair.samplerA->Warp(map, frame, pair.coverageB);
    out.score = NormalizedCorrelation(*out.warp.picture, *pair.pictureB, *out.warp.coverage);
    if (out.score < 0) return out;
    const DoubleQuad moved = EstimateMotion(*out.warp.picture, *pair.pictureB, *out.warp.coverage);
    if (!QuadShapeOK(moved)) {
        out.score = kFailed;
        return out;
    }
    // The update moves B's frame; the estimate follows it.
    TFullQuadMap update(frame, moved);
    update.Concatenate(map);
    out.update = update.MapRectFromSource(pair.levelA);
    out.cornerMove = out.update.MaxCornerDistance(quad);
    return out;
}

void TPPFlow::FlowAtLevel(int32_t level, DoubleQuad& quad, TStatusMessage* status, StepOutcome& last) {
    const HostPtr<TFlowSampler> samplerA(new TFlowSampler(
        *LevelPicture(sideA_, level), sideA_.coverage[static_cast<std::size_t>(level)].get()));
    const LevelPair pair{samplerA.get(), LevelRect(sideA_, level), LevelPicture(sideB_, level),
                         sideB_.coverage[static_cast<std::size_t>(level)].get()};
    const bool finest = level == 0;
    double previous = kNoPreviousMatch, previousMove = kNoPreviousMove;
    double best = kFailed;
    DoubleQuad bestQuad = quad, plainUpdate = quad;
    CrawlDetector crawl;
    bool stretched = false;
    int32_t decreases = 0, steps = 0;
    for (;;) {
        StepOutcome step = Step(pair, quad);
        if (stretched && !(step.score >= previous)) {
            // The stretched estimate went too far: the plain update after all.
            quad = plainUpdate;
            step = Step(pair, quad);
            crawl.Reset();
        }
        stretched = false;
        match_ = step.score;
        if (match_ < 0) break;
        const bool settled =
            finest ? step.cornerMove < kSettledMoveFinest ||
                         (step.cornerMove < kSettledMove && step.cornerMove > kSteadyShrink * previousMove)
                   : step.cornerMove < kSettledMove;
        previousMove = step.cornerMove;
        const bool done = settled || decreases >= kMaxDecreases || steps >= kMaxSteps;
        // At full resolution the placement the last step measured is the
        // result, scored as measured: its update is below any use when
        // settled, and no better known after the last decrease.
        if (done && finest) {
            last = std::move(step);
            break;
        }
        if (match_ > best) {
            best = match_;
            bestQuad = quad;
        }
        if (done) {
            // A coarser level that ends on decreases has left its best
            // alignment behind: the next level starts from there.
            quad = decreases >= kMaxDecreases ? bestQuad : step.update;
            break;
        }
        const bool crawling =
            crawl.Crawls(quad, step.update, match_ > previous) && step.cornerMove >= kCrawlingMove;
        const DoubleQuad stretch = crawling ? Stretched(quad, step.update) : step.update;
        stretched = crawling && QuadShapeOK(stretch);
        plainUpdate = step.update;
        quad = stretched ? stretch : step.update;
        ++steps;
        if (previous > match_) ++decreases;
        previous = match_;
        ShowStatusOn(status, kFlowIterateText, level, steps, match_);
    }
    if (steps >= kMaxSteps) match_ = kFailed;
    if (steps == 0) ShowStatusOn(status, kFlowIterateText, level, 0, match_);
}

void TPPFlow::ScoreResult(FlowWarp& result) {
    TMonoRaster& common = *result.coverage;
    for (int32_t y = 0; y < common.Height(); ++y) {
        uint8_t* both = common.PixelAddress(0, y);
        const uint8_t* start = startCoverage_->PixelAddress(0, y);
        for (int32_t x = 0; x < common.Width(); ++x) both[x] &= start[x];
    }
    const HostPtr<TMonoRaster> neighbour = LevelPicture(sideB_, 0);
    startScore_ = NormalizedCorrelation(*startPicture_, *neighbour, common);
    resultScore_ = NormalizedCorrelation(*result.picture, *neighbour, common);
}

void TPPFlow::RunLevels(TStatusMessage* status) {
    DoubleQuad placement = start_;
    StepOutcome last{kFailed, {}, 0, {}};
    for (int32_t level = topLevel_; level >= 0; --level) {
        DoubleQuad levelQuad = ToLevel(placement, level);
        FlowAtLevel(level, levelQuad, status, last);
        if (match_ < 0) return;
        placement = FromLevel(levelQuad, level);
        if (!QuadShapeOK(placement)) {
            match_ = kFailed;
            return;
        }
        if (status) status->Show(kLevelText, level);
    }
    TFullQuadMap placed(imageA_.GetBounds(), placement);
    if (!IsComparableOverlap(placed.GetBounds().Intersect(imageB_.GetBounds()))) {
        match_ = kFailed;
        return;
    }
    ScoreResult(last.warp);
    quad_ = placement;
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
