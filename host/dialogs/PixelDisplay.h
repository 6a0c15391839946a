// The pixel display of the UI hooks suite: shows a rectangle of the
// plug-in's picture on a dialog manager drawer. The picture's memory is
// wrapped, not copied: a packed pixel 0xAARRGGBB is Qt's RGB32 layout, so
// an undimmed picture goes to the drawer's surface in one blit. Only the
// dimmed part of a picture is mixed, row by row, into a scratch image.
#pragma once

#include "VLPixelDisplay.h"

namespace vl::host {

// DisplayPixels of the suite (its contract in VLPixelDisplay.h).
VLErr DisplayPixels(const VLPixelMap* map, const VLHostRect* source, int32_t top, int32_t left, void* port);

// The suite table.
const VLUIHooksSuite& UIHooksSuite();

}  // namespace vl::host
