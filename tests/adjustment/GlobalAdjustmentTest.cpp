// The global adjustment on synthetic compositions whose true placements are
// known: pairwise chaining drifts, the adjustment averages it out and closes
// a full turn; a wrong pair is outvoted; the start stays when nothing better
// is found; the solver's failures and a cancel end cleanly.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "adjustment/TGlobalAdjustment.h"
#include "base/TException.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
// Points of a pair are taken on this grid of the first photo's frame.
constexpr double kPointSpacing = 25.0;
// A lens of 30 degrees across the width.
constexpr double kFocal = 746.0;

using Column3 = Eigen::Matrix3d;

Column3 ToColumns(const Matrix3x3& m) {
    Column3 h;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) h(c, r) = m[r][c];
    return h;
}

Eigen::Vector2d Map(const Column3& h, Eigen::Vector2d p) {
    const Eigen::Vector3d q = h * p.homogeneous();
    return q.hnormalized();
}

// The similarity X = a x + b y + tx, Y = -b x + a y + ty.
Column3 Similarity(double scale, double rotation, double tx, double ty) {
    const double a = scale * std::cos(rotation), b = scale * std::sin(rotation);
    Column3 h;
    h << a, b, tx, -b, a, ty, 0, 0, 1;
    return h;
}

// A camera turned by yaw and pitch, seen in the plane of the unturned one.
Column3 Turned(double yaw, double pitch) {
    Column3 k;
    k << kFocal, 0, kWidth / 2.0, 0, kFocal, kHeight / 2.0, 0, 0, 1;
    const Column3 r = (Eigen::AngleAxisd(yaw, Eigen::Vector3d::UnitY()) *
                       Eigen::AngleAxisd(pitch, Eigen::Vector3d::UnitX()))
                          .toRotationMatrix();
    return k * r * k.inverse();
}

struct PairPoints {
    int32_t first, second;
    std::vector<Correspondence> points;
    bool acrossSeam = false;
};

// A composition whose true maps are known, its pairs' points made from them
// with the errors a test asks for.
struct Composition {
    AdjustmentModel model;
    std::vector<Column3> truth;
    std::vector<PairPoints> pairs;
    double period = 0;
    // The photo held fixed; errors are measured with the composition laid so
    // that it lies where it truly does.
    int32_t reference = 0;

    // The shared points of two photos, second's moved by the pair's error
    // (a map in second's frame) and by independent noise.
    void AddPair(int32_t first, int32_t second, const Column3& error, std::mt19937& random, double noise,
                 bool acrossSeam = false) {
        PairPoints pair{first, second, {}, acrossSeam};
        const Column3 firstToSecond =
            truth[std::size_t(second)].inverse() *
            (acrossSeam ? Similarity(1, 0, -period, 0) : Column3(Column3::Identity())) *
            truth[std::size_t(first)];
        std::normal_distribution<double> jitter(0.0, noise);
        for (double y = kPointSpacing / 2; y < kHeight; y += kPointSpacing) {
            for (double x = kPointSpacing / 2; x < kWidth; x += kPointSpacing) {
                const Eigen::Vector2d q = Map(error * firstToSecond, {x, y});
                if (q.x() < 0 || q.y() < 0 || q.x() > kWidth || q.y() > kHeight) continue;
                pair.points.push_back({{x, y}, {q.x() + jitter(random), q.y() + jitter(random)}, 1.0});
            }
        }
        pairs.push_back(pair);
    }

    // Placement one pair at a time, each photo fitted to the points its
    // parent already placed: a row left to right, each row's first photo
    // below the first of the row above (a full turn: one long row).
    std::vector<Column3> Chain(int32_t columns) const {
        std::vector<Column3> placed(truth.size());
        placed[0] = truth[0];
        for (int32_t v = 1; v < int32_t(truth.size()); ++v) {
            const int32_t u = v % columns != 0 ? v - 1 : v - columns;
            for (const PairPoints& pair : pairs)
                if (!pair.acrossSeam &&
                    ((pair.first == u && pair.second == v) || (pair.first == v && pair.second == u)))
                    placed[std::size_t(v)] = Fit(pair, pair.first == u, placed[std::size_t(u)]);
        }
        return placed;
    }

