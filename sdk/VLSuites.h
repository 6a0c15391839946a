/* The host's plug-in services other than descriptors (VLDescriptor.h),
 * channel ports (VLChannelPorts.h), the pixel display (VLPixelDisplay.h) and
 * the dialog manager (VLDialogSuites.h): buffer memory, progress, host
 * strings and text conversion, and the suites the host must offer although
 * the plug-in calls nothing in them. Each suite is acquired by its name and
 * version through the basic suite (VLTypes.h). Plain C. */
#ifndef VISTALOOM_SDK_VLSUITES_H
#define VISTALOOM_SDK_VLSUITES_H

#include <stddef.h>
#include <stdint.h>

#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "Marvix Buffer Suite for Plug-ins" 1: fixed blocks of memory; every object
 * and buffer of the plug-in comes from here. */
#define kVLBufferSuiteName "Marvix Buffer Suite for Plug-ins"
#define kVLBufferSuiteVersion 1
typedef struct VLBufferSuite {
    /* A block of at least size bytes, aligned for any type (a size of 0 is
     * served as 1); null when no block can be had. When granted is not null
     * it receives the size of the block. The plug-in passes null. */
    void* (*New)(size_t* granted, size_t size);
    /* Frees *block and sets *block to null; a null *block does nothing. */
    void (*Dispose)(void** block);
} VLBufferSuite;

/* A string of the host: an immutable, reference-counted text. */
typedef struct VLZStringObject* VLZString;

/* "CV ZString Suite" 1. */
#define kVLZStringSuiteName "CV ZString Suite"
#define kVLZStringSuiteVersion 1
typedef struct VLZStringSuite {
    /* A new host string of the length bytes of UTF-8 text (no terminator
     * needed) in *string; vlParamErr for null text with a non-zero length,
     * vlMemFullErr when no memory. The caller releases it. */
    VLErr (*Make)(const char* text, size_t length, VLZString* string);
    /* Gives up the caller's reference; null does nothing and returns 0. */
    VLErr (*Release)(VLZString string);
} VLZStringSuite;

/* "Marvix Progress Suite for Plug-ins" 1: the host's progress line, used by
 * the plug-in for its status texts while no dialog of its own is open. */
#define kVLProgressSuiteName "Marvix Progress Suite for Plug-ins"
#define kVLProgressSuiteVersion 1
typedef struct VLProgressSuite {
    /* Shows the text as the current operation's progress text; the host
     * keeps its own reference (the caller still releases its own). Returns
     * vlParamErr for a null string. */
    VLErr (*ProgressText)(VLZString text);
    /* Reports that the operation whose text is shown has ended: reserved
     * must be null and done 1 (anything else: vlParamErr). */
    VLErr (*Done)(const void* reserved, int32_t done);
} VLProgressSuite;

/* "OS Direct LorvexView Suite" 4: the system's narrow text form (UTF-8). */
#define kVLTextSuiteName "OS Direct LorvexView Suite"
#define kVLTextSuiteVersion 4
typedef struct VLTextSuite {
    /* Converts the null-terminated UTF-16 text to UTF-8 (an unpaired
     * surrogate becomes U+FFFD). *length (when length is not null) receives
     * the byte length of the result without its terminator. With a null
     * buffer and capacity 0 only *length is computed and 0 returned.
     * Otherwise the result and its terminator are written into buffer of
     * capacity bytes; never truncates: when they do not fit, buffer holds an
     * empty string (if capacity > 0) and vlParamErr is returned. The caller
     * owns buffer. vlParamErr for null text. */
    VLErr (*ConvertToNarrow)(const uint16_t* text, char* buffer, int32_t capacity, int32_t* length);
} VLTextSuite;

/* Suites the plug-in acquires on every call (a failure ends the call) but
 * calls nothing in: the host offers any non-null suite pointer under these
 * names and versions. The struct types are left incomplete. */
#define kVLPluginsSuiteName "KR Plug-ins Suite"
#define kVLPluginsSuiteVersion 4
typedef struct VLPluginsSuite VLPluginsSuite;

#define kVLSuite4f1c2a61Name "4f1c2a61-9b3e-4d7a-a2c5-7e0b1d9f3a11"
#define kVLSuite4f1c2a61Version 2
typedef struct VLSuite4f1c2a61 VLSuite4f1c2a61;

#define kVLSuite4f1c2a62Name "4f1c2a62-9b3e-4d7a-a2c5-7e0b1d9f3a11"
#define kVLSuite4f1c2a62Version 3
typedef struct VLSuite4f1c2a62 VLSuite4f1c2a62;

#define kVLSuite8d27e5b4Name "8d27e5b4-0c6a-4e19-b3f8-52a9c4d61e07"
#define kVLSuite8d27e5b4Version 1
typedef struct VLSuite8d27e5b4 VLSuite8d27e5b4;

#define kVLGetFileListSuiteName "Marvix GetFileList Suite for Plug-ins"
#define kVLGetFileListSuiteVersion 6
typedef struct VLGetFileListSuite VLGetFileListSuite;

#define kVLGetPathSuiteName "Marvix GetPath Suite for Plug-ins"
#define kVLGetPathSuiteVersion 1
typedef struct VLGetPathSuite VLGetPathSuite;

#define kVLHandleSuiteName "Marvix Handle Suite for Plug-ins"
#define kVLHandleSuiteVersion 1
typedef struct VLHandleSuite VLHandleSuite;

/* "CDM Entry Suite" 5 and "CDM List Suite" 2 belong to the dialog manager:
 * VLDialogSuites.h. */

#ifdef __cplusplus
}
#endif

#endif
