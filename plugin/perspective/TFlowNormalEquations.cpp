#include "perspective/TFlowNormalEquations.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/ProcessorFeatures.h"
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
// batched paths add four pixels at once exactly as the plain one adds them
// one by one. The products are whole numbers below 2^22 and the powers lie
// within ±1: single precision keeps each row's sums to about a millionth,
// far within what one step of the flow needs. The lanes are added in double.
class RowSums {
public:
    static constexpr int kProducts = 5;
    static constexpr int kPowers = 5;
    // The products with Et meet monomials of one regressor only.
    static constexpr int kDegreeOf[kProducts] = {4, 4, 4, 2, 2};

    void Add(const DerivativeRow& row, const float* powers, int32_t columns) {
        AddFrom(AddBatches(row, powers, columns), row, powers, columns);
    }

    // Two rows side by side, each summed exactly as Add sums it alone.
    static void AddTwo(RowSums& first, const DerivativeRow& firstRow, RowSums& second,
                       const DerivativeRow& secondRow, const float* powers, int32_t columns) {
        int32_t x = 0;
#ifdef VISTALOOM_HAS_AVX2_PATHS
        if (HasAvx2()) x = AddBatchesOfTwo(first, firstRow, second, secondRow, powers, columns);
#endif
        first.AddFrom(x == 0 ? first.AddBatches(firstRow, powers, columns) : x, firstRow, powers, columns);
        second.AddFrom(x == 0 ? second.AddBatches(secondRow, powers, columns) : x, secondRow, powers,
                       columns);
    }

    double Total(int product, int power) const {
        double total = 0;
        for (float lane : lanes_[product][power]) total += lane;
        return total;
    }

private:
    // The pixels of the row in batches of four from column 0; returns the
    // first column left.
    int32_t AddBatches(const DerivativeRow& row, const float* powers, int32_t columns) {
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
                _mm_and_si128(_mm_and_si128(bytes(row.coverage + x), bytes(row.coverage + x + 1)),
                              _mm_and_si128(bytes(row.coverageBelow + x), bytes(row.coverageBelow + x + 1)));
            const __m128i full = _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kCounts)));
            const __m128 counted = _mm_castsi128_ps(
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(full, full), _mm_unpacklo_epi8(full, full)));
            const __m128 gx = lanes(row.ex), gy = lanes(row.ey), gt = lanes(row.et);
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
        return x;
    }

