// The perspective operations the dialog's tools and mode switch call, by
// the names the tools use. They are the perspective subsystem's TCanvas
// members (plugin/perspective), called directly.
#pragma once

#include "geometry/IntPoint.h"
#include "model/TCanvas.h"

namespace vl::perspective_steps {

inline void CorrectAll(TCanvas& canvas) {
    canvas.PerspectiveCorrectAll(-1);
}
inline void Leave(TCanvas& canvas) {
    canvas.LeavePerspective();
}
inline void MoveSelected(TCanvas& canvas, IntPoint point) {
    canvas.MoveSelectedInPerspective(point);
}
inline void AttachSelected(TCanvas& canvas) {
    canvas.AttachSelectedInPerspective(true, true);
}
inline void ChangeVanishingPoint(TCanvas& canvas) {
    canvas.ChangeVanishingPoint();
}

}  // namespace vl::perspective_steps
