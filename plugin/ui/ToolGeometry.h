// Angles of the rotate tool: the direction of the pointer from a piece's
// centre, measured from +x towards +y (y grows downwards).
#pragma once

#include <cstdint>

#include "geometry/DoublePoint.h"

namespace vl {

// The angle of v in [0, 2π); 0 for the zero vector.
double PointerAngle(DoublePoint v);

// The pointer angle that makes a rotation drag from startAngle end at a
// multiple of 45 degrees, given the piece's current rotation and the
// pointer's angle.
double SnapRotationTo45(double rotation, double startAngle, double angle);

// The curved double-arrow cursor for the pointer at angle from a piece's
// centre: eight sectors of 45 degrees centred on the axes and diagonals.
int32_t RotateCursorForAngle(double angle);

}  // namespace vl