    // The map of the pair's other photo that puts its points on the canvas
    // points of the placed one (least squares, linear in the model's terms).
    Column3 Fit(const PairPoints& pair, bool placedIsFirst, const Column3& placed) const {
        // The turning camera starts from homographies, as the pairs place them.
        const bool similarity = model == AdjustmentModel::kSimilarity;
        const int unknowns = similarity ? 4 : 8;
        Eigen::MatrixXd a(2 * pair.points.size(), unknowns);
        Eigen::VectorXd b(2 * pair.points.size());
        for (std::size_t k = 0; k < pair.points.size(); ++k) {
            const DoublePoint from = placedIsFirst ? pair.points[k].second : pair.points[k].first;
            const DoublePoint on = placedIsFirst ? pair.points[k].first : pair.points[k].second;
            const Eigen::Vector2d target = Map(placed, {on.x, on.y});
            const double x = from.x, y = from.y, X = target.x(), Y = target.y();
            if (similarity) {
                a.row(2 * k) << x, y, 1, 0;
                a.row(2 * k + 1) << y, -x, 0, 1;
            } else {
                a.row(2 * k) << x, y, 1, 0, 0, 0, -x * X, -y * X;
                a.row(2 * k + 1) << 0, 0, 0, x, y, 1, -x * Y, -y * Y;
            }
            b(2 * k) = X, b(2 * k + 1) = Y;
        }
        const Eigen::VectorXd s = a.colPivHouseholderQr().solve(b);
        Column3 h;
        if (similarity)
            h << s(0), s(1), s(2), -s(1), s(0), s(3), 0, 0, 1;
        else
            h << s(0), s(1), s(2), s(3), s(4), s(5), s(6), s(7), 1;
        return h;
    }

    HostPtr<TGlobalAdjustment> Adjustment(const std::vector<Column3>& start) const {
        HostPtr<TGlobalAdjustment> adjustment(new TGlobalAdjustment(model, int32_t(truth.size())));
        for (std::size_t i = 0; i < truth.size(); ++i) {
            DoubleQuad corners;
            const DoublePoint frame[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
            for (int k = 0; k < 4; ++k) {
                const Eigen::Vector2d c = Map(start[i], {frame[k].x, frame[k].y});
                corners[k] = {c.x(), c.y()};
            }
            adjustment->SetPhoto(int32_t(i), kWidth, kHeight, corners);
        }
        adjustment->SetReference(reference);
        for (const PairPoints& pair : pairs)
            adjustment->AddPair(pair.first, pair.second, pair.points.data(), int32_t(pair.points.size()), 1.0,
                                pair.acrossSeam);
        return adjustment;
    }

    // The largest distance of a placed corner from its true place, and the
    // root mean square of them all.
    double CornerError(const std::vector<Column3>& maps, bool worst = true) const {
        const Column3 align = truth[std::size_t(reference)] * maps[std::size_t(reference)].inverse();
        double largest = 0, squares = 0;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            for (Eigen::Vector2d corner : {Eigen::Vector2d(0, 0), Eigen::Vector2d(kWidth, 0),
                                           Eigen::Vector2d(kWidth, kHeight), Eigen::Vector2d(0, kHeight)}) {
                const double distance = (Map(align * maps[i], corner) - Map(truth[i], corner)).norm();
                largest = std::max(largest, distance);
                squares += distance * distance;
            }
        }
        return worst ? largest : std::sqrt(squares / (4.0 * double(truth.size())));
    }
    std::vector<Column3> Result(const TGlobalAdjustment& adjustment) const {
        std::vector<Column3> maps;
        for (std::size_t i = 0; i < truth.size(); ++i) maps.push_back(ToColumns(adjustment.Map(int32_t(i))));
        return maps;
    }
};

const AdjustmentModel kModels[] = {AdjustmentModel::kSimilarity, AdjustmentModel::kHomography,
                                   AdjustmentModel::kTurningCamera};

const char* NameOf(AdjustmentModel model) {
    return model == AdjustmentModel::kSimilarity   ? "similarity"
           : model == AdjustmentModel::kHomography ? "homography"
                                                   : "turning camera";
}

constexpr int32_t kRows = 4;
constexpr int32_t kColumns = 5;

