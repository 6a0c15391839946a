/*
 * Finds suites by name and version and counts how often each is held. The basic suite's functions
 * have no context argument, so they forward to the registry in gCurrent. A successful Acquire adds
 * one to the entry's count and Release takes one off, leaving Outstanding to show what was not
 * given back.
 */
#include "SuiteRegistry.h"

namespace vl::host {

namespace {

SuiteRegistry* gCurrent = nullptr;

VLErr AcquireSuite(const char* name, int32_t version, const void** suite) {
    if (!gCurrent) return vlParamErr;
    return gCurrent->Acquire(name, version, suite);
}

VLErr ReleaseSuite(const char* name, int32_t version) {
    if (!gCurrent) return vlParamErr;
    return gCurrent->Release(name, version);
}

const VLBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite};

}  // namespace

SuiteRegistry::SuiteRegistry() : previous_(gCurrent) {
    gCurrent = this;
}

// Nested registries must end in reverse order of construction, or gCurrent would point to one
// already destroyed.
SuiteRegistry::~SuiteRegistry() {
    gCurrent = previous_;
}

void SuiteRegistry::Register(const std::string& name, int32_t version, const void* suite) {
    // Registering the same name and version again replaces the table but keeps its count.
    entries_[{name, version}].suite = suite;
}

// All registries share this table, and its calls reach the current registry, which need not be
// this one.
const VLBasicSuite* SuiteRegistry::BasicSuite() const {
    return &kBasicSuite;
}

int SuiteRegistry::Outstanding() const {
    int total = 0;
    for (const auto& [key, entry] : entries_) total += entry.acquisitions;
    return total;
}

int SuiteRegistry::Outstanding(const std::string& name, int32_t version) const {
    const auto found = entries_.find({name, version});
    return found == entries_.end() ? 0 : found->second.acquisitions;
}

VLErr SuiteRegistry::Acquire(const char* name, int32_t version, const void** suite) {
    // Once the output pointer is known to be usable it is nulled before the other checks, so a
    // failed lookup leaves no stale suite with the caller.
    if (!suite) return vlParamErr;
    *suite = nullptr;
    if (!name) return vlParamErr;
    const auto found = entries_.find({name, version});
    if (found == entries_.end()) return vlParamErr;
    ++found->second.acquisitions;
    *suite = found->second.suite;
    return vlNoErr;
}

VLErr SuiteRegistry::Release(const char* name, int32_t version) {
    if (!name) return vlParamErr;
    const auto found = entries_.find({name, version});
    // Refusing a release that has no matching acquire keeps the count from going below zero and
    // hiding another suite's surplus in the total.
    if (found == entries_.end() || found->second.acquisitions == 0) return vlParamErr;
    --found->second.acquisitions;
    return vlNoErr;
}

}  // namespace vl::host
