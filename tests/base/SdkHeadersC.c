/* Compiles every header of the host/plug-in contract as C. */
#include "VLChannelPorts.h"
#include "VLDescriptor.h"
#include "VLDialogSuites.h"
#include "VLFilterRecord.h"
#include "VLPixelDisplay.h"
#include "VLResources.h"
#include "VLSuites.h"
#include "VLSupport.h"
#include "VLTypes.h"

int VLSdkHeadersCompileAsC(void);

/* The key constants as C computes them, compared with C++ in the test. */
int VLSdkHeadersCompileAsC(void) {
    return kVLKeyPieceList == 0x456D4D78u && sizeof(VLFilterRecord) > 0 && sizeof(VLPixelMap) > 0;
}