// A 4 x 5 grid: in Normal mode photos shifted by 60 % of their size with a
// slight turn and a view scale of one half; in Perspective mode a camera
// turning in yaw and pitch. Every horizontal, vertical and diagonal
// neighbour is a pair, each off by a small random map of its own.
Composition Grid(AdjustmentModel model, std::mt19937& random, double pairError, double noise) {
    // Perspective holds the middle photo, as its vanishing point.
    Composition grid{model, {}, {}, 0, model == AdjustmentModel::kSimilarity ? 0 : 1 * kColumns + 2};
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c)
            grid.truth.push_back(
                model == AdjustmentModel::kSimilarity
                    ? Similarity(0.5, 0.01 * (r - c), 0.5 * 0.6 * kWidth * c, 0.5 * 0.6 * kHeight * r)
                    : Turned(0.32 * (c - 2), 0.24 * (r - 1.5)));
    std::normal_distribution<double> error(0.0, pairError);
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            const int32_t i = r * kColumns + c;
            const std::pair<int, int> steps[] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
            for (auto [dr, dc] : steps) {
                if (r + dr >= kRows || c + dc < 0 || c + dc >= kColumns) continue;
                const double ex = error(random), ey = error(random);
                grid.AddPair(i, (r + dr) * kColumns + c + dc, Similarity(1, 0, ex, ey), random, noise);
            }
        }
    }
    return grid;
}

// The largest distance left between the points of a pair.
double WorstPairDistance(const TGlobalAdjustment& adjustment) {
    double worst = 0;
    for (int32_t pair = 0; pair < adjustment.PairCount(); ++pair)
        worst = std::max(worst, adjustment.PairDistance(pair));
    return worst;
}

TEST(GlobalAdjustment, GridLoopsThatChainingLeavesOpenAreClosed) {
    // Every pair a little off (half a pixel, as a shift match to the pixel
    // is): chaining one pair per photo leaves the pairs off its path far
    // apart, the adjustment closes every loop of the grid.
    for (AdjustmentModel model : kModels) {
        const char* name = NameOf(model);
        std::mt19937 random(7);
        const Composition grid = Grid(model, random, 0.5, 0.1);
        const std::vector<Column3> chained = grid.Chain(kColumns);
        HostPtr<TGlobalAdjustment> start = grid.Adjustment(chained);
        start->Adjust(AdjustmentOptions{nullptr, nullptr, 0});
        HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(chained);
        const Matrix3x3 fixed = adjustment->Map(grid.reference);
        const AdjustmentOutcome outcome = adjustment->Adjust();
        EXPECT_EQ(outcome.status, AdjustmentStatus::kAdjusted) << name;
        EXPECT_LT(outcome.finalCost, outcome.startCost) << name;
        EXPECT_LT(outcome.finalRms, 0.5 * outcome.startRms) << name;
        EXPECT_EQ(outcome.rejectedPairs, 0) << name;
        EXPECT_GT(WorstPairDistance(*start), 2.0) << name << ": chaining should have left loops open";
        EXPECT_LT(WorstPairDistance(*adjustment), 0.5 * WorstPairDistance(*start)) << name;
        EXPECT_EQ(adjustment->Map(grid.reference), fixed) << name << ": the fixed photo moved";
    }
}

TEST(GlobalAdjustment, ATurningCameraKeepsFarCornersWhereFreeHomographiesWander) {
    // Matches with a third of a pixel of noise and nothing else wrong: eight
    // free terms a photo let the corners far from the middle photo wander,
    // three angles and the shared focal length do not.
    double worst[2] = {};
    for (int m = 0; m < 2; ++m) {
        const AdjustmentModel model = m == 0 ? AdjustmentModel::kHomography : AdjustmentModel::kTurningCamera;
        std::mt19937 random(5);
        const Composition grid = Grid(model, random, 0.0, 0.3);
        HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(grid.Chain(kColumns));
        EXPECT_EQ(adjustment->Adjust().status, AdjustmentStatus::kAdjusted) << NameOf(model);
        worst[m] = grid.CornerError(grid.Result(*adjustment));
    }
    EXPECT_LT(worst[1], 1.0);
    EXPECT_LT(worst[1], worst[0] / 3) << "homography " << worst[0] << ", turning camera " << worst[1];
}

