#include "base/PluginGlobals.h"

#include <new>

namespace vl {

namespace {

// One dialog at a time, on the host's main thread.
PluginGlobals* gOpenDialogGlobals = nullptr;

}  // namespace

void InitializeGlobals(void* block, int16_t* result, const VLFilterRecord& parameters) {
    PluginGlobals* globals = new (block) PluginGlobals();
    globals->result = result;
    globals->parameters = &parameters;
    globals->pluginRef = parameters.pluginRef;
}

PluginGlobals* OpenDialogGlobals() noexcept {
    return gOpenDialogGlobals;
}

void SetOpenDialogGlobals(PluginGlobals* globals) noexcept {
    gOpenDialogGlobals = globals;
}

}  // namespace vl
