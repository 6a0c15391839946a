#include "ui/ToolGeometry.h"

#include <cmath>
#include <numbers>

namespace vl {

namespace {
constexpr double kEighthTurn = std::numbers::pi / 4.0;
// Curved double arrows by sector, from +x turning towards +y.
constexpr int32_t kRotateCursors[8] = {151, 152, 153, 154, 155, 156, 149, 150};
}  // namespace

double PointerAngle(DoublePoint v) {
    if (v.x == 0.0 && v.y == 0.0) return 0.0;
    const double a = std::atan2(v.y, v.x);
    return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

double SnapRotationTo45(double rotation, double startAngle, double angle) {
    const int32_t t = TruncateToInt((rotation + startAngle - angle) / kEighthTurn);
    return rotation + startAngle - (t % 8) * kEighthTurn;
}

int32_t RotateCursorForAngle(double angle) {
    int32_t k = TruncateToInt((angle + kEighthTurn / 2.0) / kEighthTurn);
    if (k >= 8) k = 0;
    return kRotateCursors[k];
}

}  // namespace vl
