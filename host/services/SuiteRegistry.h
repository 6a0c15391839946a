// The host's basic suite: every suite the plug-in may acquire is registered
// here by name and version (the services of this folder and the dialog
// manager's), and acquisitions are counted so that a run can be checked to
// have released every suite it acquired.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "VLTypes.h"

namespace vl::host {

class SuiteRegistry {
public:
    // Makes this registry the one the basic suite's routines serve; there is
    // one at a time (the previous one is restored on destruction).
    SuiteRegistry();
    ~SuiteRegistry();
    SuiteRegistry(const SuiteRegistry&) = delete;
    SuiteRegistry& operator=(const SuiteRegistry&) = delete;

    // Offers suite under (name, version); the suite must outlive the
    // registry. A second registration of the same pair replaces the first.
    void Register(const std::string& name, int32_t version, const void* suite);

    // The basic suite handed to the plug-in in the parameter block.
    const VLBasicSuite* BasicSuite() const;

    // Acquisitions not yet released, of all suites or of one.
    int Outstanding() const;
    int Outstanding(const std::string& name, int32_t version) const;

    // The routines behind BasicSuite() (vlParamErr for an unknown name or version).
    VLErr Acquire(const char* name, int32_t version, const void** suite);
    VLErr Release(const char* name, int32_t version);

private:
    struct Entry {
        const void* suite = nullptr;
        int acquisitions = 0;
    };
    using Key = std::pair<std::string, int32_t>;

    std::map<Key, Entry> entries_;
    SuiteRegistry* previous_;
};

}  // namespace vl::host
