// libvistaloom.so as built: its dynamic symbol table exports exactly the
// entry point and the resource table, and it imports from its host only the
// support routines (everything else it needs comes from the C and C++
// runtimes, whose symbols carry versions, and from FFTW).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> Symbols(const std::string& nmOptions) {
    const std::string command = "nm -D " + nmOptions + " --format=posix '" VISTALOOM_PLUGIN_PATH "'";
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string name(line);
        name = name.substr(0, name.find(' '));
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(PluginSymbols, ExportsOnlyTheEntryPointAndTheResourceTable) {
    EXPECT_EQ(Symbols("--defined-only"), (std::set<std::string>{"VISTALOOM_UI", "vistaloom_resources"}));
}

TEST(PluginSymbols, ImportsFromTheHostOnlyItsSupportRoutines) {
    const std::set<std::string> kHostRoutines = {"InitializePILorvexDialogs", "PIQuickZToCString",
                                                 "PIQuickZToCStringLen",      "VLIsKeyDown",
                                                 "VLPeekKeyMessage",          "VLRemoveKeyMessage"};
    for (const std::string& name : Symbols("--undefined-only")) {
        const bool runtime = name.find('@') != std::string::npos || name.rfind("_ITM", 0) == 0 ||
                             name.rfind("__gmon", 0) == 0;
        if (runtime || name.rfind("fftwf_", 0) == 0) continue;
        EXPECT_TRUE(kHostRoutines.count(name)) << name << " is left undefined in the plug-in";
    }
}

}  // namespace
