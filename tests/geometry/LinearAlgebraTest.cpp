/*
 * Runs the matrix inverters and the positive definite solver on flat row-major arrays and compares
 * the results with known inverses, products and solutions. The inverters overwrite their argument
 * and return the determinant, with zero for a singular matrix, so a test that still needs the
 * original copies it first. The solver overwrites the right-hand side with the solution and
 * refuses a matrix through its return value. The random inputs come from generators with fixed
 * seeds, which makes a failure repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/LinearAlgebra.h"

namespace vl {
namespace {

TEST(InvertMatrix3x3, DeterminantAndInverse) {
    static const struct {
        const char* name;
        double matrix[9];
        double determinant;
        double inverse[9];
    } kCases[] = {
        {"diagonal", {2, 0, 0, 0, 4, 0, 0, 0, 8}, 64, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}},
        // The pivot search swaps columns; the sign survives the exchange.
        {"swap", {0, 1, 0, 1, 0, 0, 0, 0, 1}, -1, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
        {"cyclic", {0, -2, 0, 0, 0, 3, 1, 0, 0}, -6, {0, 0, 1, -0.5, 0, 0, 0, 1.0 / 3, 0}},
    };
    for (const auto& c : kCases) {
        double a[9];
        std::copy(c.matrix, c.matrix + 9, a);
        // In the cyclic case the three non-zero elements form an even permutation, so the
        // determinant is their plain product, -2 · 3 · 1 = -6.
        EXPECT_DOUBLE_EQ(InvertMatrix3x3(a), c.determinant) << c.name;
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], c.inverse[k], 1e-15) << c.name << " element " << k;
    }
}

TEST(InvertMatrix3x3, SingularGivesZero) {
    double zeroRow[9] = {1, 2, 3, 0, 0, 0, 4, 5, 6};
    EXPECT_EQ(InvertMatrix3x3(zeroRow), 0.0);
    // The second row is twice the first. The result must be exactly zero, not merely small.
    double dependentRows[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    EXPECT_EQ(InvertMatrix3x3(dependentRows), 0.0);
}

TEST(InvertMatrix8x8, IdentityStaysIdentity) {
    double a[64] = {};
    // In rows of eight, element (k, k) lies at 8k + k = 9k.
    for (int k = 0; k < 8; ++k) a[k * 9] = 1;
    EXPECT_EQ(InvertMatrix8x8(a), 1.0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(a[r * 8 + c], r == c ? 1.0 : 0.0) << r << "," << c;
}

// Random dense matrices: the product with the inverse is the identity, and
// inverting again returns the reciprocal determinant.
TEST(InvertMatrix8x8, RandomMatricesInvert) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-10, 10);
    for (int trial = 0; trial < 20; ++trial) {
        double original[64], inverse[64];
        for (double& v : original) v = value(random);
        std::copy(original, original + 64, inverse);
        const double determinant = InvertMatrix8x8(inverse);
        ASSERT_NE(determinant, 0.0);
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                double sum = 0;
                for (int k = 0; k < 8; ++k) sum += original[r * 8 + k] * inverse[k * 8 + c];
                EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-9) << "trial " << trial << " at " << r << "," << c;
            }
        }
        double twice[64];
        std::copy(inverse, inverse + 64, twice);
        // Checking the product of the two determinants keeps the tolerance relative, however large
        // the first one is.
        EXPECT_NEAR(InvertMatrix8x8(twice) * determinant, 1.0, 1e-9) << "trial " << trial;
    }
}

TEST(SolvePositiveDefinite, SolvesAndRefusesWhatIsNotPositiveDefinite) {
    // a = m · mᵀ + I for a random m is positive definite.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-1, 1);
    constexpr int kN = 6;
    double m[kN * kN], a[kN * kN], x[kN], b[kN];
    for (double& v : m) v = value(random);
    for (int i = 0; i < kN; ++i) {
        x[i] = value(random);
        for (int j = 0; j < kN; ++j) {
            a[i * kN + j] = i == j ? 1.0 : 0.0;
            for (int k = 0; k < kN; ++k) a[i * kN + j] += m[i * kN + k] * m[j * kN + k];
        }
    }
    // The right-hand side is computed from a known x, so the solver has to bring that x back in b.
    for (int i = 0; i < kN; ++i) {
        b[i] = 0;
        for (int j = 0; j < kN; ++j) b[i] += a[i * kN + j] * x[j];
    }
    ASSERT_TRUE(SolvePositiveDefinite(a, b, kN));
    for (int i = 0; i < kN; ++i) EXPECT_NEAR(b[i], x[i], 1e-12) << i;

    // Eliminating the first column leaves the pivot 1 - 2 · 2 = -3 here and 1 - 1 · 1 = 0 in the
    // singular matrix below. Neither is positive.
    double indefinite[4] = {1, 2, 2, 1}, right[2] = {1, 1};
    EXPECT_FALSE(SolvePositiveDefinite(indefinite, right, 2));
    double singular[4] = {1, 1, 1, 1};
    EXPECT_FALSE(SolvePositiveDefinite(singular, right, 2));
    // A NaN compares false with every number, so a check that only looked for pivots at or below
    // zero would let this one pass.
    double notANumber[1] = {std::nan("")};
    EXPECT_FALSE(SolvePositiveDefinite(notANumber, right, 1));
}

}  // namespace
}  // namespace vl
