// The dialog items that show the three canvases (work area 1042, strip
// 1016, navigator 1068): their set-up as user items and their draw callback.
#pragma once

#include <cstdint>

#include "VLDialogSuites.h"
#include "ui/DialogItem.h"

namespace vl {

class UICanvas;

// Makes item id of dialog a user item (replacing it unless it is one),
// with the canvas track and draw callbacks and the action mask of its
// canvas. Returns the item.
DialogItem MakeCanvasItem(VLDMDialogRef dialog, int32_t id);

// The open dialog's canvas shown in item id, or null.
UICanvas* CanvasOfItem(int32_t id);

// Draw callback of the canvas items: the update rectangle of the canvas's
// picture, then the selection outline (or, while Alt is held, the
// highlighted piece's), then the item's black frame.
void DrawCanvasItem(VLDMItemRef item, VLDMDrawerRef drawer);

}  // namespace vl
