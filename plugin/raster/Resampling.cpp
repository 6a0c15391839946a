// Warping a raster through a quad map. The map's scan hands out, row by row
// from the top, the destination span [xLeft, xRight] with a perspective-
// correct start point and per-pixel step; each destination pixel looks its
// source position up by inverse mapping (u / q, v / q), and the position is
// stepped along the row by one addition per quantity and one reciprocal.
//
// Principles shared by every warp here:
// - The stepping is sequential single precision: skipping pixels (clipped
//   away by the destination) still steps through them, so every written
//   pixel is bit for bit what the unclipped scan gives.
// - Spans of a single pixel are not drawn.
// - Source positions are in the source's own frame; positions outside give
//   the outside values (nearest) or missing neighbours (bilinear), never a
//   read outside the buffers. Destinations are clipped to their extent.
// - Float to integer conversions truncate toward zero; a bilinear sum is
//   clamped to 0..255 before truncation, so extrapolated border samples
//   saturate instead of wrapping.
#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "geometry/TQuadMap.h"
#include "raster/MapDest.h"
#include "raster/TColorRaster.h"
#include "raster/TImage.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

// Nearest samples outside the source.
constexpr uint32_t kMonoOutside = 255;
constexpr uint32_t kColorOutside = 0x00FF0000u;
constexpr uint32_t kColourBytesMask = 0x00FFFFFFu;
// Positions beyond this are far outside any raster; clamping them keeps the
// integer conversion defined (also for the non-finite positions of points on
// the vanishing line).
constexpr float kFarCoordinate = 1073741824.0f;
// The first double past the int range.
constexpr double kIntRangeEnd = 2147483648.0;
// The deepest level the filtered sampler can address.
constexpr int32_t kMaxLevels = 32;

int32_t TruncateCoordinate(float f) {
    const float bounded = f > -kFarCoordinate ? (f < kFarCoordinate ? f : kFarCoordinate) : -kFarCoordinate;
    return static_cast<int32_t>(bounded);
}

float ClampToByteRange(float sum) {
    return sum < 0.0f ? 0.0f : (sum > 255.0f ? 255.0f : sum);
}

// One level of a source as the samplers see it: width and height of the
// bilinear rule (the stored size shifted right by the level, possibly 0) and
// the level buffer's own size (at least 1) for addressing and clamping.
struct LevelView {
    const uint8_t* base = nullptr;
    int32_t stride = 0;  // pixels per buffer row
    int32_t width = 0;
    int32_t height = 0;
    int32_t bufferHeight = 0;

    static LevelView Of(const TRaster& raster, int32_t level) {
        LevelView view;
        view.base = raster.LevelData(level);
        view.stride = raster.LevelRowLength(level);
        view.width = raster.RowLength() >> level;
        view.height = raster.Height() >> level;
        view.bufferHeight = raster.LevelHeight(level);
        return view;
    }
};

// The source's top-left in the sampling frame: bounds' corner, plus the first
// stored column of a slice.
IntPoint SamplingOrigin(const TRaster& source) {
    return source.GetBounds().TopLeft() + IntPoint{source.StoredLeft(), 0};
}

// The integer cell of a bilinear position and its fractions. A position
// between −2 and −1 snaps to cell −1 with no fraction.
struct Cell {
    int32_t ix, iy;
    float tx, ty;

    Cell(float fx, float fy) : ix(TruncateCoordinate(fx)), iy(TruncateCoordinate(fy)) {
        tx = fx - static_cast<float>(ix);
        ty = fy - static_cast<float>(iy);
        if (ix == -2) {
            ix = -1;
            tx = 0.0f;
        }
        if (iy == -2) {
            iy = -1;
            ty = 0.0f;
        }
    }
    bool FarOutside(const LevelView& level) const {
        return ix >= level.width || ix < -1 || iy >= level.height || iy < -1;
    }
    bool Interior(const LevelView& level) const {
        return ix >= 0 && ix + 1 < level.width && iy >= 0 && iy + 1 < level.height;
    }
};

