/* Basic types of the host/plug-in contract: result codes, selectors, host
 * rectangles and the basic suite through which every other suite is
 * acquired. Plain C; both sides include it. */
#ifndef VISTALOOM_SDK_VLTYPES_H
#define VISTALOOM_SDK_VLTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A four-character code as a 32-bit value, its first character in the
 * highest byte: VL_FOURCC('E','m','M','x'). Portable where multi-character
 * constants are not. */
#define VL_FOURCC(a, b, c, d)                                                                    \
    ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 | \
     (uint32_t)(uint8_t)(d))

/* Result of every host routine: 0 or a negative host error code. */
typedef int32_t VLErr;

enum {
    vlNoErr = 0,
    vlFailedErr = -1,         /* the plug-in's own failure (after its alert) */
    vlMemFullErr = -108,      /* no memory */
    vlUserCanceledErr = -128, /* the dialog was cancelled */
    vlParamErr = -30100       /* bad parameters, unknown selector or suite */
};

/* Selectors of the entry point. */
enum {
    vlSelectorAbout = 0,
    vlSelectorParameters = 1,
    vlSelectorPrepare = 2,
    vlSelectorStart = 3,
    vlSelectorContinue = 4,
    vlSelectorFinish = 5
};

/* Host rectangle: note the field order top, left, bottom, right. */
typedef struct VLHostRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} VLHostRect;

typedef struct VLHostPoint {
    int32_t h; /* x */
    int32_t v; /* y */
} VLHostPoint;

/* The basic suite, handed over in the parameter block. */
typedef struct VLBasicSuite {
    /* Stores the suite of that name and version in *suite and returns 0;
     * returns vlParamErr (and stores null) when the host has no such suite or
     * not in that version. Every successful acquire needs one release. */
    VLErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    /* Releases one acquisition; returns vlParamErr when none is outstanding. */
    VLErr (*ReleaseSuite)(const char* name, int32_t version);
} VLBasicSuite;

#ifdef __cplusplus
}
#endif

#endif
