#include "perspective/TFlowSampler.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/ProcessorFeatures.h"
#include "geometry/ProjectiveMatrix.h"
#include "geometry/TQuadMap.h"

namespace vl {

namespace {

constexpr uint8_t kCounts = 255;
constexpr float kPositionSlack = 1.0f / 1024;
// A sample that does not count. Shares are 0 or at least kPositionSlack²:
// any share of this leaves the interpolated sum negative.
constexpr float kNotCounted = -1e9f;
constexpr float kRoundHalf = 0.5f;

// One row of a warp: the homogeneous source point of its first pixel, and
// its step per pixel, in the source's own frame.
struct RowStart {
    float x, y, w;
};

// The interpolated value of a position in the source's frame, or a negative
// value when it lies outside the pixel centres (by more than the slack) or
// takes a share from a pixel that does not count. The arithmetic is the
// batched one's, lane for lane.
float Interpolate(const float* samples, int32_t stride, int32_t lastX, int32_t lastY, float fx, float fy) {
    if (!(fx > -kPositionSlack && fx < lastX + kPositionSlack && fy > -kPositionSlack &&
          fy < lastY + kPositionSlack))
        return kNotCounted;
    const auto cell = [](float f, int32_t last, int32_t& index, float& share) {
        f = std::min(std::max(f, 0.0f), static_cast<float>(last));
        const float start =
            std::min(static_cast<float>(static_cast<int32_t>(f)), static_cast<float>(last - 1));
        share = f - start;
        if (share < kPositionSlack) share = 0;
        if (share > 1 - kPositionSlack) share = 1;
        index = static_cast<int32_t>(start);
    };
    int32_t ix, iy;
    float tx, ty;
    cell(fx, lastX, ix, tx);
    cell(fy, lastY, iy, ty);
    const float* top = samples + static_cast<std::ptrdiff_t>(iy) * stride + ix;
    const float* bottom = top + stride;
    return (1 - ty) * ((1 - tx) * top[0] + tx * top[1]) + ty * ((1 - tx) * bottom[0] + tx * bottom[1]);
}

// The four samples of each of lanes cells (top-left at column ix[k], row
// iy[k]): s00 and s10 along its row, s01 and s11 along the row below.
inline void LoadCells(const float* samples, int32_t stride, const int32_t* ix, const int32_t* iy, int lanes,
                      float* s00, float* s10, float* s01, float* s11) {
    for (int k = 0; k < lanes; ++k) {
        const float* top = samples + static_cast<std::ptrdiff_t>(iy[k]) * stride + ix[k];
        s00[k] = top[0];
        s10[k] = top[1];
        s01[k] = top[stride];
        s11[k] = top[stride + 1];
    }
}

#ifdef VISTALOOM_HAS_AVX2_PATHS
// The cell of eight positions, as the four-lane rule below forms it.
VISTALOOM_AVX2 void WideCell(const __m256& position, int32_t last, __m256i& index, __m256& share) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 f = _mm256_min_ps(_mm256_max_ps(position, zero), _mm256_set1_ps(static_cast<float>(last)));
    const __m256 first = _mm256_min_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(f)),
                                       _mm256_set1_ps(static_cast<float>(last - 1)));
    share = _mm256_sub_ps(f, first);
    share = _mm256_andnot_ps(_mm256_cmp_ps(share, _mm256_set1_ps(kPositionSlack), _CMP_LT_OQ), share);
    const __m256 full = _mm256_cmp_ps(share, _mm256_set1_ps(1 - kPositionSlack), _CMP_GT_OQ);
    share = _mm256_or_ps(_mm256_and_ps(full, _mm256_set1_ps(1.0f)), _mm256_andnot_ps(full, share));
    index = _mm256_cvttps_epi32(first);
}