// Bilinear weights formed as 1 − tx − ty + tx·ty, tx − tx·ty, ty − tx·ty and
// tx·ty in single precision.
struct Weights {
    float w00, w10, w01, w11;
    explicit Weights(const Cell& c) {
        const float txy = c.tx * c.ty;
        w00 = 1.0f - c.tx - c.ty + txy;
        w10 = c.tx - txy;
        w01 = c.ty - txy;
        w11 = txy;
    }
};

uint32_t BilinearMono(const LevelView& level, float fx, float fy) {
    const Cell cell(fx, fy);
    if (cell.FarOutside(level)) return 0;
    const Weights w(cell);
    const uint8_t* p = level.base + static_cast<std::ptrdiff_t>(cell.iy) * level.stride + cell.ix;
    float sum;
    if (cell.Interior(level)) {
        sum = w.w00 * p[0] + w.w10 * p[1] + w.w01 * p[level.stride] + w.w11 * p[level.stride + 1];
    } else {
        // Missing neighbours count as 0; leaving their terms out adds nothing.
        const bool left = cell.ix >= 0, right = cell.ix + 1 < level.width;
        const bool top = cell.iy >= 0, bottom = cell.iy + 1 < level.height;
        sum = 0.0f;
        if (top && left) sum = sum + w.w00 * p[0];
        if (top && right) sum = sum + w.w10 * p[1];
        if (bottom && left) sum = sum + w.w01 * p[level.stride];
        if (bottom && right) sum = sum + w.w11 * p[level.stride + 1];
    }
    return static_cast<uint32_t>(ClampToByteRange(sum));
}

// Four bytes of a pixel as float lanes; the lanes of one sum are evaluated
// exactly as the scalar rule, one multiply and one add at a time.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

#ifdef __SSE2__
// Bytes widened in registers; the same exact conversions as below.
Float4 Lanes(uint32_t pixel) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(pixel)), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
}

// Clamped to 0..255, truncated and narrowed without saturating anything
// that the clamp has not already bounded.
uint32_t Pack(Float4 sum) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i bytes = _mm_cvttps_epi32(clamped);
    const __m128i words = _mm_packs_epi32(bytes, bytes);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#else
Float4 Lanes(uint32_t pixel) {
    return Float4{static_cast<float>(pixel & 0xFF), static_cast<float>((pixel >> 8) & 0xFF),
                  static_cast<float>((pixel >> 16) & 0xFF), static_cast<float>(pixel >> 24)};
}

uint32_t Pack(Float4 sum) {
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, full = {255.0f, 255.0f, 255.0f, 255.0f};
    sum = sum < zero ? zero : sum;
    sum = sum > full ? full : sum;
    const Int4 bytes = __builtin_convertvector(sum, Int4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
#endif

uint32_t LoadPixel(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Colour bytes interpolated separately; alpha interpolated unless all four
// neighbours agree on it.
uint32_t Interpolate(const Weights& w, uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11) {
    const Float4 sum = Lanes(p00) * w.w00 + Lanes(p10) * w.w10 + Lanes(p01) * w.w01 + Lanes(p11) * w.w11;
    uint32_t value = Pack(sum);
    const uint32_t alpha = p00 >> 24;
    if ((p10 >> 24) == alpha && (p01 >> 24) == alpha && (p11 >> 24) == alpha)
        value = (value & kColourBytesMask) | (alpha << 24);
    return value;
}

uint32_t BilinearColor(const LevelView& level, float fx, float fy) {
    const Cell cell(fx, fy);
    const Weights w(cell);
    if (cell.Interior(level)) {
        const uint8_t* p = level.base + 4 * (static_cast<std::ptrdiff_t>(cell.iy) * level.stride + cell.ix);
        const std::ptrdiff_t below = 4 * static_cast<std::ptrdiff_t>(level.stride);
        return Interpolate(w, LoadPixel(p), LoadPixel(p + 4), LoadPixel(p + below), LoadPixel(p + below + 4));
    }
    // Near the border: missing neighbours take the colour of the nearest
    // stored pixel with alpha 0.
    const int32_t sx = std::clamp(cell.ix, 0, level.stride - 1);
    const int32_t sy = std::clamp(cell.iy, 0, level.bufferHeight - 1);
    const uint32_t substitute =
        LoadPixel(level.base + 4 * (static_cast<std::ptrdiff_t>(sy) * level.stride + sx)) & kColourBytesMask;
    if (cell.FarOutside(level)) return substitute;
    auto neighbour = [&](int32_t x, int32_t y) {
        if (x < 0 || x >= level.width || y < 0 || y >= level.height) return substitute;
        return LoadPixel(level.base + 4 * (static_cast<std::ptrdiff_t>(y) * level.stride + x));
    };
    return Interpolate(w, neighbour(cell.ix, cell.iy), neighbour(cell.ix + 1, cell.iy),
                       neighbour(cell.ix, cell.iy + 1), neighbour(cell.ix + 1, cell.iy + 1));
}

struct SourcePoint {
    float x, y;
};

#ifdef __SSE2__
// Four destination pixels at a time: their source positions, cells and
// weights in vector lanes, each lane formed by exactly the operations of the
// scalar rule (IEEE single precision, no contraction), so the results are the
// same bits.
constexpr int kLanes = 4;
// How many batches ahead the bilinear sampler prefetches source pixels.
constexpr std::ptrdiff_t kPrefetchBatches = 4;

struct FourPoints {
    __m128 x, y;
};

// TruncateCoordinate in each lane: NaN and positions below the far bound
// become the lower bound, positions above it the upper bound.
__m128i TruncateCoordinates(__m128 f) {
    const __m128 bounded =
        _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-kFarCoordinate)), _mm_set1_ps(kFarCoordinate));
    return _mm_cvttps_epi32(bounded);
}
#endif

