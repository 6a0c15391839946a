// The arithmetic of the scroll bars and the rotate tool.
#include <gtest/gtest.h>

#include <numbers>

#include "ui/ScrollControls.h"
#include "ui/ToolGeometry.h"

namespace vl {
namespace {

// Checks pure functions against fixed numbers, with no canvas or dialog. The scroll bar cases turn
// content size, view size and position into a bar and its value back into a position; the rotate
// cases cover the pointer's angle, the cursor for an angle and the snapping of a turn.
constexpr double kPi = std::numbers::pi;

// The value is the sum of both ends minus the position: -920 + 320 - 30 = -630, and the same step
// back gives -600 + 630 = 30. The range is 320 + 920 = 1240 long, and the steps are a hundredth
// and a tenth of it.
TEST(Scrollbar, RangeRunsOppositeToTheComposition) {
    const ScrollbarSetup bar = ComputeScrollbar(1000, 400, 30);
    EXPECT_TRUE(bar.enabled);
    EXPECT_EQ(bar.minimum, -920);
    EXPECT_EQ(bar.maximum, 320);
    EXPECT_FLOAT_EQ(bar.smallStep, 12.4f);
    EXPECT_FLOAT_EQ(bar.largeStep, 124.0f);
    EXPECT_EQ(bar.value, -920 + 320 - 30);
    EXPECT_EQ(PositionFromScrollbar(bar.value, bar.minimum, bar.maximum), 30);
}

// The comparison is strict: with a view of 400, content of 200 is exactly half and leaves the bar
// disabled, while 201 enables it.
TEST(Scrollbar, EnabledOnlyWhenTheContentExceedsHalfTheView) {
    EXPECT_FALSE(ComputeScrollbar(200, 400, 0).enabled);
    EXPECT_TRUE(ComputeScrollbar(201, 400, 0).enabled);
    EXPECT_FALSE(ComputeScrollbar(200, 401, 0).enabled) << "half the view in integer division";
}

// Angles run from 0 up to a full turn, so straight towards minus y gives 3π/2 and not -π/2. The
// zero vector has no direction and gives 0.
TEST(RotateTool, PointerAngleFromPlusXTowardsPlusY) {
    static const struct {
        DoublePoint v;
        double angle;
    } kCases[] = {
        {{0, 0}, 0.0}, {{1, 0}, 0.0}, {{0, 1}, kPi / 2}, {{-1, 0}, kPi}, {{0, -1}, 3 * kPi / 2},
    };
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(PointerAngle(c.v), c.angle) << c.v.x << ", " << c.v.y;
}

// Sectors are centred on multiples of 45 degrees, so the borders lie at 22.5 and 337.5: 22 and 338
// share a cursor, while 23 and 337 fall into the neighbours. The numbers wrap round, from 155 at
// 180 degrees to 149 at 270.
TEST(RotateTool, CursorsBySectorOfFortyFiveDegrees) {
    static const struct {
        double degrees;
        int32_t cursor;
    } kCases[] = {
        {0, 151}, {22, 151}, {23, 152}, {90, 153}, {180, 155}, {270, 149}, {315, 150}, {337, 150}, {338, 151},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(RotateCursorForAngle(c.degrees * kPi / 180), c.cursor) << c.degrees << " degrees";
}

TEST(RotateTool, ShiftSnapsTheResultingRotationToFortyFiveDegrees) {
    static const struct {
        double rotation, start, angle;
        double expected;  // rotation after the step
    } kCases[] = {
        {0.0, 0.0, -0.5, 0.0},           // 0.5 rad: not yet an eighth
        {0.0, 0.0, -0.9, kPi / 4},       // past an eighth
        {0.3, 1.0, 0.2, kPi / 4},        // theta = 1.1
        {0.0, 0.0, 2.5, -3 * kPi / 4},   // negative turns keep their sign
        {0.0, 0.0, -20.0, 1 * kPi / 4},  // t = 25, 25 % 8 = 1
    };
    for (const auto& c : kCases) {
        const double a = SnapRotationTo45(c.rotation, c.start, c.angle);
        // The function returns a pointer angle, so the rotation is worked out as rotation + start
        // - angle. Steps are cut towards zero, not rounded: 0.5 rad is 0.64 of an eighth turn and
        // gives 0, and 1.1 rad is 1.4 eighths and gives one.
        EXPECT_NEAR(c.rotation + c.start - a, c.expected, 1e-12)
            << "rotation " << c.rotation << " start " << c.start << " angle " << c.angle;
    }
}

}  // namespace
}  // namespace vl
