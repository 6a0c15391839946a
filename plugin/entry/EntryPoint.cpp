/*
 * Carries one host call from the exported function to the work for its selector and back as a
 * result code. RunEntryPoint checks its arguments, starts the dialog support and builds the host
 * context; RunSelector then finds or creates the persistent record, locks it and dispatches. The
 * record lives in a host handle kept in the caller's data word, so it survives from call to call,
 * while the result and parameter pointers inside it are set anew each time.
 */
#include "entry/EntryPoint.h"

#include "VLSupport.h"
#include "base/PluginGlobals.h"
#include "base/StatusText.h"
#include "base/TException.h"
#include "entry/HostParameters.h"
#include "entry/PluginResources.h"
#include "ui/RunCanvases.h"
#include "ui/UIResources.h"

extern "C" const VLResource vistaloom_resources[] = {
    {kVLResourceSubtable, 0, vl::kShellResources, 0},
    {kVLResourceSubtable, 0, vl::kUIResources, 0},
    {0, 0, nullptr, 0},
};

namespace vl {

namespace {

// Unlocks the record's handle on every exit of the call.
class HandleUnlock {
public:
    HandleUnlock(const VLHandleProcs& procs, VLHandle handle) : procs_(procs), handle_(handle) {}
    ~HandleUnlock() { procs_.Unlock(handle_); }
    HandleUnlock(const HandleUnlock&) = delete;
    HandleUnlock& operator=(const HandleUnlock&) = delete;

private:
    const VLHandleProcs& procs_;
    VLHandle handle_;
};

void RunSelector(int16_t selector, const VLFilterRecord& filter, intptr_t* data, int16_t* result) {
    if (filter.handleProcs == nullptr) throw THostError(vlParamErr);
    const VLHandleProcs& procs = *filter.handleProcs;
    VLHandle handle = reinterpret_cast<VLHandle>(*data);
    const bool firstCall = handle == nullptr;
    // A null data word marks the first call. The new handle is stored there only after the block
    // is locked and initialized, so a failed lock must dispose of it here, or nobody would hold it
    // any more.
    if (firstCall) {
        handle = procs.New(static_cast<int32_t>(sizeof(PluginGlobals)));
        if (handle == nullptr) throw THostError(kOutOfMemory);
    }
    void* block = procs.Lock(handle, 1);
    if (block == nullptr) {
        if (firstCall) procs.Dispose(handle);
        throw THostError(vlParamErr);
    }
    // Declared only after the lock succeeded, so each unlock matches a lock, also when a selector
    // throws.
    HandleUnlock unlock(procs, handle);
    if (firstCall) {
        InitializeGlobals(block, result, filter);
        *data = reinterpret_cast<intptr_t>(handle);
    }
    auto& globals = *static_cast<PluginGlobals*>(block);
    // Both pointers belong to the current call and would be stale if kept from the last one.
    globals.result = result;
    globals.parameters = &filter;

    switch (selector) {
        case vlSelectorAbout:
        case vlSelectorParameters:
        case vlSelectorContinue:
            break;
        case vlSelectorPrepare:
            // A run the host never finished is released before it is forgotten.
            ReleaseRun(globals);
            // Comes after ReleaseRun, which still needs the old contents to find what to release.
            InitializeGlobals(block, result, filter);
            ReadPieceParameters(globals);
            break;
        case vlSelectorStart:
            RunStart(globals);
            break;
        case vlSelectorFinish:
            ReleaseRun(globals);
            break;
        default:
            throw THostError(vlParamErr);
    }
}

void ReportError(const TException& error) noexcept {
    try {
        ShowError(error);
    } catch (...) {
        // The result code still tells the host that the call failed.
    }
}

// The about selector passes a different record type, so the selector must decide the cast before
// the suite pointer is read.
const VLBasicSuite* BasicSuiteOf(int16_t selector, void* parameters) {
    if (parameters == nullptr) return nullptr;
    if (selector == vlSelectorAbout) return static_cast<const VLAboutRecord*>(parameters)->basicSuite;
    return static_cast<const VLFilterRecord*>(parameters)->basicSuite;
}

}  // namespace

void RunEntryPoint(int16_t selector, void* parameters, intptr_t* data, int16_t* result,
                   const SupportRoutines& support) noexcept {
    // Without a result there is nowhere to report anything, not even a bad parameter.
    if (result == nullptr) return;
    *result = vlNoErr;
    const VLBasicSuite* basic = BasicSuiteOf(selector, parameters);
    if (basic == nullptr || data == nullptr) {
        *result = static_cast<int16_t>(vlParamErr);
        return;
    }
    const VLErr ready = support.initializeDialogs(basic);
    if (ready != vlNoErr) {
        *result = static_cast<int16_t>(ready);
        return;
    }
    const VLFilterRecord* filter =
        selector == vlSelectorAbout ? nullptr : static_cast<const VLFilterRecord*>(parameters);
    try {
        // Built inside the outer try, because an exception that left this noexcept function would
        // end the host process.
        THostContext context(*basic, filter, support);
        try {
            // The about block carries no handle routines, and about does nothing.
            if (filter != nullptr) RunSelector(selector, *filter, data, result);
        } catch (const TException& error) {
            // Runs inside the context's lifetime, so the message is shown before the context is
            // destroyed.
            ReportError(error);
            *result = static_cast<int16_t>(vlFailedErr);
        }
    } catch (const THostError& error) {
        *result = static_cast<int16_t>(error.Code());
    } catch (...) {
        *result = static_cast<int16_t>(vlFailedErr);
    }
}

}  // namespace vl

extern "C" void VISTALOOM_UI(int16_t selector, void* parameters, intptr_t* data, int16_t* result) {
    // The initializers are positional and must stay in the order SupportRoutines expects.
    static constexpr vl::SupportRoutines kImported{
        InitializePILorvexDialogs, PIQuickZToCStringLen, PIQuickZToCString, VLIsKeyDown,
        VLPeekKeyMessage,          VLRemoveKeyMessage,
    };
    vl::RunEntryPoint(selector, parameters, data, result, kImported);
}