// Nearest samples: the pixel at the truncated position, or the outside value.
template <int kBytes>
class Nearest {
public:
    static constexpr bool kFootprint = false;
    explicit Nearest(const TRaster& source)
        : level_(LevelView::Of(source, 0)), origin_(SamplingOrigin(source)) {}
    uint32_t operator()(SourcePoint at) const {
        return At(TruncateCoordinate(at.x) - origin_.x, TruncateCoordinate(at.y) - origin_.y);
    }
    static constexpr bool kBatched = true;
#ifdef __SSE2__
    __m128i operator()(const FourPoints& at) const {
        alignas(16) int32_t sx[kLanes], sy[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(sx),
                        _mm_sub_epi32(TruncateCoordinates(at.x), _mm_set1_epi32(origin_.x)));
        _mm_store_si128(reinterpret_cast<__m128i*>(sy),
                        _mm_sub_epi32(TruncateCoordinates(at.y), _mm_set1_epi32(origin_.y)));
        auto value = [&](int k) { return static_cast<int32_t>(At(sx[k], sy[k])); };
        return _mm_setr_epi32(value(0), value(1), value(2), value(3));
    }
#endif

private:
    // The stored pixel at (sx, sy) of the source's own frame, or the outside value.
    uint32_t At(int32_t sx, int32_t sy) const {
        if (sx < 0 || sx >= level_.width || sy < 0 || sy >= level_.height)
            return kBytes == 1 ? kMonoOutside : kColorOutside;
        const uint8_t* p = level_.base + kBytes * (static_cast<std::ptrdiff_t>(sy) * level_.stride + sx);
        return kBytes == 1 ? *p : LoadPixel(p);
    }

    LevelView level_;
    IntPoint origin_;
};

using BilinearRule = uint32_t (*)(const LevelView&, float, float);