TEST(GlobalAdjustment, FullTurnClosesItsLoop) {
    // Twelve photos round a full turn, each pair 0.6 px lower than the truth
    // (and noise), so that chaining drifts down round the turn; the pair
    // across the seam pins the repeat of the strip to its x axis.
    constexpr int32_t kViews = 12;
    const double step = 0.6 * kWidth;
    Composition turn{AdjustmentModel::kSimilarity, {}, {}, kViews * step};
    for (int32_t i = 0; i < kViews; ++i) turn.truth.push_back(Similarity(1, 0, i * step, 0));
    std::mt19937 random(11);
    const Column3 drift = Similarity(1, 0, 0, 0.6);
    for (int32_t i = 0; i < kViews; ++i)
        turn.AddPair(i, (i + 1) % kViews, drift, random, 0.2, i + 1 == kViews);

    const std::vector<Column3> chained = turn.Chain(kViews);
    HostPtr<TGlobalAdjustment> adjustment = turn.Adjustment(chained);
    const AdjustmentOutcome outcome = adjustment->Adjust();
    EXPECT_EQ(outcome.status, AdjustmentStatus::kAdjusted);
    EXPECT_EQ(outcome.rejectedPairs, 0);
    // Chaining leaves the seam 12 x 0.6 px apart; the adjustment spreads that
    // over the turn.
    EXPECT_GT(outcome.startRms, 1.5);
    EXPECT_LT(WorstPairDistance(*adjustment), 0.5);
    EXPECT_NEAR(adjustment->Period(), turn.period, 0.5);
    EXPECT_LT(turn.CornerError(turn.Result(*adjustment)), 0.5 * turn.CornerError(chained));
    // Without the seam pair nothing closes the loop: the drift stays.
    turn.pairs.pop_back();
    HostPtr<TGlobalAdjustment> open = turn.Adjustment(chained);
    open->Adjust();
    EXPECT_GT(turn.CornerError(turn.Result(*open)), 0.8 * turn.CornerError(chained));
    EXPECT_EQ(open->Period(), 0);
}

TEST(GlobalAdjustment, OneWrongPairIsOutvotedEvenWhenItPlacedTheStart) {
    // A repeated texture matched one period off: the pair of columns 1 and
    // 2 in row 2 says 40 px more. Chaining runs through it, so the start has
    // the three photos right of it misplaced.
    for (AdjustmentModel model : kModels) {
        const char* name = NameOf(model);
        std::mt19937 random(3);
        Composition grid = Grid(model, random, 0.0, 0.0);
        const int32_t first = 2 * kColumns + 1, second = 2 * kColumns + 2;
        std::size_t wrong = 0;
        while (grid.pairs[wrong].first != first || grid.pairs[wrong].second != second) ++wrong;
        Composition shifted = grid;
        shifted.pairs.clear();
        shifted.AddPair(first, second, Similarity(1, 0, 40, 0), random, 0.0);
        grid.pairs[wrong] = shifted.pairs[0];
        const std::vector<Column3> chained = grid.Chain(kColumns);
        ASSERT_GT(grid.CornerError(chained), 15.0) << name;

        HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(chained);
        const AdjustmentOutcome outcome = adjustment->Adjust();
        EXPECT_EQ(outcome.status, AdjustmentStatus::kAdjusted) << name;
        EXPECT_EQ(outcome.rejectedPairs, 1) << name;
        EXPECT_GT(adjustment->PairDistance(int32_t(wrong)), 20.0) << name;
        // The right pairs are exact: every photo is back where it truly lies.
        EXPECT_LT(grid.CornerError(grid.Result(*adjustment)), 0.5) << name;
    }
}

TEST(GlobalAdjustment, TheStartStaysWhenNothingBetterIsFound) {
    std::mt19937 random(5);
    const Composition grid = Grid(AdjustmentModel::kSimilarity, random, 0.0, 0.0);
    // Exact points and the true start: already the best.
    HostPtr<TGlobalAdjustment> exact = grid.Adjustment(grid.truth);
    const AdjustmentOutcome outcome = exact->Adjust();
    EXPECT_LE(outcome.finalCost, outcome.startCost);
    EXPECT_LT(grid.CornerError(grid.Result(*exact)), 1e-6);
    // A start the stages would only make worse within their iterations: the
    // true placement with one pair far off, solved one iteration a stage
    // (the wide stage pulls towards the wrong pair, the narrow one cannot
    // come back in one step).
    Composition wrong = grid;
    wrong.pairs[0].points.clear();
    wrong.AddPair(wrong.pairs[0].first, wrong.pairs[0].second, Similarity(1, 0, 30, 20), random, 0.0);
    std::swap(wrong.pairs.front(), wrong.pairs.back());
    wrong.pairs.pop_back();
    HostPtr<TGlobalAdjustment> hurried = wrong.Adjustment(wrong.truth);
    const HostPtr<TGlobalAdjustment> start = wrong.Adjustment(wrong.truth);
    AdjustmentOptions options;
    options.maxIterationsPerStage = 1;
    const AdjustmentOutcome kept = hurried->Adjust(options);
    EXPECT_EQ(kept.status, AdjustmentStatus::kUnchanged);
    EXPECT_EQ(kept.finalCost, kept.startCost);
    for (int32_t i = 0; i < hurried->PhotoCount(); ++i)
        EXPECT_EQ(hurried->Map(i), start->Map(i)) << "photo " << i;
}

