/*
 * Checks that the two ways of feeding derivative rows into the flow's normal equations agree. For
 * each picture size it fills derivatives and coverage with random values, sums them into one
 * object row by row and into another in pairs, and compares the corners both estimate. The
 * generator has a fixed seed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "perspective/TFlowNormalEquations.h"

namespace vl {
namespace {

// Rows summed two at a time give the very estimate rows summed one by one
// give, whatever the width (batches of four and a tail) and the coverage.
TEST(FlowNormalEquations, TwoRowsAtOnceSumAsOneByOne) {
    static const struct {
        int32_t width, height;
        bool holes;
    } kCases[] = {{23, 9, false}, {23, 9, true}, {64, 17, true}, {5, 4, true}};
    std::mt19937 random(21);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.holes ? " with holes" : ""));
        const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        std::uniform_int_distribution<int> derivative(-1020, 1020);
        std::vector<int16_t> ex(pixels), ey(pixels), et(pixels);
        std::vector<uint8_t> coverage(pixels, 255);
        for (std::size_t i = 0; i < pixels; ++i) {
            ex[i] = static_cast<int16_t>(derivative(random));
            ey[i] = static_cast<int16_t>(derivative(random));
            et[i] = static_cast<int16_t>(derivative(random));
            if (c.holes && random() % 7 == 0) coverage[i] = 0;
        }
        // A row carries its own coverage and that of the row below, so the last picture row can
        // only serve as the lower one; hence height - 1 rows.
        const auto rowAt = [&](int32_t y) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width);
            return DerivativeRow{ex.data() + at, ey.data() + at, et.data() + at, coverage.data() + at,
                                 coverage.data() + at + static_cast<std::size_t>(c.width)};
        };
        // 23 wide gives 22 columns, five batches and a tail of two; 5 wide gives one batch and no
        // tail.
        const int32_t columns = c.width - 1, rows = c.height - 1;
        TFlowNormalEquations oneByOne(c.width, c.height, columns), twoAtOnce(c.width, c.height, columns);
        for (int32_t y = 0; y < rows; ++y) oneByOne.AddRow(y, rowAt(y));
        int32_t y = 0;
        for (; y + 1 < rows; y += 2) twoAtOnce.AddTwoRows(y, rowAt(y), rowAt(y + 1));
        // Height 4 leaves three rows: one pair and this single one.
        if (y < rows) twoAtOnce.AddRow(y, rowAt(y));

        const DoubleQuad expected = oneByOne.MovedCorners(), got = twoAtOnce.MovedCorners();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(got[k].x, expected[k].x) << "corner " << k;
            EXPECT_EQ(got[k].y, expected[k].y) << "corner " << k;
        }
    }
}

}  // namespace
}  // namespace vl
