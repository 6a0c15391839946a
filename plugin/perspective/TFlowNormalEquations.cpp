#include "perspective/TFlowNormalEquations.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "geometry/LinearAlgebra.h"

namespace vl {

namespace {

constexpr int kFlowParameters = 8;
constexpr uint8_t kCounts = 255;
constexpr int kLanes = 4;

// Each regressor is x^i y^j Ex + x^k y^l Ey: the exponents of each term, x
// being kAbsent where the term is missing.
struct Monomial {
    int8_t x, y;
};
constexpr int8_t kAbsent = -1;
constexpr Monomial kWithEx[kFlowParameters] = {{1, 0},       {0, 1},       {0, 0}, {kAbsent, 0},
                                               {kAbsent, 0}, {kAbsent, 0}, {2, 0}, {1, 1}};
constexpr Monomial kWithEy[kFlowParameters] = {{kAbsent, 0}, {kAbsent, 0}, {kAbsent, 0}, {1, 0},
                                               {0, 1},       {0, 0},       {1, 1},       {0, 2}};
constexpr Monomial kOne{0, 0};

// The sums along one row of the derivative products times the powers of x,
// in single-precision lanes: pixel x adds to lane x mod kLanes, and the
// batched path adds four pixels at once exactly as the plain one adds them
// one by one. The products are whole numbers below 2^22 and the powers lie
// within ±1: single precision keeps each row's sums to about a millionth,
// far within what one step of the flow needs. The lanes are added in double.
class RowSums {
public:
    static constexpr int kProducts = 5;
    static constexpr int kPowers = 5;
    // The products with Et meet monomials of one regressor only.
    static constexpr int kDegreeOf[kProducts] = {4, 4, 4, 2, 2};

    void Add(const int16_t* ex, const int16_t* ey, const int16_t* et, const uint8_t* coverage,
             const uint8_t* coverageBelow, const float* powers, int32_t columns) {
        int32_t x = 0;
#ifdef __SSE2__
        __m128 sums[kProducts][kPowers];
        for (auto& product : sums)
            for (auto& sum : product) sum = _mm_setzero_ps();
        for (; x + kLanes <= columns; x += kLanes) {
            const auto lanes = [&](const int16_t* values) {
                const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + x));
                return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16));
            };
            const auto bytes = [&](const uint8_t* at) {
                int32_t four;
                std::memcpy(&four, at, sizeof four);
                return _mm_cvtsi32_si128(four);
            };
            const __m128i block =
                _mm_and_si128(_mm_and_si128(bytes(coverage + x), bytes(coverage + x + 1)),
                              _mm_and_si128(bytes(coverageBelow + x), bytes(coverageBelow + x + 1)));
            const __m128i full = _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kCounts)));
            const __m128 counted = _mm_castsi128_ps(
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(full, full), _mm_unpacklo_epi8(full, full)));
            const __m128 gx = lanes(ex), gy = lanes(ey), gt = lanes(et);
            // An uncounted pixel adds zeros, which leave the sums as they are.
            const __m128 products[kProducts] = {
                _mm_and_ps(counted, _mm_mul_ps(gx, gx)), _mm_and_ps(counted, _mm_mul_ps(gx, gy)),
                _mm_and_ps(counted, _mm_mul_ps(gy, gy)), _mm_and_ps(counted, _mm_mul_ps(gx, gt)),
                _mm_and_ps(counted, _mm_mul_ps(gy, gt))};
            for (int k = 0; k < kPowers; ++k) {
                const __m128 power = _mm_loadu_ps(powers + k * columns + x);
                for (int product = 0; product < kProducts; ++product)
                    if (k <= kDegreeOf[product])
                        sums[product][k] = _mm_add_ps(sums[product][k], _mm_mul_ps(products[product], power));
            }
        }
        for (int product = 0; product < kProducts; ++product)
            for (int k = 0; k <= kDegreeOf[product]; ++k) _mm_storeu_ps(lanes_[product][k], sums[product][k]);
