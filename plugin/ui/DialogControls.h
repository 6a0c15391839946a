// The controls of the layout dialog that follow the work area: enabled
// states, the Cancel/Reset button, the zoom buttons and slider, the mode and
// snap options, the command buttons and the status line.
#pragma once

#include <cstdint>

#include "VLDialogSuites.h"
#include "ui/DialogItem.h"

namespace vl {

class UICanvas;

// Zoom slider range: the zoom in thousandths, snapped to multiples of the
// zoom step.
inline constexpr int32_t kZoomSliderMin = 125;
inline constexpr int32_t kZoomSliderMax = 1000;
inline constexpr int32_t kZoomSliderStep = 125;

// Recomputes every control's state and the status line from the work area
// of item's dialog; with activate the work area gets the keyboard focus.
void RefreshControls(const DialogItem& item, bool activate);

// The zoom buttons, slider and cursor for zoom z.
void UpdateZoomControls(UICanvas& work, double zoom);

// The slider value v snapped down to a multiple of the zoom step.
int32_t SnapSliderValue(int32_t value);

// True while Alt was held at the last refresh: item 2 acts as Reset.
bool IsResetMode();

// Ends the run as Cancel (Cancel pressed, Escape, the window closed); when
// placed photos have an arrangement not saved, only once the user confirms
// that it may be lost.
void CancelDialog(VLDMDialogRef dialog);

// Item callbacks.
void OnZoomButton(VLDMItemRef item, VLDMNotifierRef notifier);
int32_t TrackZoomSlider(VLDMItemRef item, VLDMTrackerRef tracker);
void OnOptionChanged(VLDMItemRef item, VLDMNotifierRef notifier);
void OnCommandButton(VLDMItemRef item, VLDMNotifierRef notifier);

}  // namespace vl