// Eight 32-bit lanes of values within 0..255, stored as eight bytes.
VISTALOOM_AVX2 void StoreWideBytes(uint8_t* to, const __m256i& lanes) {
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    const int64_t bytes = _mm_cvtsi128_si64(_mm_packus_epi16(words, words));
    std::memcpy(to, &bytes, sizeof bytes);
}

// Eight pixels at once on processors that have AVX2: the same operations as
// the four-lane loop below, lane for lane (no fused multiply-add), so every
// pixel comes out as it does there. Warps the pixels of the row from column
// 0 in groups of eight and returns the first column left.
VISTALOOM_AVX2 int32_t WarpRowAvx2(const float* samples, int32_t stride, int32_t lastX, int32_t lastY,
                                   const RowStart& start, const RowStart& step, int32_t width,
                                   const uint8_t* counts, uint8_t* picture, uint8_t* coverage) {
    constexpr int32_t kLanes = 8;
    const __m256 offsets = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    int32_t column = 0;
    for (; column + kLanes <= width; column += kLanes) {
        uint64_t targetCounts = ~uint64_t{0};
        if (counts) {
            std::memcpy(&targetCounts, counts + column, sizeof targetCounts);
            // Pixels outside the target's coverage stay 0, as cleared.
            if (targetCounts == 0) continue;
        }
        const __m256 along = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(column)), offsets);
        const __m256 w = _mm256_add_ps(_mm256_set1_ps(start.w), _mm256_mul_ps(along, _mm256_set1_ps(step.w)));
        const __m256 inverse = _mm256_div_ps(one, w);
        const __m256 fx = _mm256_mul_ps(
            _mm256_add_ps(_mm256_set1_ps(start.x), _mm256_mul_ps(along, _mm256_set1_ps(step.x))), inverse);
        const __m256 fy = _mm256_mul_ps(
            _mm256_add_ps(_mm256_set1_ps(start.y), _mm256_mul_ps(along, _mm256_set1_ps(step.y))), inverse);
        const __m256 inside = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(fx, _mm256_set1_ps(-kPositionSlack), _CMP_GT_OQ),
                          _mm256_cmp_ps(fx, _mm256_set1_ps(lastX + kPositionSlack), _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(fy, _mm256_set1_ps(-kPositionSlack), _CMP_GT_OQ),
                          _mm256_cmp_ps(fy, _mm256_set1_ps(lastY + kPositionSlack), _CMP_LT_OQ)));
        __m256i ix, iy;
        __m256 tx, ty;
        WideCell(fx, lastX, ix, tx);
        WideCell(fy, lastY, iy, ty);
        // Loaded one by one: gathers are slow on many processors.
        alignas(32) int32_t ixs[kLanes], iys[kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(ixs), ix);
        _mm256_store_si256(reinterpret_cast<__m256i*>(iys), iy);
        alignas(32) float t00[kLanes], t10[kLanes], t01[kLanes], t11[kLanes];
        LoadCells(samples, stride, ixs, iys, kLanes, t00, t10, t01, t11);
        const __m256 s00 = _mm256_load_ps(t00), s10 = _mm256_load_ps(t10);
        const __m256 s01 = _mm256_load_ps(t01), s11 = _mm256_load_ps(t11);
        const __m256 restX = _mm256_sub_ps(one, tx);
        const __m256 upper = _mm256_add_ps(_mm256_mul_ps(restX, s00), _mm256_mul_ps(tx, s10));
        const __m256 lower = _mm256_add_ps(_mm256_mul_ps(restX, s01), _mm256_mul_ps(tx, s11));
        const __m256 sum =
            _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, ty), upper), _mm256_mul_ps(ty, lower));
        __m256i counted = _mm256_castps_si256(_mm256_and_ps(inside, _mm256_cmp_ps(sum, zero, _CMP_GE_OQ)));
        if (counts) {
            const __m256i lanes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(targetCounts)));
            counted = _mm256_andnot_si256(_mm256_cmpeq_epi32(lanes, _mm256_setzero_si256()), counted);
        }
        const __m256i values =
            _mm256_and_si256(counted, _mm256_cvttps_epi32(_mm256_add_ps(sum, _mm256_set1_ps(kRoundHalf))));
        StoreWideBytes(picture + column, values);
        StoreWideBytes(coverage + column, _mm256_and_si256(counted, _mm256_set1_epi32(kCounts)));
    }
    return column;
}

