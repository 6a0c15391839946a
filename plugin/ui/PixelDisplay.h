// How a canvas picture reaches the screen: the host's pixel display shows a
// rectangle of the canvas raster in the canvas's dialog item, with the dim
// overlay (a white veil at half opacity) when the canvas is dimmed.
#pragma once

#include <cstdint>

#include "VLTypes.h"
#include "base/HostMemory.h"
#include "geometry/IntPoint.h"
#include "geometry/IntRect.h"

namespace vl {

class TImage;

// The display description of one canvas picture and its dim overlay.
struct UIDisplay : THostObject {
    // The overlay's coverage, one byte per picture pixel; empty unless dimmed.
    HostBuffer dimMask;
    int32_t width = 0;
    int32_t height = 0;

    bool IsDimmed() const { return static_cast<bool>(dimMask); }
    // Allocates the overlay for width x height, fully covered.
    void Dim();
    void Undim() { dimMask = HostBuffer(); }
    // The picture changed size: a dim overlay is rebuilt at the new size.
    void Resize(int32_t newWidth, int32_t newHeight);
};

// The host's pixel display (the UIHooks suite of the current call) showing
// source of picture, under the dim overlay when display is dimmed, at the
// same place on port; returns the host's result.
VLErr HostDisplayPixels(const TImage& picture, const UIDisplay& display, const IntRect& source, void* port);

// Displays source (picture coordinates) of picture at the same place in the
// item drawn on port through the open dialog's display routine. A non-zero result of the host's display is
// thrown as THostError.
void DisplayPixels(const TImage& picture, const UIDisplay& display, const IntRect& source, void* port);

}  // namespace vl
