/* What the host hands the plug-in on every call of its entry point: the
 * parameter block of a filter call (or the about block of selector 0), the
 * handle routines, the descriptor parameters and the description of the
 * document's layers and channels. Plain C; both sides include it.
 *
 * Everything reached through these blocks belongs to the host and is valid
 * for the duration of one call only. */
#ifndef VISTALOOM_SDK_VLFILTERRECORD_H
#define VISTALOOM_SDK_VLFILTERRECORD_H

#include <stdint.h>

#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name under which the plug-in exports its entry point (also the value
 * of its '8664' property, VLResources.h). */
#define kVLEntryPointName "VISTALOOM_UI"

/* The entry point. selector: vlSelector... of VLTypes.h; parameters: the
 * VLAboutRecord for vlSelectorAbout, the VLFilterRecord otherwise; data: a
 * pointer-sized cell the host keeps for the plug-in between calls (0 on the
 * first call); result: where the call stores its outcome (0 success, else a
 * negative host error code). Never lets an exception escape. */
typedef void (*VLPluginEntryProc)(int16_t selector, void* parameters, intptr_t* data, int16_t* result);

/* The host's reference to the plug-in: it names the plug-in to the dialog
 * manager (whose resources templates, pictures and cursors come from). Same
 * representation as VLDMPluginRef of VLDialogSuites.h. */
typedef const void* VLPluginRef;

/* A movable block of host memory that survives between calls. */
typedef struct VLHandleObject* VLHandle;

/* The handle routines. A handle's block moves between calls unless locked;
 * a locked handle's address is stable until it is unlocked. */
typedef struct VLHandleProcs {
    /* A new handle of size bytes (contents undefined); null when the host has
     * no memory for it (the plug-in reports vlMemFullErr then). */
    VLHandle (*New)(int32_t size);
    /* Frees the handle; null does nothing. */
    void (*Dispose)(VLHandle handle);
    /* Locks the handle and returns the address of its block; moveHigh is a
     * hint that the block will stay locked for long. Null for a null handle. */
    void* (*Lock)(VLHandle handle, int32_t moveHigh);
    /* Undoes one Lock; the block may move afterwards. Null does nothing. */
    void (*Unlock)(VLHandle handle);
} VLHandleProcs;

/* The script's parameters of a filter call, as a flattened descriptor in a
 * handle (see VLDescriptor.h for the suite that reads and writes it). */
typedef struct VLDescriptorParameters {
    /* On entry: the host's descriptor of the call's input values (null when
     * the script gave none); the plug-in never disposes of it. To return
     * values the plug-in stores here a handle made by the descriptor suite's
     * ToHandle; after the call the host owns both the handle it gave and the
     * one it finds here, and disposes of them. */
    VLHandle descriptor;
} VLDescriptorParameters;

/* The port of a channel: what the channel ports suite (VLChannelPorts.h)
 * reads from. Opaque. */
typedef struct VLChannelPortObject* VLChannelPort;

/* One channel of a layer or of the composite. */
typedef struct VLChannelDescription {
    const struct VLChannelDescription* next; /* null at the end of the chain */
    VLChannelPort port;
    int32_t depth; /* bits per pixel: 8 for the documents offered */
} VLChannelDescription;

/* Flag bits of a layer description. */
enum {
    /* The layer is offered to the plug-in: only flagged layers are read. */
    vlLayerFlagOffered = 0x01
};

/* One layer of the document. */
typedef struct VLLayerDescription {
    const struct VLLayerDescription* next; /* null at the end of the list */
    /* The layer's colour channels in the order blue, green, red. */
    const VLChannelDescription* compositeChannels;
    /* The layer's transparency channel; null when it has none. */
    const VLChannelDescription* transparency;
    const char* name; /* UTF-8, null-terminated */
    uint8_t flags;    /* vlLayerFlag... bits */
} VLLayerDescription;

/* The document of the filter call. */
typedef struct VLDocumentDescription {
    const VLLayerDescription* layers;              /* first layer, null when none */
    const VLChannelDescription* compositeChannels; /* the merged document, blue first */
} VLDocumentDescription;

/* The parameter block of selectors 1 to 5 (and of unknown selectors). */
typedef struct VLFilterRecord {
    const VLBasicSuite* basicSuite;
    const VLHandleProcs* handleProcs;
    VLDescriptorParameters* descriptorParameters;
    const VLDocumentDescription* document;
    VLPluginRef pluginRef;
} VLFilterRecord;

/* The parameter block of selector 0 (about). */
typedef struct VLAboutRecord {
    const VLBasicSuite* basicSuite;
    VLPluginRef pluginRef;
} VLAboutRecord;

#ifdef __cplusplus
}
#endif

#endif
