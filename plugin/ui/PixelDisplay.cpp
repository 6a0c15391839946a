#include "ui/PixelDisplay.h"

#include <cstring>

#include "ui/DialogContext.h"
#include "ui/DialogItem.h"

namespace vl {

namespace {
// Coverage of a dimmed pixel: the overlay's own opacity does the dimming.
constexpr unsigned char kCovered = 255;
}  // namespace

void UIDisplay::Dim() {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    HostBuffer mask(bytes);
    std::memset(mask.data(), kCovered, bytes);
    dimMask = std::move(mask);
}

void UIDisplay::Resize(int32_t newWidth, int32_t newHeight) {
    const bool dimmed = IsDimmed();
    Undim();
    width = newWidth;
    height = newHeight;
    if (dimmed) Dim();
}

void DisplayPixels(const TImage& picture, const UIDisplay& display, const IntRect& source, void* port) {
    const DialogSession* session = OpenSession();
    if (session == nullptr || session->display == nullptr) return;
    Check(session->display(picture, display, source, port));
}

}  // namespace vl
