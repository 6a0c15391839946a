// The work area's scroll bars (items 1080 and 1081) and the strip's scroll
// buttons (1061, 1062). A bar runs opposite to the composition's position:
// its value is minimum + maximum - position.
#pragma once

#include <cstdint>

#include "VLDialogSuites.h"

namespace vl {

class UICanvas;

// A bar's set-up for content size s, view size w and position p (work-area
// pixels).
struct ScrollbarSetup {
    bool enabled;
    int32_t minimum;
    int32_t maximum;
    float smallStep;
    float largeStep;
    int32_t value;
};
ScrollbarSetup ComputeScrollbar(int32_t contentSize, int32_t viewSize, int32_t position);
// The composition position a bar value stands for.
int32_t PositionFromScrollbar(int32_t value, int32_t minimum, int32_t maximum);

// Sets both bars up from the composition's bounds (disabled below two
// placed pieces).
void UpdateScrollbars(UICanvas& work);

int32_t TrackScrollbar(VLDMItemRef item, VLDMTrackerRef tracker);
void OnScrollbarChanged(VLDMItemRef item, VLDMNotifierRef notifier);
void OnStripScrollButton(VLDMItemRef item, VLDMNotifierRef notifier);

}  // namespace vl
