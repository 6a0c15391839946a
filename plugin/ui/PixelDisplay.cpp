/*
 * Describes a canvas picture to the host as a pixel map, with a one-byte-per-pixel mask as overlay
 * when it is dimmed. Callers go through DisplayPixels, which uses the open session's display
 * routine; HostDisplayPixels makes the actual host call and has the same parameters.
 */
#include "ui/PixelDisplay.h"

#include <cstring>

#include "VLPixelDisplay.h"
#include "base/THostContext.h"
#include "raster/TImage.h"
#include "ui/DialogContext.h"
#include "ui/DialogItem.h"

namespace vl {

namespace {
// Coverage of a dimmed pixel: the overlay's own opacity does the dimming.
constexpr unsigned char kCovered = 255;
// The dim veil: white at half opacity.
constexpr uint8_t kVeilColour = 255;
constexpr uint8_t kVeilOpacity = 128;
constexpr int32_t kPixelBytes = 4;
}  // namespace

void UIDisplay::Dim() {
    // Both factors are widened before multiplying, since 50000 by 50000 would overflow a 32-bit
    // int.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    HostBuffer mask(bytes);
    std::memset(mask.data(), kCovered, bytes);
    dimMask = std::move(mask);
}

void UIDisplay::Resize(int32_t newWidth, int32_t newHeight) {
    const bool dimmed = IsDimmed();
    // Frees the old mask before the new one is allocated. Dim reads width and height, so it has to
    // come after they are set.
    Undim();
    width = newWidth;
    height = newHeight;
    if (dimmed) Dim();
}

VLErr HostDisplayPixels(const TImage& picture, const UIDisplay& display, const IntRect& source, void* port) {
    // Declared outside the branch because the map keeps a pointer to it until the host call
    // returns.
    VLPixelOverlay veil{};
    if (display.IsDimmed()) {
        veil.data = static_cast<const uint8_t*>(display.dimMask.data());
        veil.rowBytes = display.width;
        veil.colBytes = 1;
        veil.red = veil.green = veil.blue = kVeilColour;
        veil.opacity = kVeilOpacity;
        veil.algorithm = vlOverlayAlgorithmTint;
    }
    VLPixelMap map{};
    map.version = vlPixelMapVersion;
    map.bounds = {0, 0, picture.Height(), picture.Width()};
    map.imageMode = vlImageModeRGB;
    map.rowBytes = picture.Width() * kPixelBytes;
    map.colBytes = kPixelBytes;
    map.planeBytes = 1;
    map.baseAddr = picture.PixelAddress(0, 0);
    map.overlay = display.IsDimmed() ? &veil : nullptr;
    const VLHostRect rect = ToHost(source);
    return THostContext::Get().UIHooks().DisplayPixels(&map, &rect, source.top, source.left, port);
}

void DisplayPixels(const TImage& picture, const UIDisplay& display, const IntRect& source, void* port) {
    const DialogSession* session = OpenSession();
    // With no open session or display routine the request is silently ignored.
    if (session == nullptr || session->display == nullptr) return;
    CheckHost(session->display(picture, display, source, port));
}

}  // namespace vl
