// The commands that act on the composition as a whole: the initial
// arrangement when the dialog starts, loading a composition file, Reset and
// Save Composition.
#pragma once

namespace vl {

class UICanvas;
struct PluginGlobals;

// The composition file named by the host, or else the host's records (in
// perspective mode, see UICanvas::KeepStartArrangement). Turns the history
// on and records the first state. A TCancelException of a
// progress step passes to the caller.
bool ArrangeInitially(PluginGlobals& globals);

// Every piece back in the strip, then the pieces of the file at path placed.
// A file that cannot be opened, read or parsed shows the CompErr alert over
// the reader's reason in the status line (the file, the line, what was
// wrong) and leaves every piece in the strip.
void LoadComposition(PluginGlobals& globals, const char* path);

// Shows the reason the last load failed in the status line again (after
// the controls' refresh wrote over it); nothing after a load that worked.
void ShowCompositionProblem();

// Every piece back in the strip, then placed where the host's records put it.
void PlaceFromRecords(PluginGlobals& globals);

// Every piece back in the strip, normal mode, zoom 1.0; one history state is
// recorded, so Reset can be undone.
void ResetComposition(PluginGlobals& globals);

// Asks for a file in the host's save dialog and writes the placed pieces to
// it; on success that path becomes the recent composition file. A failure
// shows the SaveCrErr alert and changes nothing.
void SaveComposition(PluginGlobals& globals);

// The name the save dialog proposes: the recent composition file's last
// component, or the localised "Untitled.vlm" without one.
const char* DefaultCompositionName(const PluginGlobals& globals);

// The Normal and Perspective radio buttons follow the work area's mode.
void UpdateModeRadios(UICanvas& work);

}  // namespace vl