#ifdef VISTALOOM_HAS_AVX2_PATHS
    // AddBatches of two rows at once on processors with AVX2: the first row
    // in the low half of each register, the second in the high half, every
    // lane formed by the same operations in the same order.
    VISTALOOM_AVX2 static int32_t AddBatchesOfTwo(RowSums& first, const DerivativeRow& firstRow,
                                                  RowSums& second, const DerivativeRow& secondRow,
                                                  const float* powers, int32_t columns) {
        __m256 sums[kProducts][kPowers];
        for (auto& product : sums)
            for (auto& sum : product) sum = _mm256_setzero_ps();
        int32_t x = 0;
        for (; x + kLanes <= columns; x += kLanes) {
            const __m256 counted =
                _mm256_castsi256_ps(_mm256_setr_m128i(CountedLanes(firstRow, x), CountedLanes(secondRow, x)));
            const __m256 gx = TwoRowLanes(firstRow.ex, secondRow.ex, x);
            const __m256 gy = TwoRowLanes(firstRow.ey, secondRow.ey, x);
            const __m256 gt = TwoRowLanes(firstRow.et, secondRow.et, x);
            const __m256 products[kProducts] = {
                _mm256_and_ps(counted, _mm256_mul_ps(gx, gx)), _mm256_and_ps(counted, _mm256_mul_ps(gx, gy)),
                _mm256_and_ps(counted, _mm256_mul_ps(gy, gy)), _mm256_and_ps(counted, _mm256_mul_ps(gx, gt)),
                _mm256_and_ps(counted, _mm256_mul_ps(gy, gt))};
            for (int k = 0; k < kPowers; ++k) {
                const __m256 power =
                    _mm256_broadcast_ps(reinterpret_cast<const __m128*>(powers + k * columns + x));
                for (int product = 0; product < kProducts; ++product)
                    if (k <= kDegreeOf[product])
                        sums[product][k] =
                            _mm256_add_ps(sums[product][k], _mm256_mul_ps(products[product], power));
            }
        }
        for (int product = 0; product < kProducts; ++product)
            for (int k = 0; k <= kDegreeOf[product]; ++k) {
                _mm_storeu_ps(first.lanes_[product][k], _mm256_castps256_ps128(sums[product][k]));
                _mm_storeu_ps(second.lanes_[product][k], _mm256_extractf128_ps(sums[product][k], 1));
            }
        return x;
    }

    // Whether the 2 × 2 blocks of coverage from the row's pixels x to x + 3
    // are all counted, as four 32-bit masks.
    VISTALOOM_AVX2 static __m128i CountedLanes(const DerivativeRow& row, int32_t x) {
        const __m128i block = _mm_and_si128(
            _mm_and_si128(FourBytes(row.coverage + x), FourBytes(row.coverage + x + 1)),
            _mm_and_si128(FourBytes(row.coverageBelow + x), FourBytes(row.coverageBelow + x + 1)));
        return _mm_cvtepi8_epi32(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kCounts))));
    }

    VISTALOOM_AVX2 static __m128i FourBytes(const uint8_t* at) {
        int32_t four;
        std::memcpy(&four, at, sizeof four);
        return _mm_cvtsi32_si128(four);
    }

    // Four derivatives of each row from x, as floats in the two halves.
    VISTALOOM_AVX2 static __m256 TwoRowLanes(const int16_t* firstValues, const int16_t* secondValues,
                                             int32_t x) {
        const __m128i firstWords = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(firstValues + x));
        const __m128i secondWords = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(secondValues + x));
        return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_unpacklo_epi64(firstWords, secondWords)));
    }
#endif

    // The pixels of the row from column from on, one by one.
    void AddFrom(int32_t from, const DerivativeRow& row, const float* powers, int32_t columns) {
        for (int32_t x = from; x < columns; ++x) {
            if ((row.coverage[x] & row.coverage[x + 1] & row.coverageBelow[x] & row.coverageBelow[x + 1]) !=
                kCounts)
                continue;
            const float gx = row.ex[x], gy = row.ey[x], gt = row.et[x];
            const float products[kProducts] = {gx * gx, gx * gy, gy * gy, gx * gt, gy * gt};
            for (int k = 0; k < kPowers; ++k) {
                const float power = powers[k * columns + x];
                for (int product = 0; product < kProducts; ++product)
                    if (k <= kDegreeOf[product]) lanes_[product][k][x % kLanes] += products[product] * power;
            }
        }
    }

    float lanes_[kProducts][kPowers][kLanes] = {};
};

// Adds a row's sums, at position at, times the powers of y.
void AddMoments(double (&moments)[RowSums::kProducts][RowSums::kPowers][RowSums::kPowers], double at,
                const RowSums& sums) {
    double powerOfY[RowSums::kPowers] = {1};
    for (int k = 1; k < RowSums::kPowers; ++k) powerOfY[k] = powerOfY[k - 1] * at;
    for (int product = 0; product < RowSums::kProducts; ++product)
        for (int i = 0; i <= RowSums::kDegreeOf[product]; ++i) {
            const double alongRow = sums.Total(product, i);
            for (int j = 0; i + j <= RowSums::kDegreeOf[product]; ++j)
                moments[product][i][j] += alongRow * powerOfY[j];
        }
}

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

void TFlowNormalEquations::AddRow(int32_t y, const DerivativeRow& row) {
    RowSums sums;
    sums.Add(row, powersOfX_.data(), columns_);
    AddMoments(moments_, Along(y, height_), sums);
}

void TFlowNormalEquations::AddTwoRows(int32_t y, const DerivativeRow& row, const DerivativeRow& rowBelow) {
    RowSums sums, sumsBelow;
    RowSums::AddTwo(sums, row, sumsBelow, rowBelow, powersOfX_.data(), columns_);
    AddMoments(moments_, Along(y, height_), sums);
    AddMoments(moments_, Along(y + 1, height_), sumsBelow);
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
