/* Reading the pixels of a document's channels at the reduced levels of the
 * host's image pyramid: level r holds the channel at 1/2^r of its size.
 * Plain C; both sides include it. */
#ifndef VISTALOOM_SDK_VLCHANNELPORTS_H
#define VISTALOOM_SDK_VLCHANNELPORTS_H

#include <stdint.h>

#include "VLFilterRecord.h"
#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kVLChannelPortsSuiteName "Marvix ChannelPorts Suite for Plug-ins"
#define kVLChannelPortsSuiteVersion 3

/* Memory the host writes pixels into. The pixel at (x, y) of the rectangle
 * read (relative to its top-left corner) begins at bit
 * y * rowBits + x * colBits + bitOffset from data; each pixel has depth
 * bits. The plug-in reads 8-bit channels into one byte per pixel: rowBits =
 * width * 8, colBits = 8, bitOffset = 0, depth = 8. */
typedef struct VLPixelMemoryDescription {
    void* data;
    int32_t rowBits;
    int32_t colBits;
    int32_t bitOffset;
    int32_t depth;
} VLPixelMemoryDescription;

/* "Marvix ChannelPorts Suite for Plug-ins" 3. Every routine returns
 * vlParamErr for a null port or a required null pointer. */
typedef struct VLChannelPortsSuite {
    /* The number of levels the host offers for the port's channel (level 0
     * is full size; at least 1). */
    VLErr (*CountLevels)(VLChannelPort port, int32_t* count);
    /* The rectangle that source, given at sourceLevel (the plug-in passes 0),
     * occupies at level; vlParamErr for a level the port does not offer. A
     * rectangle covering the whole channel covers its whole level. */
    VLErr (*GetLevelRect)(VLChannelPort port, int32_t sourceLevel, const VLHostRect* source, int32_t level,
                          VLHostRect* rect);
    /* Writes the pixels of rect (coordinates of that level) into the memory
     * described by destination. vlParamErr for a level not offered, a rect
     * that is empty or reaches outside the level, or a destination whose
     * depth differs from the channel's or whose steps are smaller than a
     * pixel. */
    VLErr (*ReadPixelsFromLevel)(VLChannelPort port, int32_t level, const VLHostRect* rect,
                                 const VLPixelMemoryDescription* destination);
} VLChannelPortsSuite;

#ifdef __cplusplus
}
#endif

#endif
