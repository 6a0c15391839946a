// The perspective operations the dialog's tools and mode switch call. They
// belong to the perspective subsystem; while that library is not part of
// the build, perspective mode can be entered and left but pieces are not
// warped (the steps below do nothing).
#pragma once

#include "geometry/IntPoint.h"
#include "model/TCanvas.h"

namespace vl::perspective_steps {

#ifdef VISTALOOM_HAS_PERSPECTIVE
inline constexpr bool kAvailable = true;
inline void CorrectAll(TCanvas& canvas) { canvas.PerspectiveCorrectAll(-1); }
inline void Leave(TCanvas& canvas) { canvas.LeavePerspective(); }
inline void MoveSelected(TCanvas& canvas, IntPoint point) { canvas.MoveSelectedInPerspective(point); }
inline void AttachSelected(TCanvas& canvas) { canvas.AttachSelectedInPerspective(true, true); }
inline void ChangeVanishingPoint(TCanvas& canvas) { canvas.ChangeVanishingPoint(); }
#else
inline constexpr bool kAvailable = false;
inline void CorrectAll(TCanvas&) {}
inline void Leave(TCanvas&) {}
inline void MoveSelected(TCanvas&, IntPoint) {}
inline void AttachSelected(TCanvas&) {}
inline void ChangeVanishingPoint(TCanvas&) {}
#endif

}  // namespace vl::perspective_steps
