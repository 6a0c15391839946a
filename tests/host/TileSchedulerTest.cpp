// The tiles' schedule as the write's progress sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/TileScheduler.h"

namespace vl::host {
namespace {

using namespace std::chrono_literals;

// Workers run ahead of the rows handed over; a progress bar fed by both must
// still never move back. The first band's second tile is slow, so the tiles
// after it are done (and reported) before the band is handed over, slowly.
TEST(TileSchedulerTest, ProgressNeverFallsBackWhileWorkersRunAhead) {
    constexpr int kSide = TileScheduler::kTileSide;
    const TileScheduler scheduler(QSize(2 * kSide, 3 * kSide), 3);
    ASSERT_EQ(scheduler.Workers(), 3);
    const auto renderTile = [](const QRect& tile, QRgb*, std::ptrdiff_t, int) {
        if (tile.topLeft() == QPoint(kSide, 0)) std::this_thread::sleep_for(200ms);
    };
    int rows = 0;
    const auto takeRow = [&](const QRgb*) {
        if (rows++ < kSide) std::this_thread::sleep_for(250us);
    };
    std::vector<double> reported;
    const auto progress = [&](double fraction) {
        reported.push_back(fraction);
        return true;
    };
    ASSERT_TRUE(scheduler.Run(renderTile, takeRow, progress));
    EXPECT_EQ(rows, 3 * kSide);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << ::testing::PrintToString(reported);
    EXPECT_EQ(reported.back(), 1.0);
}

}  // namespace
}  // namespace vl::host