// Bilinear samples of level 0.
template <BilinearRule kBilinear>
class Bilinear {
public:
    static constexpr bool kFootprint = false;
    explicit Bilinear(const TRaster& source)
        : level_(LevelView::Of(source, 0)), origin_(SamplingOrigin(source)) {}
    uint32_t operator()(SourcePoint at) const {
        return kBilinear(level_, at.x - static_cast<float>(origin_.x), at.y - static_cast<float>(origin_.y));
    }
    static constexpr bool kBatched = true;
#ifdef __SSE2__
    // Four samples; when all four cells lie inside the source they are
    // interpolated lane by lane, otherwise each goes the scalar way with its
    // border rules.
    __m128i operator()(const FourPoints& at) const {
        const __m128 fx = _mm_sub_ps(at.x, _mm_set1_ps(static_cast<float>(origin_.x)));
        const __m128 fy = _mm_sub_ps(at.y, _mm_set1_ps(static_cast<float>(origin_.y)));
        const __m128i ix = TruncateCoordinates(fx), iy = TruncateCoordinates(fy);
        const __m128i outside =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(ix, _mm_setzero_si128()),
                                      _mm_cmpgt_epi32(ix, _mm_set1_epi32(level_.width - 2))),
                         _mm_or_si128(_mm_cmplt_epi32(iy, _mm_setzero_si128()),
                                      _mm_cmpgt_epi32(iy, _mm_set1_epi32(level_.height - 2))));
        if (_mm_movemask_epi8(outside) != 0) {
            alignas(16) float x[kLanes], y[kLanes];
            _mm_store_ps(x, fx);
            _mm_store_ps(y, fy);
            auto value = [&](int k) { return static_cast<int32_t>(kBilinear(level_, x[k], y[k])); };
            return _mm_setr_epi32(value(0), value(1), value(2), value(3));
        }
        const __m128 tx = _mm_sub_ps(fx, _mm_cvtepi32_ps(ix)), ty = _mm_sub_ps(fy, _mm_cvtepi32_ps(iy));
        const __m128 txy = _mm_mul_ps(tx, ty);
        const FourWeights w{_mm_add_ps(_mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), tx), ty), txy),
                            _mm_sub_ps(tx, txy), _mm_sub_ps(ty, txy), txy};
        alignas(16) int32_t cx[kLanes], cy[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(cx), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(cy), iy);
        if constexpr (kBilinear == BilinearColor)
            return InterpolateColour(cx, cy, w);
        else
            return InterpolateMono(cx, cy, w);
    }
#endif

private:
#ifdef __SSE2__
    struct FourWeights {
        __m128 w00, w10, w01, w11;
    };

    // The sum of one channel, formed as the scalar rule forms it.
    static __m128 WeightedSum(const FourWeights& w, __m128 a, __m128 b, __m128 c, __m128 d) {
        return _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, w.w00), _mm_mul_ps(b, w.w10)), _mm_mul_ps(c, w.w01)),
            _mm_mul_ps(d, w.w11));
    }

    static __m128i ClampedBytes(__m128 sum) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
    }

    // Later batches continue in the same direction through the source:
    // asking for their cache lines now hides the wait for them. Only
    // addresses are formed (as integers); a prefetch reads nothing.
    void PrefetchAhead(std::ptrdiff_t first, std::ptrdiff_t last, int32_t bytesPerPixel) const {
        const std::ptrdiff_t below = bytesPerPixel * static_cast<std::ptrdiff_t>(level_.stride);
        const auto ahead =
            reinterpret_cast<std::uintptr_t>(level_.base) +
            static_cast<std::uintptr_t>(bytesPerPixel * (last + kPrefetchBatches * (last - first)));
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + static_cast<std::uintptr_t>(below)), _MM_HINT_T0);
    }

    std::ptrdiff_t Offset(const int32_t* cx, const int32_t* cy, int k) const {
        return static_cast<std::ptrdiff_t>(cy[k]) * level_.stride + cx[k];
    }

    // Each channel interpolated separately; alpha interpolated unless all
    // four neighbours agree on it.
    __m128i InterpolateColour(const int32_t* cx, const int32_t* cy, const FourWeights& w) const {
        // The four neighbours of each cell; each pair of a row is one load.
        const std::ptrdiff_t below = 4 * static_cast<std::ptrdiff_t>(level_.stride);
        __m128i top[kLanes], bottom[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            const uint8_t* p = level_.base + 4 * Offset(cx, cy, k);
            top[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            bottom[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + below));
        }
        PrefetchAhead(Offset(cx, cy, 0), Offset(cx, cy, kLanes - 1), 4);
        // Transposed into one register per neighbour, lanes in pixel order.
        const __m128i top01 = _mm_unpacklo_epi32(top[0], top[1]), top23 = _mm_unpacklo_epi32(top[2], top[3]);
        const __m128i bottom01 = _mm_unpacklo_epi32(bottom[0], bottom[1]);
        const __m128i bottom23 = _mm_unpacklo_epi32(bottom[2], bottom[3]);
        const __m128i a = _mm_unpacklo_epi64(top01, top23), b = _mm_unpackhi_epi64(top01, top23);
        const __m128i c = _mm_unpacklo_epi64(bottom01, bottom23), d = _mm_unpackhi_epi64(bottom01, bottom23);
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        auto channel = [&](__m128i pixels, int shift) {
            return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(shift)), byteMask));
        };
        __m128i value = _mm_setzero_si128();
        for (int shift = 0; shift < 32; shift += 8) {
            const __m128 sum =
                WeightedSum(w, channel(a, shift), channel(b, shift), channel(c, shift), channel(d, shift));
            value = _mm_or_si128(value, _mm_sll_epi32(ClampedBytes(sum), _mm_cvtsi32_si128(shift)));
        }
        const __m128i alpha = _mm_srli_epi32(a, 24);
        const __m128i agree = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(alpha, _mm_srli_epi32(b, 24)),
                                                          _mm_cmpeq_epi32(alpha, _mm_srli_epi32(c, 24))),
                                            _mm_cmpeq_epi32(alpha, _mm_srli_epi32(d, 24)));
        const __m128i kept =
            _mm_or_si128(_mm_and_si128(value, _mm_set1_epi32(kColourBytesMask)), _mm_slli_epi32(alpha, 24));
        return _mm_or_si128(_mm_and_si128(agree, kept), _mm_andnot_si128(agree, value));
    }

    __m128i InterpolateMono(const int32_t* cx, const int32_t* cy, const FourWeights& w) const {
        const std::ptrdiff_t below = level_.stride;
        int32_t p00[kLanes], p10[kLanes], p01[kLanes], p11[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            const uint8_t* p = level_.base + Offset(cx, cy, k);
            p00[k] = p[0];
            p10[k] = p[1];
            p01[k] = p[below];
            p11[k] = p[below + 1];
        }
        PrefetchAhead(Offset(cx, cy, 0), Offset(cx, cy, kLanes - 1), 1);
        auto lanes = [](const int32_t* v) { return _mm_cvtepi32_ps(_mm_setr_epi32(v[0], v[1], v[2], v[3])); };
        return ClampedBytes(WeightedSum(w, lanes(p00), lanes(p10), lanes(p01), lanes(p11)));
    }