#endif
        for (; x < columns; ++x) {
            if ((coverage[x] & coverage[x + 1] & coverageBelow[x] & coverageBelow[x + 1]) != kCounts)
                continue;
            const float gx = ex[x], gy = ey[x], gt = et[x];
            const float products[kProducts] = {gx * gx, gx * gy, gy * gy, gx * gt, gy * gt};
            for (int k = 0; k < kPowers; ++k) {
                const float power = powers[k * columns + x];
                for (int product = 0; product < kProducts; ++product)
                    if (k <= kDegreeOf[product]) lanes_[product][k][x % kLanes] += products[product] * power;
            }
        }
    }

    double Total(int product, int power) const {
        double total = 0;
        for (float lane : lanes_[product][power]) total += lane;
        return total;
    }

private:
    float lanes_[kProducts][kPowers][kLanes] = {};
};

}  // namespace

TFlowNormalEquations::TFlowNormalEquations(int32_t width, int32_t height, int32_t columns)
    : width_(width),
      height_(height),
      columns_(columns),
      unit_(0.5 * std::max(width, height)),
      powersOfX_(static_cast<std::size_t>(columns) * kPowers) {
    static_assert(RowSums::kProducts == kProducts && RowSums::kPowers == kPowers);
    for (int32_t x = 0; x < columns; ++x) {
        const double at = Along(x, width);
        double power = 1;
        for (int k = 0; k < kPowers; ++k, power *= at)
            powersOfX_[static_cast<std::size_t>(k * columns + x)] = static_cast<float>(power);
    }
}

double TFlowNormalEquations::Along(double at, double size) const {
    return (at + 0.5 - 0.5 * size) / unit_;
}

void TFlowNormalEquations::AddRow(int32_t y, const int16_t* ex, const int16_t* ey, const int16_t* et,
                                  const uint8_t* coverage, const uint8_t* coverageBelow) {
    RowSums sums;
    sums.Add(ex, ey, et, coverage, coverageBelow, powersOfX_.data(), columns_);
    double powerOfY[kPowers] = {1};
    const double at = Along(y, height_);
    for (int k = 1; k < kPowers; ++k) powerOfY[k] = powerOfY[k - 1] * at;
    for (int product = 0; product < kProducts; ++product)
        for (int i = 0; i <= RowSums::kDegreeOf[product]; ++i) {
            const double alongRow = sums.Total(product, i);
            for (int j = 0; i + j <= RowSums::kDegreeOf[product]; ++j)
                moments_[product][i][j] += alongRow * powerOfY[j];
        }
}

DoubleQuad TFlowNormalEquations::MovedCorners() const {
    const auto sum = [&](Monomial a, Monomial b, Product product) {
        return a.x == kAbsent || b.x == kAbsent ? 0.0 : moments_[product][a.x + b.x][a.y + b.y];
    };
    double normal[kFlowParameters * kFlowParameters];
    double right[kFlowParameters];
    for (int i = 0; i < kFlowParameters; ++i) {
        for (int j = 0; j < kFlowParameters; ++j)
            normal[i * kFlowParameters + j] =
                sum(kWithEx[i], kWithEx[j], kExEx) + sum(kWithEx[i], kWithEy[j], kExEy) +
                sum(kWithEy[i], kWithEx[j], kExEy) + sum(kWithEy[i], kWithEy[j], kEyEy);
        right[i] = sum(kWithEx[i], kOne, kExEt) + sum(kWithEy[i], kOne, kEyEt);
    }
    InvertMatrix8x8(normal);
    double q[kFlowParameters];
    for (int i = 0; i < kFlowParameters; ++i) {
        double s = 0;
        for (int j = 0; j < kFlowParameters; ++j) s += normal[i * kFlowParameters + j] * -right[j];
        q[i] = s;
    }
    DoubleQuad moved = DoubleQuad::FromRect(IntRect{0, 0, width_, height_});
    for (auto& corner : moved.p) {
        const double x = (corner.x - 0.5 * width_) / unit_, y = (corner.y - 0.5 * height_) / unit_;
        corner += {q[0] * x + q[1] * y + q[2] + q[6] * x * x + q[7] * x * y,
                   q[3] * x + q[4] * y + q[5] + q[6] * x * y + q[7] * y * y};
    }
    return moved;
}

}  // namespace vl
