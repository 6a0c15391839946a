/* The host's pixel display: copies a rectangle of the plug-in's picture to
 * the screen, optionally under a dim overlay. Plain C; both sides include it. */
#ifndef VISTALOOM_SDK_VLPIXELDISPLAY_H
#define VISTALOOM_SDK_VLPIXELDISPLAY_H

#include <stdint.h>

#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kVLUIHooksSuiteName "Marvix UIHooks Suite for Plug-ins"
#define kVLUIHooksSuiteVersion 1

enum {
    vlPixelMapVersion = 2,
    vlImageModeRGB = 3,
    /* Overlay algorithm: each picture pixel whose overlay byte is non-zero
     * is mixed with the overlay colour: p + (colour - p) * opacity / 255. */
    vlOverlayAlgorithmTint = 1
};

/* A veil over the picture, one byte per picture pixel. */
typedef struct VLPixelOverlay {
    const struct VLPixelOverlay* next; /* further overlays, drawn in order; null at the end */
    const uint8_t* data;               /* byte of pixel (x, y): data[y * rowBytes + x * colBytes] */
    int32_t rowBytes;
    int32_t colBytes;
    uint8_t red, green, blue; /* colour of the veil (white: 255, 255, 255) */
    uint8_t opacity;          /* 0 transparent .. 255 opaque (the dimming uses 128) */
    int32_t algorithm;        /* vlOverlayAlgorithm... */
} VLPixelOverlay;

/* The picture to show. With vlImageModeRGB, colBytes 4 and planeBytes 1 the
 * bytes of a pixel are blue, green, red and a fourth byte that is ignored
 * (the display is opaque): a packed pixel reads 0xAARRGGBB. */
typedef struct VLPixelMap {
    int32_t version;               /* vlPixelMapVersion */
    VLHostRect bounds;             /* the picture: top 0, left 0, bottom height, right width */
    int32_t imageMode;             /* vlImageModeRGB */
    int32_t rowBytes;              /* bytes from one row to the next, at least width * colBytes */
    int32_t colBytes;              /* bytes from one pixel to the next: 4 */
    int32_t planeBytes;            /* bytes from one colour byte of a pixel to the next: 1 */
    const void* baseAddr;          /* the pixel at (bounds.left, bounds.top) */
    const VLPixelOverlay* overlay; /* null: no overlay */
} VLPixelMap;

/* "Marvix UIHooks Suite for Plug-ins" 1. */
typedef struct VLUIHooksSuite {
    /* Copies the part `source` of the picture (picture coordinates; clipped
     * to its bounds) to the port so that the top-left corner of source lands
     * on (left, top) of the port's coordinates. port: the platform port of a
     * dialog manager drawer (VLDMPlatformPort of VLDialogSuites.h). Returns
     * vlParamErr for a null argument or a bad pixel map (version, mode,
     * steps, a null base address, an overlay with an unknown algorithm or a
     * null data pointer); nothing is drawn then. */
    VLErr (*DisplayPixels)(const VLPixelMap* map, const VLHostRect* source, int32_t top, int32_t left,
                           void* port);
} VLUIHooksSuite;

#ifdef __cplusplus
}
#endif

#endif
