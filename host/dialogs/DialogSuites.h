// The dialog manager's suite tables as the plug-in acquires them: the nine
// "CDM ..." suites of VLDialogSuites.h and the pixel display of
// VLPixelDisplay.h. Every routine catches what the dialog manager throws
// and answers with a host error code.
#pragma once

#include <cstdint>
#include <span>

namespace vl::host {

class SuiteRegistry;

struct DialogSuiteName {
    const char* name;
    int32_t version;
};

// Every suite of the dialog manager by name and version, the pixel display's included.
std::span<const DialogSuiteName> DialogSuiteNames();

// The table of that name and version, or null.
const void* FindDialogSuite(const char* name, int32_t version);

// Offers every table of DialogSuiteNames() through the registry's basic suite.
void RegisterDialogSuites(SuiteRegistry& registry);

}  // namespace vl::host
