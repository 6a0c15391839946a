// The plug-in as the host loads it: the shared library opened with dlopen,
// its exported resource table, its property list read and checked, and the
// entry point found by the name the property list gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "VLFilterRecord.h"
#include "VLResources.h"

namespace vl::host {

// The plug-in cannot be used; the message names the file and the problem.
class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the host reads from the property list.
struct PluginProperties {
    std::string name;
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    std::string entryPoint;  // the x86-64 entry point's exported name
    std::string category;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
};

// The properties of a property-list resource. Throws PluginError (naming
// the problem only) when the bytes are malformed, the kind is not a filter
// module or the version or entry point is missing.
PluginProperties ParsePropertyList(std::span<const uint8_t> bytes);

class PluginLibrary {
public:
    // Opens the library at path and checks its resources and entry point.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& Path() const { return path_; }
    const VLResource* Resources() const { return resources_; }
    const PluginProperties& Properties() const { return properties_; }
    VLPluginEntryProc Entry() const { return entry_; }

    // Where the plug-in is looked for: $VISTALOOM_PLUGIN, else beside the
    // running program (the build tree), else in the installed plug-in
    // folder relative to the program (bin/../lib/vistaloom), so that an
    // installed copy works wherever its prefix is.
    static std::string DefaultPath();

private:
    std::string path_;
    void* library_ = nullptr;
    const VLResource* resources_ = nullptr;
    PluginProperties properties_;
    VLPluginEntryProc entry_ = nullptr;
};

}  // namespace vl::host
