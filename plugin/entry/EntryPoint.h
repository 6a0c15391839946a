// The plug-in's only door: the host calls VISTALOOM_UI once per step of a
// filter run (prepare, start, finish). Each call makes the host's suites
// usable (THostContext), locks the persistent record in its host handle,
// dispatches on the selector and turns every failure into the call's result
// code; no exception ever leaves it.
//
// The exported resource table lists the plug-in's property list and
// terminology, then the dialog's resources as a subtable.
#pragma once

#include <cstdint>

#include "VLResources.h"
#include "base/THostContext.h"

#define VISTALOOM_EXPORT __attribute__((visibility("default")))

extern "C" {
// kVLEntryPointName; the signature of VLPluginEntryProc.
VISTALOOM_EXPORT void VISTALOOM_UI(int16_t selector, void* parameters, intptr_t* data, int16_t* result);
// kVLResourceTableSymbol.
VISTALOOM_EXPORT extern const VLResource vistaloom_resources[];
}

namespace vl {

// The entry point with the host's support routines given explicitly (the
// exported one passes the routines imported from the host program).
void RunEntryPoint(int16_t selector, void* parameters, intptr_t* data, int16_t* result,
                   const SupportRoutines& support) noexcept;

}  // namespace vl