#endif

    LevelView level_;
    IntPoint origin_;
};

// Level-filtered samples: the footprint of one destination pixel (the
// distance to the next pixel of the row and to the pixel below) picks two
// levels of the source's level cache, blended by where the footprint lies
// between them. A map that does not shrink samples level 0 half a pixel up
// and left. Levels are fetched from the cache on first use.
template <BilinearRule kBilinear, int kBytes>
class Filtered {
public:
    static constexpr bool kFootprint = true;
    static constexpr bool kBatched = false;
    explicit Filtered(const TRaster& source) : source_(source), origin_(SamplingOrigin(source)) {}

    uint32_t operator()(SourcePoint here, SourcePoint right, SourcePoint below) {
        const float d1 = Square(right.x - here.x) + Square(right.y - here.y);
        const float d2 = Square(below.x - here.x) + Square(below.y - here.y);
        const float x = here.x - 0.5f - static_cast<float>(origin_.x);
        const float y = here.y - 0.5f - static_cast<float>(origin_.y);
        if (d1 <= 1.0f && d2 <= 1.0f) return kBilinear(Level(0), x, y);
        // A footprint that is not finite (a neighbour on the vanishing line)
        // counts as far, like a position there.
        const double spread = std::sqrt(static_cast<double>(std::max(d1, d2)));
        const double d = spread < double{kFarCoordinate} ? spread : double{kFarCoordinate};
        const int32_t level =
            std::max(std::min(FloorLog2(static_cast<int32_t>(d)), source_.LevelCount() - 2), 0);
        const float scale = static_cast<float>(1 << level);
        const double t = (d - scale) / scale;
        // A footprint beyond the deepest level gives a weight past the int
        // range; it takes the low byte of the processor's out-of-range
        // result (0x80000000), as it always has, without the undefined cast.
        const double weight = t * 255;
        const int32_t k = weight < kIntRangeEnd ? static_cast<int32_t>(weight) & 0xFF : 0;
        const float lx = x / scale, ly = y / scale;
        const uint32_t s0 = kBilinear(Level(level), lx, ly);
        const uint32_t s1 = kBilinear(Level(level + 1), lx * 0.5f, ly * 0.5f);
        uint32_t blended = 0;
        for (int i = 0; i < kBytes; ++i) {
            const int32_t a = static_cast<int32_t>((s0 >> (8 * i)) & 0xFF);
            const int32_t b = static_cast<int32_t>((s1 >> (8 * i)) & 0xFF);
            blended |= static_cast<uint32_t>((((b - a) * k + a * 256) >> 8) & 0xFF) << (8 * i);
        }
        return blended;
    }

private:
    static float Square(float v) { return v * v; }
    const LevelView& Level(int32_t level) {
        LevelView& view = levels_[level];
        if (view.base == nullptr) view = LevelView::Of(source_, level);
        return view;
    }

