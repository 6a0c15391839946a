#include "shell/PluginGlobals.h"

#include <new>

#include "raster/FourierTransform.h"
#include "shell/MXPiece.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/UICanvas.h"

namespace vl {

namespace {

// One dialog at a time, on the host's main thread.
PluginGlobals* gOpenDialogGlobals = nullptr;

template <class T>
void DeleteOwned(T*& object) noexcept {
    delete object;
    object = nullptr;
}

}  // namespace

void InitializeGlobals(void* block, int16_t* result, const VLFilterRecord& parameters) {
    PluginGlobals* globals = new (block) PluginGlobals();
    globals->result = result;
    globals->parameters = &parameters;
    globals->pluginRef = parameters.pluginRef;
}

void ReleaseRun(PluginGlobals& globals) noexcept {
    delete[] globals.pieces;
    globals.pieces = nullptr;
    globals.pieceCount = 0;
    globals.workAreaItem = nullptr;
    DeleteOwned(globals.canvas);
    DeleteOwned(globals.lightbox);
    DeleteOwned(globals.navigator);
    // The transform plans of the run's matching are the library's own memory.
    ReleaseTransformPlans();
}

PluginGlobals* OpenDialogGlobals() noexcept {
    return gOpenDialogGlobals;
}

void SetOpenDialogGlobals(PluginGlobals* globals) noexcept {
    gOpenDialogGlobals = globals;
}

}  // namespace vl
