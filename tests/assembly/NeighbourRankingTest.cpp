// The ranking of placed photos for a new one, on the sample generator's
// sets: every view has a true neighbour among its candidates (a placement
// needs one), and nearly every true side neighbour ranks among the few full
// matches the ranking allows, the neighbour across a full turn's seam too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/SampleScene.h"
#include "assembly/TNeighbourRanking.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Views sharing at least this fraction of a view's area are side neighbours.
constexpr double kSideNeighbourOverlap = 0.25;
// Of all side neighbours, at most this fraction may be left out (a view of
// featureless sky next to another says little in small).
constexpr double kMissedNeighboursMax = 0.05;

HostPtr<TColorRaster> ToRaster(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, pixels.width(), pixels.height()}));
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(raster->PixelAddress(0, y), pixels.constScanLine(y), std::size_t(pixels.width()) * 4);
    return raster;
}

IntRect BoundsOf(const host::SampleCorners& c, double shift = 0) {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (int k = 0; k < 4; ++k) {
        left = std::min(left, c[2 * k] + shift), right = std::max(right, c[2 * k] + shift);
        top = std::min(top, c[2 * k + 1]), bottom = std::max(bottom, c[2 * k + 1]);
    }
    return {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

TEST(NeighbourRanking, TrueNeighboursRankAmongTheFewFullMatches) {
    static const struct {
        const char* name;
        host::SampleLayout layout;
        int views, rows, columns;
        bool turn;
    } kCases[] = {
        {"flat grid", host::SampleLayout::kGrid, 0, 3, 4, false},
        {"turned grid", host::SampleLayout::kGrid, 0, 3, 4, true},
        {"flat full turn", host::SampleLayout::kFullTurn, 12, 0, 0, false},
        {"turned full turn", host::SampleLayout::kFullTurn, 12, 0, 0, true},
    };
    for (const auto& c : kCases) {
        host::SampleOptions options;
        options.layout = c.layout;
        options.views = c.views;
        options.rows = c.rows;
        options.columns = c.columns;
        options.turn = c.turn;
        options.width = kWidth;
        options.height = kHeight;
        options.fieldOfView = 30;
        const host::SampleSet set(options);
        HostPtr<TNeighbourRanking> ranking(new TNeighbourRanking);
        for (int i = 0; i < set.Count(); ++i) {
            ranking->SetPhoto(i, *ToRaster(set.Render(i)));
            ranking->SetBounds(i, BoundsOf(set.Corners(i)));
        }
        int neighbours = 0, missed = 0;
        for (int subject = 0; subject < set.Count(); ++subject) {
            // The subject is the new photo: off the canvas while it is ranked.
            ranking->SetBounds(subject, {});
            const HostVector<NeighbourCandidate> ranked = ranking->Rank(subject);
            EXPECT_LE(int(ranked.size()), kCandidateMatchesMax) << c.name;
            const IntRect bounds = BoundsOf(set.Corners(subject));
            // Across the seam of a full turn the strip repeats.
            auto overlap = [&](int other) {
                int64_t area = 0;
                for (double shift : {0.0, set.Period(), -set.Period()})
                    area = std::max(area, bounds.Intersect(BoundsOf(set.Corners(other), shift)).Area());
                return double(area) / double(bounds.Area());
            };
            bool anyNeighbour = false;
            for (const NeighbourCandidate& candidate : ranked)
                anyNeighbour = anyNeighbour || overlap(candidate.id) > 0;
            EXPECT_TRUE(anyNeighbour)
                << c.name << ": no candidate for " << set.Name(subject) << " overlaps it";
            for (int other = 0; other < set.Count(); ++other) {
                if (other == subject || overlap(other) < kSideNeighbourOverlap) continue;
                ++neighbours;
                bool found = false;
                for (const NeighbourCandidate& candidate : ranked) found = found || candidate.id == other;
                if (!found) ++missed;
            }
            ranking->SetBounds(subject, bounds);
        }
        EXPECT_LE(missed, kMissedNeighboursMax * neighbours)
            << c.name << ": " << missed << " of " << neighbours;
    }
}

TEST(NeighbourRanking, UnknownPhotosAndAnEmptyCanvasRankNothing) {
    HostPtr<TNeighbourRanking> ranking(new TNeighbourRanking);
    EXPECT_TRUE(ranking->Rank(3).empty());
    const HostPtr<TColorRaster> photo(new TColorRaster({0, 0, 64, 48}));
    ranking->SetPhoto(3, *photo);
    EXPECT_TRUE(ranking->Rank(3).empty()) << "nothing is placed";
    ranking->SetPhoto(4, *photo);
    ranking->SetBounds(4, {0, 0, 64, 48});
    EXPECT_EQ(ranking->Rank(3).size(), 1u);
    ranking->Remove(4);
    EXPECT_EQ(ranking->Count(), 1);
    EXPECT_TRUE(ranking->Rank(3).empty());
}

}  // namespace
}  // namespace vl