    const TRaster& source_;
    IntPoint origin_;
    LevelView levels_[kMaxLevels];
};

using MonoNearest = Nearest<1>;
using ColorNearest = Nearest<4>;
using MonoBilinear = Bilinear<BilinearMono>;
using ColorBilinear = Bilinear<BilinearColor>;
using MonoFiltered = Filtered<BilinearMono, 1>;
using ColorFiltered = Filtered<BilinearColor, 4>;

void Advance(ScanVertex& point, const ScanVertex& step) {
    point.q += step.q;
    point.u += step.u;
    point.v += step.v;
    point.invQ = 1.0f / point.q;
}

SourcePoint SourcePosition(const ScanVertex& point) {
    return {point.u * point.invQ, point.v * point.invQ};
}

// The warp loop: walks the scan and puts one sample per destination pixel of
// every span (of two pixels or more) inside clip. Filtered samplers also
// step along the row below, from the map's row-below data at xLeft.
template <class Dest, class Sampler>
void WarpSpans(TQuadMap& map, Dest& dest, const IntRect& clip, Sampler& sample) {
    int32_t xLeft = 0, xRight = 0, y = 0;
    ScanVertex start{}, step{}, below{}, belowStep{};
    while (map.NextSpan(xLeft, xRight, y, start, step)) {
        if (xLeft >= xRight || y < clip.top || y >= clip.bottom) continue;
        const int32_t first = std::max(xLeft, clip.left), last = std::min(xRight, clip.right - 1);
        if (first > last) continue;
        if constexpr (Sampler::kFootprint) map.NextRowSpanPoint(xLeft, below, belowStep);
        for (int32_t x = xLeft; x < first; ++x) {
            Advance(start, step);
            if constexpr (Sampler::kFootprint) Advance(below, belowStep);
        }
        dest.StartRow(first, y);
        int32_t x = first;
#ifdef __SSE2__
        if constexpr (!Sampler::kFootprint && Sampler::kBatched) {
            // The stepping stays sequential, (q, u, v) of one pixel in one
            // register; only the reciprocals and products of four positions
            // are taken side by side.
            if (x + kLanes - 1 <= last) {
                __m128 state = _mm_setr_ps(start.q, start.u, start.v, 0.0f);
                const __m128 delta = _mm_setr_ps(step.q, step.u, step.v, 0.0f);
                for (; x + kLanes - 1 <= last; x += kLanes) {
                    __m128 p0 = state, p1 = _mm_add_ps(p0, delta), p2 = _mm_add_ps(p1, delta);
                    __m128 p3 = _mm_add_ps(p2, delta);
                    state = _mm_add_ps(p3, delta);
                    // From here p0, p1, p2 hold the q, u and v of the four pixels.
                    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
                    // The first pixel keeps the reciprocal it came with.
                    const __m128 invQ =
                        _mm_move_ss(_mm_div_ps(_mm_set1_ps(1.0f), p0), _mm_set_ss(start.invQ));
                    dest.PutFour(sample(FourPoints{_mm_mul_ps(p1, invQ), _mm_mul_ps(p2, invQ)}));
                    start.invQ = 1.0f / _mm_cvtss_f32(state);
                }
                alignas(16) float lanes[kLanes];
                _mm_store_ps(lanes, state);
                start.q = lanes[0];
                start.u = lanes[1];
                start.v = lanes[2];
            }
        }
#endif
        for (; x <= last; ++x) {
            const SourcePoint here = SourcePosition(start);
            Advance(start, step);
            if constexpr (Sampler::kFootprint) {
                const SourcePoint under = SourcePosition(below);
                Advance(below, belowStep);
                dest.Dest::Put(sample(here, SourcePosition(start), under));
            } else {
                dest.Dest::Put(sample(here));
            }
        }
    }
}

