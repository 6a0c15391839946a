/* Descriptors: keyed values (integers and strings) under four-character
 * keys, through which the host script and the plug-in exchange the values of
 * a filter call. Plain C; both sides include it. */
#ifndef VISTALOOM_SDK_VLDESCRIPTOR_H
#define VISTALOOM_SDK_VLDESCRIPTOR_H

#include <stdint.h>

#include "VLFilterRecord.h"
#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kVLDescriptorSuiteName "4f1c2a60-9b3e-4d7a-a2c5-7e0b1d9f3a11"
#define kVLDescriptorSuiteVersion 3

typedef uint32_t VLDescriptorKey;

/* The keys of the plug-in's values. */
#define kVLKeyPieceList VL_FOURCC('E', 'm', 'M', 'x')       /* string, read on prepare */
#define kVLKeyFolderPath VL_FOURCC('V', 'L', 'f', 'p')      /* string, read on prepare */
#define kVLKeyCompositionFile VL_FOURCC('V', 'L', 'c', 'f') /* string, read on prepare if present */
#define kVLKeyRecentFile VL_FOURCC('V', 'L', 'r', 'f')      /* string, read on prepare if present */
#define kVLKeyResultCode VL_FOURCC('V', 'L', 'r', 's')      /* integer, written on start */
#define kVLKeyResultText VL_FOURCC('M', 'X', 'p', 'c')      /* string, written on start after OK */

/* A descriptor of the host; made by Make or FromHandle, freed by Free. */
typedef struct VLDescriptorObject* VLDescriptorRef;

/* "4f1c2a60-9b3e-4d7a-a2c5-7e0b1d9f3a11" 3. Strings are byte strings
 * (UTF-8 by convention), null-terminated; a key holds one value of one type,
 * and a Put replaces whatever the key held. Every routine returns vlParamErr
 * for a null descriptor or a required null pointer. */
typedef struct VLDescriptorSuite {
    /* A new, empty descriptor in *descriptor; vlMemFullErr when none can be had. */
    VLErr (*Make)(VLDescriptorRef* descriptor);
    /* Frees the descriptor; null does nothing and returns 0. */
    VLErr (*Free)(VLDescriptorRef descriptor);
    /* *hasKey = 1 when the key holds a value (of any type), else 0. */
    VLErr (*HasKey)(VLDescriptorRef descriptor, VLDescriptorKey key, int32_t* hasKey);
    /* The byte length of the string under key, without its terminator;
     * vlParamErr when the key is absent or holds no string. */
    VLErr (*GetStringLength)(VLDescriptorRef descriptor, VLDescriptorKey key, int32_t* length);
    /* Copies the string under key with its terminator into buffer of maximum
     * bytes. Never truncates: when the string and its terminator do not fit,
     * stores an empty string (if maximum > 0) and returns vlParamErr;
     * vlParamErr too when the key is absent or holds no string. */
    VLErr (*GetString)(VLDescriptorRef descriptor, VLDescriptorKey key, char* buffer, int32_t maximum);
    /* Stores an integer under key; vlMemFullErr when no memory. */
    VLErr (*PutInteger)(VLDescriptorRef descriptor, VLDescriptorKey key, int32_t value);
    /* Stores a copy of the null-terminated text under key; vlMemFullErr when no memory. */
    VLErr (*PutString)(VLDescriptorRef descriptor, VLDescriptorKey key, const char* text);
    /* Flattens the descriptor into a new handle of the handle routines
     * (VLFilterRecord.h), stored in *handle; the descriptor stays valid and
     * is still to be freed. vlMemFullErr when no handle can be had. */
    VLErr (*ToHandle)(VLDescriptorRef descriptor, VLHandle* handle);
    /* A new descriptor rebuilt from a handle made by ToHandle (or by the
     * host); the handle stays the caller's. vlParamErr for a null handle or
     * one that holds no whole descriptor, vlMemFullErr when no memory. */
    VLErr (*FromHandle)(VLHandle handle, VLDescriptorRef* descriptor);
} VLDescriptorSuite;

#ifdef __cplusplus
}
#endif

#endif
