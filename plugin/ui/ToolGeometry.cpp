#include "ui/ToolGeometry.h"

#include <cmath>
#include <numbers>

#include "ui/UICanvas.h"

namespace vl {

namespace {
constexpr double kEighthTurn = std::numbers::pi / 4.0;
constexpr int32_t kSectors = 8;
// Curved double arrows by sector, from +x turning towards +y.
constexpr int32_t kRotateCursors[kSectors] = {151, 152, 153, 154, 155, 156, 149, 150};
}  // namespace

double PointerAngle(DoublePoint v) {
    if (v.x == 0.0 && v.y == 0.0) return 0.0;
    const double a = std::atan2(v.y, v.x);
    return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

double SnapRotationTo45(double rotation, double startAngle, double angle) {
    // The pointer's turn taken the short way round: pointer angles wrap at
    // +x, and a small move across it must not count as nearly a full turn.
    const double turn = std::remainder(startAngle - angle, 2.0 * std::numbers::pi);
    const int32_t t = TruncateToInt((rotation + turn) / kEighthTurn);
    return rotation + startAngle - (t % kSectors) * kEighthTurn;
}

int32_t RotateCursorForAngle(double angle) {
    int32_t k = TruncateToInt((angle + kEighthTurn / 2.0) / kEighthTurn);
    if (k >= kSectors) k = 0;
    return kRotateCursors[k];
}

int32_t ZoomCursorFor(double zoom, int32_t placed, bool alt) {
    if (placed == 0) return cursor::kZoomLimit;
    if (alt) return zoom > UICanvas::kZoomMin ? cursor::kZoomOut : cursor::kZoomLimit;
    return zoom < UICanvas::kZoomMax ? cursor::kZoomIn : cursor::kZoomLimit;
}

}  // namespace vl
