// The sample generator's ground truth: in every layout, the true corners of
// each view put its content where its neighbours show the same content,
// the overlap is the one asked for, and a full turn closes on itself.
#include <gtest/gtest.h>

#include <QPolygonF>
#include <QTransform>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/SampleScene.h"

namespace vl::host {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr double kOverlap = 0.4;
// Mean difference of grey levels where views overlap under their true
// placements: drawing and sampling at pixel centres leave a little ...
constexpr double kMatchingDifference = 3.0;
// ... and the same views laid a few pixels apart differ far more.
constexpr double kMisplacedFactor = 2.5;
constexpr double kMisplacement = 4.0;

QPolygonF Quad(const SampleCorners& c) {
    return QPolygonF({QPointF(c[0], c[1]), QPointF(c[2], c[3]), QPointF(c[4], c[5]), QPointF(c[6], c[7])});
}

// The map from a view's own pixels to its place in the composition.
QTransform ViewToComposition(const SampleCorners& corners, double shift = 0) {
    QTransform map;
    const QPolygonF frame({QPointF(0, 0), QPointF(kWidth, 0), QPointF(kWidth, kHeight), QPointF(0, kHeight)});
    EXPECT_TRUE(QTransform::quadToQuad(frame, Quad(corners).translated(shift, 0), map));
    return map;
}

double Grey(const QImage& image, double x, double y) {
    // Bilinear, pixel centres at half-integers.
    x -= 0.5, y -= 0.5;
    const int x0 = std::clamp(int(std::floor(x)), 0, image.width() - 2);
    const int y0 = std::clamp(int(std::floor(y)), 0, image.height() - 2);
    const double tx = x - x0, ty = y - y0;
    auto at = [&](int px, int py) { return double(qGray(image.pixel(px, py))); };
    return (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
           (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
}

using PointMap = std::function<QPointF(QPointF)>;

// Where the placements put view a's points in view b (b's quad shifted by
// shift along x, for the pair across the seam of a full turn).
PointMap ByPlacements(const SampleView& a, const SampleView& b, double shift = 0) {
    const QTransform aMap = ViewToComposition(a.corners),
                     bInverse = ViewToComposition(b.corners, shift).inverted();
    return [=](QPointF point) { return bInverse.map(aMap.map(point)); };
}

// Where a camera of the given focal length sees the point of view a after
// turning by yaw about the vertical axis.
PointMap ByTurn(double focal, double yaw) {
    return [=](QPointF point) {
        const double dx = point.x() - kWidth / 2.0, dy = point.y() - kHeight / 2.0;
        const double x = dx * std::cos(yaw) - focal * std::sin(yaw),
                     z = dx * std::sin(yaw) + focal * std::cos(yaw);
        return QPointF(focal * x / z + kWidth / 2.0, focal * dy / z + kHeight / 2.0);
    };
}

// Mean grey difference between view a's pixels and the points of view b
// that map gives them, moved by offsetX, over the pixels of a that land well
// inside b; column >= 0 restricts a to that one column. Returns -1 when
// fewer than a handful of pixels land there.
double MeanDifference(const SampleView& a, const SampleView& b, const PointMap& map, double offsetX,
                      double column = -1) {
    double sum = 0;
    int count = 0;
    for (int y = 2; y < kHeight - 2; ++y) {
        for (int x = 2; x < kWidth - 2; ++x) {
            if (column >= 0 && x + 0.5 != column) continue;
            const QPointF inB = map(QPointF(x + 0.5, y + 0.5)) + QPointF(offsetX, 0);
            if (inB.x() < 2 || inB.y() < 2 || inB.x() > kWidth - 2 || inB.y() > kHeight - 2) continue;
            sum += std::abs(qGray(a.image.pixel(x, y)) - Grey(b.image, inB.x(), inB.y()));
            ++count;
        }
    }
    return count < 20 ? -1 : sum / count;
}

// Whether b shows a's content where map says, and clearly not a few pixels aside.
void ExpectSameContent(const SampleView& a, const SampleView& b, const PointMap& map, double column,
                       const std::string& what) {
    const double placed = MeanDifference(a, b, map, 0, column);
    const double misplaced = MeanDifference(a, b, map, kMisplacement, column);
    ASSERT_GE(placed, 0) << what << ": " << a.name << " does not overlap " << b.name;
    EXPECT_LT(placed, kMatchingDifference) << what << ": " << a.name << " on " << b.name;
    EXPECT_GT(misplaced, kMisplacedFactor * placed) << what << ": " << a.name << " on " << b.name;
}

struct Neighbours {
    int first, second;
    // The second view's quad is shifted by the period (the pair across the
    // seam of a full turn).
    bool acrossSeam;
};

static const struct {
    const char* name;
    SampleLayout layout;
    int views, rows, columns;
    bool turn;
    int expectedViews;
    // Turned views of a full turn lie on their neighbours by a shift only in
    // the middle column of each overlap.
    bool middleColumnOnly;
} kCases[] = {
    {"turned row", SampleLayout::kRow, 3, 0, 0, true, 3, false},
    {"flat row", SampleLayout::kRow, 3, 0, 0, false, 3, false},
    {"turned grid", SampleLayout::kGrid, 0, 3, 4, true, 12, false},
    {"flat grid", SampleLayout::kGrid, 0, 3, 4, false, 12, false},
    {"turned full turn", SampleLayout::kFullTurn, 12, 0, 0, true, 12, true},
    {"flat full turn", SampleLayout::kFullTurn, 12, 0, 0, false, 12, false},
};

SampleOptions OptionsFor(const decltype(kCases[0])& c) {
    SampleOptions options;
    options.layout = c.layout;
    options.views = c.views;
    options.rows = c.rows;
    options.columns = c.columns;
    options.turn = c.turn;
    options.width = kWidth;
    options.height = kHeight;
    options.overlap = kOverlap;
    options.fieldOfView = 30;
    return options;
}

TEST(SampleScene, TrueCornersPutEveryViewsContentWhereItsNeighboursShowIt) {
    for (const auto& c : kCases) {
        const SampleOptions options = OptionsFor(c);
        const SampleSet set(options);
        const std::vector<SampleView> views = MakeSampleViews(options);
        ASSERT_EQ(int(views.size()), c.expectedViews) << c.name;
        const int columns = c.layout == SampleLayout::kGrid ? c.columns : c.expectedViews;
        std::vector<Neighbours> pairs;
        for (int i = 0; i < c.expectedViews; ++i) {
            if ((i + 1) % columns != 0) pairs.push_back({i, i + 1, false});
            if (i + columns < c.expectedViews) pairs.push_back({i, i + columns, false});
        }
        if (c.layout == SampleLayout::kFullTurn) {
            EXPECT_DOUBLE_EQ(set.Period(), c.expectedViews * kWidth * (1 - kOverlap)) << c.name;
            pairs.push_back({c.expectedViews - 1, 0, true});
        } else {
            EXPECT_EQ(set.Period(), 0) << c.name;
        }
        // The middle column of a horizontal overlap, in the first view of the pair.
        const double middleColumn = std::floor(kWidth / 2.0 + kWidth * (1 - kOverlap) / 2) + 0.5;
        const double focal = kWidth * (1 - kOverlap) / (2 * std::tan(kPi / c.expectedViews));
        for (const Neighbours& pair : pairs) {
            const SampleView &a = views[std::size_t(pair.first)], &b = views[std::size_t(pair.second)];
            const PointMap placements = ByPlacements(a, b, pair.acrossSeam ? set.Period() : 0);
            ExpectSameContent(a, b, placements, c.middleColumnOnly ? middleColumn : -1, c.name);
            // Everywhere else in the overlap a turned full turn's views lie
            // on each other by the camera's turn.
            if (c.middleColumnOnly)
                ExpectSameContent(a, b, ByTurn(focal, 2 * kPi / c.expectedViews), -1, c.name);
        }
    }
}

TEST(SampleScene, NeighboursShareTheOverlapAskedFor) {
    // A horizontal neighbour's view begins (1 - overlap) of the width further
    // on: on the level row its point at the middle of the overlap is the same
    // point of the scene, seen from either side of the middle by half the
    // step; vertical neighbours likewise in the middle column.
    const double stepX = kWidth * (1 - kOverlap), stepY = kHeight * (1 - kOverlap);
    for (const auto& c : kCases) {
        const SampleOptions options = OptionsFor(c);
        const SampleSet set(options);
        const std::vector<SampleView> views = MakeSampleViews(options);
        const int columns = c.layout == SampleLayout::kGrid ? c.columns : c.expectedViews;
        const int levelRow = c.layout == SampleLayout::kGrid ? c.rows / 2 : 0;
        const int i = levelRow * columns;
        const QPointF right = ByPlacements(
            views[std::size_t(i)], views[std::size_t(i + 1)])({kWidth / 2.0 + stepX / 2, kHeight / 2.0});
        EXPECT_NEAR(right.x(), kWidth / 2.0 - stepX / 2, 1e-6) << c.name;
        EXPECT_NEAR(right.y(), kHeight / 2.0, 1e-6) << c.name;
        if (c.layout != SampleLayout::kGrid) continue;
        const QPointF below = ByPlacements(views[std::size_t(i)], views[std::size_t(i + columns)])(
            {kWidth / 2.0, kHeight / 2.0 + stepY / 2});
        EXPECT_NEAR(below.x(), kWidth / 2.0, 1e-6) << c.name;
        EXPECT_NEAR(below.y(), kHeight / 2.0 - stepY / 2, 1e-6) << c.name;
    }
}

TEST(SampleScene, OptionsThatCannotBeHonouredAreRefused) {
    SampleOptions wide;
    wide.layout = SampleLayout::kGrid;
    wide.rows = 4;
    wide.columns = 5;
    EXPECT_THROW(SampleSet{wide}, std::invalid_argument) << "a 4 x 5 grid at 50 degrees leaves the plane";
    wide.turn = false;
    EXPECT_EQ(SampleSet(wide).Count(), 20) << "flat views never leave it";
    SampleOptions fewTurning;
    fewTurning.layout = SampleLayout::kFullTurn;
    fewTurning.views = 4;
    EXPECT_THROW(SampleSet{fewTurning}, std::invalid_argument);
    SampleOptions single;
    single.views = 1;
    EXPECT_THROW(SampleSet{single}, std::invalid_argument);
}

TEST(SampleScene, NamesSortInCameraOrder) {
    SampleOptions grid;
    grid.layout = SampleLayout::kGrid;
    grid.rows = 2;
    grid.columns = 12;
    grid.turn = false;
    grid.width = 32, grid.height = 24;
    const SampleSet set(grid);
    EXPECT_EQ(set.Name(0), "view-r1-c01.jpg");
    EXPECT_EQ(set.Name(23), "view-r2-c12.jpg");
    for (int i = 1; i < set.Count(); ++i) EXPECT_LT(set.Name(i - 1), set.Name(i));
}

}  // namespace
}  // namespace vl::host
