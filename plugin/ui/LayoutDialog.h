// The layout dialog: its modal run, the initialisation that converts and
// wires the items of template 102, the start-up that reads the pieces and
// arranges them once the window exists, and the layout on resize.
#pragma once

#include "VLDialogSuites.h"

namespace vl {

struct PluginGlobals;

// Runs the dialog modally. Returns true when it was closed with OK and the
// work area holds at least one piece; otherwise releases what the run
// created (ReleaseRun) and returns false. A failure inside a callback ends
// the run and is rethrown here.
bool RunLayoutDialog(PluginGlobals& globals);

// Callbacks of the dialog.
void InitLayoutDialog(VLDMDialogRef dialog);
void StartComposition(VLDMDialogRef dialog, VLDMTimerRef timer);
// The dialog's notifications: a close request is Cancel (CancelDialog), a
// new size lays the items out again.
void OnDialogNotify(VLDMDialogRef dialog, VLDMNotifierRef notifier);

// The start-up once the work canvas holds a piece per record (the timer
// reads them first): strip and navigator, the screen-sized window, the
// initial arrangement, the fitting zoom and the controls.
void BeginComposition(PluginGlobals& globals, VLDMDialogRef dialog);

// Moves and resizes the items by the change of the dialog's size since the
// last layout; the canvases follow their items.
void LayoutOnResize(VLDMDialogRef dialog);

}  // namespace vl
