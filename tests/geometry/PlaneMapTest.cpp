// Similarities and homographies of the plane: mapping, composing and
// inverting in the system's row-vector convention, and the least-squares
// similarity through point pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geometry/Homography.h"
#include "geometry/Similarity.h"

namespace vl {
namespace {

void ExpectNear(DoublePoint actual, DoublePoint expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

TEST(Similarity, TurnsTowardsTheYAxisScalesAndShifts) {
    const Similarity s{0, 2, 5, -1};  // a quarter turn, scale 2
    EXPECT_DOUBLE_EQ(s.Scale(), 2);
    EXPECT_DOUBLE_EQ(s.Angle(), std::numbers::pi / 2);
    ExpectNear(s.Map({1, 0}), {5, 1}, 1e-12, "x axis onto y");
    ExpectNear(s.Inverse().Map(s.Map({3, 4})), {3, 4}, 1e-12, "inverse");
    const Similarity t = Similarity::TurnAndScale(0.3, 0.8);
    ExpectNear(s.After(t).Map({2, -7}), s.Map(t.Map({2, -7})), 1e-12, "composition");
    ExpectNear(Homography::FromSimilarity(s).Map({2, -7}), s.Map({2, -7}), 1e-12, "as a homography");
}

TEST(Similarity, FitRecoversAnExactSimilarityAndAveragesNoise) {
    const Similarity truth{0.9, -0.2, 14, 3};
    std::vector<DoublePoint> from{{0, 0}, {100, 0}, {100, 80}, {0, 80}, {40, 30}}, to;
    for (const DoublePoint p : from) to.push_back(truth.Map(p));
    const Similarity fitted = FitSimilarity(from.data(), to.data(), from.size());
    EXPECT_NEAR(fitted.a, truth.a, 1e-12);
    EXPECT_NEAR(fitted.b, truth.b, 1e-12);
    EXPECT_NEAR(fitted.tx, truth.tx, 1e-9);
    EXPECT_NEAR(fitted.ty, truth.ty, 1e-9);

    // Noise that sums to zero leaves the centroid's image where it was.
    to[0] += DoublePoint{1, 0};
    to[2] -= DoublePoint{1, 0};
    const DoublePoint centroid{48, 38};
    ExpectNear(FitSimilarity(from.data(), to.data(), from.size()).Map(centroid), truth.Map(centroid), 1e-9,
               "centroid");

    // Too little to fit: the identity.
    const Similarity none = FitSimilarity(from.data(), to.data(), 1);
    EXPECT_EQ(none.a, 1);
    EXPECT_EQ(none.tx, 0);
}

TEST(Homography, MapsComposesAndInvertsInRowConvention) {
    Homography h;
    // (x, y, 1) · m: X = 2x + 1, Y = 3y − 2, W = 0.001x + 1.
    h.m = Matrix3x3{{2, 0, 0.001, 0, 3, 0, 1, -2, 1}};
    ExpectNear(h.Map({10, 20}), {21 / 1.01, 58 / 1.01}, 1e-12, "map");
    ExpectNear(h.Inverse().Map(h.Map({37, -12})), {37, -12}, 1e-9, "inverse");
    const Homography s = Homography::Scaling(0.5);
    ExpectNear(s.After(h).Map({10, 20}), h.Map({10, 20}) * 0.5, 1e-12, "after");
    EXPECT_DOUBLE_EQ(CornerDistance(h, h, 640, 480), 0);
    EXPECT_NEAR(
        CornerDistance(Homography{}, Homography::FromSimilarity(Similarity::Translation({3, 4})), 640, 480),
        5, 1e-12);

    // Maps with a zero W somewhere give values that are not numbers.
    Homography vanishing;
    vanishing.m = Matrix3x3{{1, 0, 1, 0, 1, 0, 0, 0, 0}};
    EXPECT_TRUE(std::isnan(vanishing.Map({0, 5}).x));
    EXPECT_TRUE(std::isnan(CornerDistance(vanishing, Homography{}, 10, 10)));
    Homography singular;
    singular.m = Matrix3x3{{1, 1, 0, 1, 1, 0, 0, 0, 1}};
    EXPECT_TRUE(std::isnan(singular.Inverse().Map({1, 1}).x));
}

}  // namespace
}  // namespace vl
