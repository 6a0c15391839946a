// One filter run of the plug-in as the host performs it: the parameter
// block, the descriptor of the host script's values, the data cell kept
// between calls, and the selectors prepare, start and finish in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VLFilterRecord.h"
#include "app/HostScript.h"
#include "services/HostDescriptor.h"

namespace vl::host {

class HostServices;
class PluginLibrary;

// What start returned.
struct RunOutcome {
    int16_t result = 0;                     // of start (or of the prepare that failed)
    std::optional<std::string> resultText;  // 'MXpc' after OK
};

class PluginRun {
public:
    // The services (with the document set) and the plug-in outlive the run.
    // pluginRef names the plug-in to the dialog manager.
    PluginRun(const PluginLibrary& plugin, HostServices& services, VLPluginRef pluginRef);
    // Disposes of the plug-in's record handle kept in the data cell.
    ~PluginRun();
    PluginRun(const PluginRun&) = delete;
    PluginRun& operator=(const PluginRun&) = delete;

    // One call of the entry point with the input values (none: no
    // descriptor); the values the plug-in returned, if any, go to output.
    int16_t Call(int16_t selector, const HostDescriptor* input = nullptr, HostDescriptor* output = nullptr);

    // prepare with the script's values, start, then finish (also after a
    // failed prepare or start, so that the plug-in releases its run).
    RunOutcome Run(const HostScript& script);

    intptr_t DataCell() const { return data_; }

private:
    const PluginLibrary& plugin_;
    HostServices& services_;
    VLDescriptorParameters descriptorParameters_{};
    VLFilterRecord filter_{};
    intptr_t data_ = 0;
};

}  // namespace vl::host