#endif

}  // namespace

TFlowSampler::TFlowSampler(const TMonoRaster& picture, const TMonoRaster* coverage)
    : bounds_(picture.GetBounds()),
      samples_(static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height())) {
    float* out = samples_.data();
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* values = picture.PixelAddress(0, y);
        const uint8_t* counts = coverage ? coverage->PixelAddress(0, y) : nullptr;
        for (int32_t x = 0; x < picture.Width(); ++x)
            *out++ = counts && counts[x] != kCounts ? kNotCounted : static_cast<float>(values[x]);
    }
}

FlowWarp TFlowSampler::Warp(TQuadMap& map, const IntRect& target, const TMonoRaster* targetCoverage) const {
    FlowWarp warp{HostPtr<TMonoRaster>(new TMonoRaster(target)),
                  HostPtr<TMonoRaster>(new TMonoRaster(target))};
    warp.picture->FillRect(0, kAllRect);
    warp.coverage->FillRect(0, kAllRect);
    const int32_t stride = bounds_.Width(), lastX = bounds_.Width() - 1, lastY = bounds_.Height() - 1;
    if (lastX < 1 || lastY < 1) return warp;
    // (x, y, 1) · M is the homogeneous source point of target pixel (x, y);
    // the source's top-left is taken off in the same coordinates.
    const Matrix3x3& toSource = map.Forward();
    const DoublePoint origin(bounds_.TopLeft());
    const RowStart step{static_cast<float>(toSource[0][0] - origin.x * toSource[0][2]),
                        static_cast<float>(toSource[0][1] - origin.y * toSource[0][2]),
                        static_cast<float>(toSource[0][2])};
    const float* samples = samples_.data();
    for (int32_t row = 0; row < target.Height(); ++row) {
        const double x = target.left, y = target.top + row;
        const double w = x * toSource[0][2] + y * toSource[1][2] + toSource[2][2];
        const RowStart start{
            static_cast<float>(x * toSource[0][0] + y * toSource[1][0] + toSource[2][0] - origin.x * w),
            static_cast<float>(x * toSource[0][1] + y * toSource[1][1] + toSource[2][1] - origin.y * w),
            static_cast<float>(w)};
        uint8_t* picture = warp.picture->PixelAddress(0, row);
        uint8_t* coverage = warp.coverage->PixelAddress(0, row);
        const uint8_t* counts = targetCoverage ? targetCoverage->PixelAddress(0, row) : nullptr;
        int32_t column = 0;
#ifdef VISTALOOM_HAS_AVX2_PATHS
        if (HasAvx2())
            column = WarpRowAvx2(samples, stride, lastX, lastY, start, step, target.Width(), counts, picture,
                                 coverage);
#endif
#ifdef __SSE2__
        constexpr int32_t kLanes = 4;
        const __m128 offsets = _mm_setr_ps(0, 1, 2, 3);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 slack = _mm_set1_ps(kPositionSlack), nearlyOne = _mm_set1_ps(1 - kPositionSlack);
        // The cell of four positions, clamped into the pixel centres (a
        // position that is no number becomes 0, as the lane is not counted
        // anyway), as the scalar rule forms it.
        const auto cell = [&](__m128 f, int32_t last, int32_t* index, __m128& share) {
            f = _mm_min_ps(_mm_max_ps(f, zero), _mm_set1_ps(static_cast<float>(last)));
            const __m128 start =
                _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(f)), _mm_set1_ps(static_cast<float>(last - 1)));
            share = _mm_sub_ps(f, start);
            share = _mm_andnot_ps(_mm_cmplt_ps(share, slack), share);
            const __m128 full = _mm_cmpgt_ps(share, nearlyOne);
            share = _mm_or_ps(_mm_and_ps(full, one), _mm_andnot_ps(full, share));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(start));
        };
        for (; column + kLanes <= target.Width(); column += kLanes) {
            const __m128 along = _mm_add_ps(_mm_set1_ps(static_cast<float>(column)), offsets);
            const __m128 w = _mm_add_ps(_mm_set1_ps(start.w), _mm_mul_ps(along, _mm_set1_ps(step.w)));
            const __m128 inverse = _mm_div_ps(one, w);
            const __m128 fx =
                _mm_mul_ps(_mm_add_ps(_mm_set1_ps(start.x), _mm_mul_ps(along, _mm_set1_ps(step.x))), inverse);
            const __m128 fy =
                _mm_mul_ps(_mm_add_ps(_mm_set1_ps(start.y), _mm_mul_ps(along, _mm_set1_ps(step.y))), inverse);
            const __m128 inside =
                _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(fx, _mm_set1_ps(-kPositionSlack)),
                                      _mm_cmplt_ps(fx, _mm_set1_ps(lastX + kPositionSlack))),
                           _mm_and_ps(_mm_cmpgt_ps(fy, _mm_set1_ps(-kPositionSlack)),
                                      _mm_cmplt_ps(fy, _mm_set1_ps(lastY + kPositionSlack))));
            alignas(16) int32_t ix[kLanes], iy[kLanes];
            __m128 tx, ty;
            cell(fx, lastX, ix, tx);
            cell(fy, lastY, iy, ty);
            alignas(16) float s00[kLanes], s10[kLanes], s01[kLanes], s11[kLanes];
            LoadCells(samples, stride, ix, iy, kLanes, s00, s10, s01, s11);
            const __m128 restX = _mm_sub_ps(one, tx);
            const __m128 upper =
                _mm_add_ps(_mm_mul_ps(restX, _mm_load_ps(s00)), _mm_mul_ps(tx, _mm_load_ps(s10)));
            const __m128 lower =
                _mm_add_ps(_mm_mul_ps(restX, _mm_load_ps(s01)), _mm_mul_ps(tx, _mm_load_ps(s11)));
            const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, ty), upper), _mm_mul_ps(ty, lower));
            __m128i counted = _mm_castps_si128(_mm_and_ps(inside, _mm_cmpge_ps(sum, zero)));
            if (counts) {
                int32_t bytes;
                std::memcpy(&bytes, counts + column, sizeof bytes);
                const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
                const __m128i lanes = _mm_unpacklo_epi16(words, _mm_setzero_si128());
                counted = _mm_andnot_si128(_mm_cmpeq_epi32(lanes, _mm_setzero_si128()), counted);
            }
            const __m128i values =
                _mm_and_si128(counted, _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(kRoundHalf))));
            const auto store = [](uint8_t* to, __m128i lanes) {
                const __m128i words = _mm_packs_epi32(lanes, lanes);
                const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                std::memcpy(to, &bytes, sizeof bytes);
            };
            store(picture + column, values);
            store(coverage + column, _mm_and_si128(counted, _mm_set1_epi32(kCounts)));
        }
#endif
        for (; column < target.Width(); ++column) {
            if (counts && counts[column] == 0) continue;
            const float along = static_cast<float>(column);
            const float inverse = 1.0f / (start.w + along * step.w);
            const float sum = Interpolate(samples, stride, lastX, lastY, (start.x + along * step.x) * inverse,
                                          (start.y + along * step.y) * inverse);
            if (!(sum >= 0)) continue;
            picture[column] = static_cast<uint8_t>(static_cast<int32_t>(sum + kRoundHalf));
            coverage[column] = kCounts;
        }
    }
    return warp;
}

}  // namespace vl
