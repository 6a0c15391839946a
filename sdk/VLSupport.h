/* The host's plug-in support routines and the keyboard stand-in of the
 * cancel check. Plain C.
 *
 * Linkage: these are C functions exported by the HOST PROGRAM. The plug-in
 * library imports them as undefined dynamic symbols that the dynamic linker
 * resolves against the executable when the host dlopens the library; the
 * host executable must therefore export them (link it with -rdynamic or an
 * explicit dynamic export list). A test program that links the plug-in's
 * code directly defines them itself. All of them run on the host's main
 * thread, never block, and never let an exception escape. */
#ifndef VISTALOOM_SDK_VLSUPPORT_H
#define VISTALOOM_SDK_VLSUPPORT_H

#include <stdint.h>

#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Readies the host's dialog layer for this plug-in's call; 0 when the
 * dialog suites can be used, else a host error code (the call ends with it). */
VLErr InitializePILorvexDialogs(const VLBasicSuite* basicSuite);

/* Localised texts. A key is "$$$/<path>=<default text>". The localised text
 * of a key is the host's translation of its path, or else the default text
 * after the first "="; a text that does not begin with "$$$/" stands for
 * itself, and a key without "=" localises to the empty text. */

/* The byte length of the localised text of key, without terminator; 0 for a
 * null key. */
int32_t PIQuickZToCStringLen(const char* key);

/* Copies the localised text of key and its terminator into buffer of
 * capacity bytes and returns 0. Never truncates: when they do not fit,
 * stores an empty string (if capacity > 0) and returns vlParamErr;
 * vlParamErr also for a null key or buffer. */
VLErr PIQuickZToCString(const char* key, char* buffer, int32_t capacity);

/* The keyboard stand-in: the asynchronous key state and the queue of pending
 * keyboard messages of the host's main thread, fed by the dialog manager's
 * event loop. Keys are the dialog manager's virtual keys (vlDMKey... of
 * VLDialogSuites.h): vlDMKeyEscape for Escape, vlDMKeyCancel for Ctrl+Break. */

/* Non-zero when key is held down at this moment. */
int32_t VLIsKeyDown(int32_t key);

/* Looks at the oldest pending keyboard message (a press or a release)
 * without removing it: returns 1 and stores its key in *key (when key is not
 * null), or returns 0 when none is pending. */
int32_t VLPeekKeyMessage(int32_t* key);

/* Removes the oldest pending keyboard message; returns 1 when one was
 * removed, 0 when none was pending. */
int32_t VLRemoveKeyMessage(void);

#ifdef __cplusplus
}
#endif

#endif