TEST(GlobalAdjustment, FailuresAndCancelLeaveTheStart) {
    std::mt19937 random(9);
    const Composition grid = Grid(AdjustmentModel::kHomography, random, 1.0, 0.3);
    const std::vector<Column3> chained = grid.Chain(kColumns);
    auto unchanged = [&](const TGlobalAdjustment& adjustment) {
        for (int32_t i = 0; i < adjustment.PhotoCount(); ++i)
            if (!(adjustment.Map(i) == grid.Adjustment(chained)->Map(i))) return false;
        return true;
    };
    {
        HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(chained);
        TGlobalAdjustment::InjectFault(TGlobalAdjustment::Fault::kLibraryError);
        EXPECT_EQ(adjustment->Adjust().status, AdjustmentStatus::kFailed);
        EXPECT_TRUE(unchanged(*adjustment));
    }
    {
        HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(chained);
        TGlobalAdjustment::InjectFault(TGlobalAdjustment::Fault::kOutOfMemory);
        long code = 0;
        try {
            adjustment->Adjust();
        } catch (const THostError& thrown) {
            code = thrown.Code();
        }
        EXPECT_EQ(code, kOutOfMemory);
        EXPECT_TRUE(unchanged(*adjustment));
    }
    {
        HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(chained);
        int polls = 0;
        AdjustmentOptions options;
        options.cancelContext = &polls;
        options.cancelPoll = [](void* context) { return ++*static_cast<int*>(context) == 3; };
        EXPECT_THROW(adjustment->Adjust(options), TCancelException);
        EXPECT_EQ(polls, 3);
        EXPECT_TRUE(unchanged(*adjustment));
    }
    // Every refused host allocation ends in out of memory, nothing left behind.
    for (std::uint64_t nth = 1;; ++nth) {
        const long code = test::CodeWithRefusal(nth, [&] { grid.Adjustment(chained)->Adjust(); });
        if (code == 0) break;
        ASSERT_EQ(code, kOutOfMemory) << "refusal " << nth;
    }
}

TEST(GlobalAdjustment, PhotosOutsideEveryPairAndBadInputAreLeftAlone) {
    std::mt19937 random(1);
    Composition grid = Grid(AdjustmentModel::kSimilarity, random, 1.0, 0.3);
    const std::vector<Column3> chained = grid.Chain(kColumns);
    HostPtr<TGlobalAdjustment> adjustment = grid.Adjustment(chained);
    const Correspondence nowhere{{NAN, 0}, {0, 0}, 1.0};
    adjustment->AddPair(0, 0, &nowhere, 1);   // the same photo twice
    adjustment->AddPair(0, 99, &nowhere, 1);  // out of range
    adjustment->AddPair(0, 1, &nowhere, 1);   // no usable point
    adjustment->AddPair(0, 1, &nowhere, 1, 1.0, true);
    EXPECT_EQ(adjustment->PairCount(), int32_t(grid.pairs.size()));
    HostPtr<TGlobalAdjustment> none(new TGlobalAdjustment(AdjustmentModel::kHomography, 3));
    EXPECT_EQ(none->Adjust().status, AdjustmentStatus::kNothingToAdjust);
}

TEST(GlobalAdjustment, OffsetCorrespondencesAreTheOverlapsCorners) {
    static const struct {
        DoublePoint offset;
        int32_t count;
        DoublePoint firstTopLeft, firstBottomRight;
    } kCases[] = {
        {{240, 10}, 4, {240, 10}, {400, 300}},
        {{-100, -50}, 4, {0, 0}, {300, 250}},
        {{400, 0}, 0, {}, {}},
    };
    for (const auto& c : kCases) {
        Correspondence points[4];
        ASSERT_EQ(OffsetCorrespondences(kWidth, kHeight, kWidth, kHeight, c.offset, points), c.count)
            << c.offset.x << "," << c.offset.y;
        if (c.count == 0) continue;
        EXPECT_EQ(points[0].first, c.firstTopLeft);
        EXPECT_EQ(points[2].first, c.firstBottomRight);
        for (const Correspondence& point : points) EXPECT_EQ(point.second, point.first - c.offset);
    }
}

}  // namespace
}  // namespace vl