template <class ImageDest, class Sampler>
void WarpIntoImage(TQuadMap& map, TImage& image, const TRaster& source) {
    Sampler sampler(source);
    image.BeginPixels(map);
    ImageDest dest(image);
    WarpSpans(map, dest, image.GetViewRect(), sampler);
    image.EndPixels();
}

// A new raster over the map's bounds, cleared to 0, holding the warp.
template <class Raster, class RasterDest, class Sampler>
HostPtr<Raster> WarpToRaster(TQuadMap& map, const TRaster& source) {
    const IntRect bounds = map.GetBounds();
    HostPtr<Raster> raster(new Raster(bounds));
    std::memset(raster->Data(), 0,
                static_cast<std::size_t>(std::max(raster->StoredPixelCount(), 0)) * raster->BytesPerPixel());
    Sampler sampler(source);
    RasterDest dest(*raster, bounds.TopLeft());
    WarpSpans(map, dest, bounds, sampler);
    return raster;
}

}  // namespace

void TMonoRaster::MapInto(TQuadMap& map, TImage& image) const {
    WarpIntoImage<TMonoImageMapDest, MonoNearest>(map, image, *this);
}
void TMonoRaster::MapIntoBilinear(TQuadMap& map, TImage& image) const {
    WarpIntoImage<TMonoImageMapDest, MonoBilinear>(map, image, *this);
}
void TMonoRaster::MapIntoFiltered(TQuadMap& map, TImage& image) const {
    WarpIntoImage<TMonoImageMapDest, MonoFiltered>(map, image, *this);
}
HostPtr<TMonoRaster> TMonoRaster::MapToRaster(TQuadMap& map) const {
    return WarpToRaster<TMonoRaster, TMonoRasterMapDest, MonoNearest>(map, *this);
}
HostPtr<TMonoRaster> TMonoRaster::MapToRasterBilinear(TQuadMap& map) const {
    return WarpToRaster<TMonoRaster, TMonoRasterMapDest, MonoBilinear>(map, *this);
}
HostPtr<TMonoRaster> TMonoRaster::MapToRasterFiltered(TQuadMap& map) const {
    return WarpToRaster<TMonoRaster, TMonoRasterMapDest, MonoFiltered>(map, *this);
}

void TColorRaster::MapInto(TQuadMap& map, TImage& image) const {
    WarpIntoImage<TImageMapDest, ColorNearest>(map, image, *this);
}
void TColorRaster::MapIntoBilinear(TQuadMap& map, TImage& image) const {
    WarpIntoImage<TImageMapDest, ColorBilinear>(map, image, *this);
}
void TColorRaster::MapIntoFiltered(TQuadMap& map, TImage& image) const {
    WarpIntoImage<TImageMapDest, ColorFiltered>(map, image, *this);
}
HostPtr<TColorRaster> TColorRaster::MapToRaster(TQuadMap& map) const {
    return WarpToRaster<TColorRaster, TRasterMapDest, ColorNearest>(map, *this);
}
HostPtr<TColorRaster> TColorRaster::MapToRasterBilinear(TQuadMap& map) const {
    return WarpToRaster<TColorRaster, TRasterMapDest, ColorBilinear>(map, *this);
}
HostPtr<TColorRaster> TColorRaster::MapToRasterFiltered(TQuadMap& map) const {
    return WarpToRaster<TColorRaster, TRasterMapDest, ColorFiltered>(map, *this);
}

}  // namespace vl
