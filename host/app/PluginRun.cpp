/*
 * Drives the plug-in through one filter run, with one filter record and one data cell shared by
 * all its calls. Run sends the script's values with prepare, takes the result text from start and
 * ends with finish. Each goes through Call, which passes values as descriptor handles and disposes
 * of them afterwards.
 */
#include "app/PluginRun.h"

#include "VLDescriptor.h"
#include "app/PluginLibrary.h"
#include "services/HostServices.h"

namespace vl::host {

PluginRun::PluginRun(const PluginLibrary& plugin, HostServices& services, VLPluginRef pluginRef)
    : plugin_(plugin), services_(services) {
    filter_.basicSuite = services_.Registry().BasicSuite();
    filter_.handleProcs = HandleTable::Procs();
    // The record points into this object, which therefore must stay at its address.
    filter_.descriptorParameters = &descriptorParameters_;
    filter_.document = services_.DocumentDescription();
    filter_.pluginRef = pluginRef;
}

PluginRun::~PluginRun() {
    // The cell holds a handle as an integer, 0 when none is stored. The services must still exist
    // here.
    if (data_ != 0) services_.Handles().Dispose(reinterpret_cast<VLHandle>(data_));
}

int16_t PluginRun::Call(int16_t selector, const HostDescriptor* input, HostDescriptor* output) {
    HandleTable& handles = services_.Handles();
    VLHandle given = input ? handles.NewWith(input->Flatten()) : nullptr;
    descriptorParameters_.descriptor = given;
    filter_.document = services_.DocumentDescription();
    int16_t result = 0;
    plugin_.Entry()(selector, &filter_, &data_, &result);
    // The host owns both the handle it gave and the one the plug-in left.
    VLHandle returned = descriptorParameters_.descriptor;
    // The same handle coming back is the input left in place, not output.
    if (returned != nullptr && returned != given && output != nullptr) {
        const auto* bytes = reinterpret_cast<const char*>(handles.Data(returned));
        if (auto values = HostDescriptor::Unflatten({bytes, handles.Size(returned)}))
            *output = std::move(*values);
    }
    // The comparison keeps one handle from being disposed of twice.
    if (returned != given) handles.Dispose(returned);
    handles.Dispose(given);
    descriptorParameters_.descriptor = nullptr;
    return result;
}

RunOutcome PluginRun::Run(const HostScript& script) {
    HostDescriptor values;
    values.PutString(kVLKeyPieceList, script.pieceList);
    values.PutString(kVLKeyFolderPath, script.folderPath);
    if (script.composition) values.PutString(kVLKeyCompositionFile, *script.composition);
    if (script.recent) values.PutString(kVLKeyRecentFile, *script.recent);

    RunOutcome outcome;
    outcome.result = Call(vlSelectorPrepare, &values);
    if (outcome.result == vlNoErr) {
        HostDescriptor returned;
        outcome.result = Call(vlSelectorStart, nullptr, &returned);
        if (outcome.result == vlNoErr) {
            if (const std::string* text = returned.String(kVLKeyResultText)) outcome.resultText = *text;
        }
    }
    // The result of finish is dropped, so the outcome keeps that of prepare or start.
    Call(vlSelectorFinish);
    return outcome;
}

}  // namespace vl::host
