// The layout dialog's keyboard commands: what a key stroke means, decided
// from its key code and modifier bits alone (OnDialogKey then carries it out
// on the work area).
#pragma once

#include <cstdint>

#include "geometry/IntPoint.h"

namespace vl {

enum class KeyCommand {
    kUnhandled,      // reported as not handled: the dialog manager's standard keys apply
    kDefault,        // the dialog's default handling (the key is consumed)
    kCancelKey,      // Escape or the cancel key: depends on a pending cancel request
    kMoveSelection,  // arrow keys: the selected piece by one pixel
    kZoomOut,        // Ctrl with "-"
    kZoomIn,         // Ctrl with "="
    kUndo,           // Ctrl with "Z"
    kRedo,           // Ctrl and Shift with "Z"
    kChooseTool      // a tool's letter
};

struct KeyAction {
    KeyCommand command = KeyCommand::kDefault;
    IntPoint offset;   // kMoveSelection
    int32_t tool = 0;  // kChooseTool
};

// key: the tracker's virtual key or character code; modifiers: its bits.
KeyAction ClassifyKey(int32_t key, int32_t modifiers);

}  // namespace vl
