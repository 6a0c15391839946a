/*
 * Draws part of a plug-in's pixel map on the drawer that a port stands for. DisplayPixels rejects
 * a map it cannot read, clips the requested rectangle to the picture and wraps the remaining
 * pixels in a QImage. Without an overlay that image is drawn directly; otherwise a copy is tinted
 * by each overlay in chain order, every one working on the result of the one before, and the copy
 * is drawn.
 */
#include "dialogs/PixelDisplay.h"

#include <QImage>
#include <QPainter>
#include <cstring>

#include "dialogs/DialogEvents.h"
#include "dialogs/DialogManager.h"
#include "dialogs/Drawer.h"

namespace vl::host {

namespace {

constexpr int32_t kPixelBytes = 4;

bool UsableOverlay(const VLPixelOverlay* overlay) {
    for (; overlay; overlay = overlay->next)
        if (!overlay->data || overlay->algorithm != vlOverlayAlgorithmTint || overlay->rowBytes < 0 ||
            overlay->colBytes < 0)
            return false;
    return true;
}

bool UsableMap(const VLPixelMap& map) {
    // Subtracted in 64 bits so that extreme bounds cannot overflow. Rows may be padded: a width of
    // 100 needs at least 400 bytes per row.
    const int64_t width = int64_t(map.bounds.right) - map.bounds.left;
    return map.version == vlPixelMapVersion && map.imageMode == vlImageModeRGB &&
           map.colBytes == kPixelBytes && map.planeBytes == 1 && map.baseAddr && width >= 0 &&
           map.bounds.bottom >= map.bounds.top && map.rowBytes >= width * kPixelBytes &&
           UsableOverlay(map.overlay);
}

// p + (colour - p) * opacity / 255 for every byte of the row whose overlay byte is set.
void TintRow(uint32_t* row, int32_t count, const uint8_t* veil, int32_t veilStep,
             const VLPixelOverlay& overlay) {
    // Blue comes first to match the channel loop, where shift 0 is the lowest byte of 0xAARRGGBB.
    const int32_t colour[3] = {overlay.blue, overlay.green, overlay.red};
    for (int32_t x = 0; x < count; ++x, veil += veilStep) {
        if (!*veil) continue;
        uint32_t pixel = row[x];
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = channel * 8;
            const int32_t value = int32_t(pixel >> shift & 0xFF);
            // Value 100, colour 200 and opacity 128 give 100 + 12800 / 255 = 150; opacity 255
            // gives the colour itself. The top byte of the pixel is left alone.
            const int32_t mixed = value + (colour[channel] - value) * overlay.opacity / 255;
            pixel = (pixel & ~(0xFFu << shift)) | uint32_t(mixed) << shift;
        }
        row[x] = pixel;
    }
}

}  // namespace

VLErr DisplayPixels(const VLPixelMap* map, const VLHostRect* source, int32_t top, int32_t left, void* port) {
    if (!map || !source || !port || !UsableMap(*map)) return vlParamErr;
    Drawer* drawer = DialogManager::Instance().DrawerOfPort(port);
    if (!drawer) return vlParamErr;

    const QRect picture = ToQRect(map->bounds);
    const QRect wanted = ToQRect(*source);
    const QRect shown = wanted & picture;
    if (shown.isEmpty()) return vlNoErr;
    // Clipping moves the target too: if the source starts 10 columns left of the picture and left
    // is 50, drawing starts at 60.
    const QPoint target = QPoint(left, top) + (shown.topLeft() - wanted.topLeft());

    const auto* base = static_cast<const uint8_t*>(map->baseAddr);
    const uint8_t* first = base + int64_t(shown.top() - picture.top()) * map->rowBytes +
                           int64_t(shown.left() - picture.left()) * kPixelBytes;
    // The plug-in's memory, seen as RGB32: nothing is copied here.
    const QImage pixels(first, shown.width(), shown.height(), map->rowBytes, QImage::Format_RGB32);
    drawer->Prepare(QRect(target, shown.size()), true);  // the display is opaque
    QPainter& painter = drawer->Painter();
    if (!map->overlay) {
        painter.drawImage(target, pixels);
    } else {
        // The wrapped memory belongs to the plug-in and is read-only here, so tinting needs its
        // own copy, of the shown part alone.
        QImage tinted = pixels.copy();
        for (const VLPixelOverlay* overlay = map->overlay; overlay; overlay = overlay->next) {
            // Overlay data starts at the map's top-left corner, as the pixels do, so the same row
            // and column offsets apply.
            const uint8_t* veil = overlay->data + int64_t(shown.top() - picture.top()) * overlay->rowBytes +
                                  int64_t(shown.left() - picture.left()) * overlay->colBytes;
            for (int y = 0; y < shown.height(); ++y, veil += overlay->rowBytes)
                TintRow(reinterpret_cast<uint32_t*>(tinted.scanLine(y)), shown.width(), veil,
                        overlay->colBytes, *overlay);
        }
        painter.drawImage(target, tinted);
    }
    drawer->Touch(QRect(target, shown.size()));
    return vlNoErr;
}

const VLUIHooksSuite& UIHooksSuite() {
    static const VLUIHooksSuite suite = {&DisplayPixels};
    return suite;
}

}  // namespace vl::host
