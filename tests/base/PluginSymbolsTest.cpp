// libvistaloom.so as built: its dynamic symbol table exports exactly the
// entry point and the resource table, and it imports from its host only the
// support routines (everything else it needs comes from the C and C++
// runtimes, whose symbols carry versions, from FFTW, from OpenCV and from
// the solver's libraries).
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>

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

// The C and C++ runtimes' symbols carry a version; the weak hooks do not.
bool IsRuntimeSymbol(const std::string& name) {
    static const char* const kUnversionedPrefixes[] = {"_ITM", "__gmon"};
    if (name.find('@') != std::string::npos) return true;
    for (const char* prefix : kUnversionedPrefixes)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// OpenCV's symbols: its functions and classes live in namespace cv.
bool IsFeatureLibrarySymbol(const std::string& name) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0) return false;
    const std::string text(demangled.get());
    for (const char* prefix : {"cv::", "vtable for cv::", "typeinfo for cv::", "typeinfo name for cv::"})
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

// The global adjustment's solver (Ceres, linked in) and what it calls: its
// logging and flags (glog, gflags), sparse factorisations (SuiteSparse) and
// dense LAPACK routines (Fortran names: lower case, a trailing underscore).
bool IsSolverLibrarySymbol(const std::string& name) {
    for (const char* prefix : {"cholmod_", "cs_di_", "_ZN6google", "_ZN3fLI", "_ZN3fLB", "_ZN3fLS"})
        if (name.rfind(prefix, 0) == 0) return true;
    static const std::regex kFortranRoutine("[a-z][a-z0-9]+_");
    return std::regex_match(name, kFortranRoutine);
}

// A sanitizer's runtime stands in for the C runtime's functions under their
// plain, unversioned names: what the library imports can only be judged in a
// normal build.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// The symbol without its version.
std::string Unversioned(const std::string& name) {
    return name.substr(0, name.find('@'));
}

TEST(PluginSymbols, ExportsOnlyTheEntryPointAndTheResourceTable) {
    EXPECT_EQ(Symbols("--defined-only"), (std::set<std::string>{"VISTALOOM_UI", "vistaloom_resources"}));
}

TEST(PluginSymbols, ImportsFromTheHostOnlyItsSupportRoutines) {
    if (kSanitizerBuild) GTEST_SKIP() << "the sanitizer runtime replaces the C runtime's symbols";
    const std::set<std::string> kHostRoutines = {"InitializePILorvexDialogs", "PIQuickZToCString",
                                                 "PIQuickZToCStringLen",      "VLIsKeyDown",
                                                 "VLPeekKeyMessage",          "VLRemoveKeyMessage"};
    for (const std::string& name : Symbols("--undefined-only")) {
        if (IsRuntimeSymbol(name) || name.rfind("fftwf_", 0) == 0 || IsFeatureLibrarySymbol(name) ||
            IsSolverLibrarySymbol(name))
            continue;
        EXPECT_TRUE(kHostRoutines.count(name)) << name << " is left undefined in the plug-in";
    }
}

// The objects the plug-in is linked from (archives and object files), with
// what each leaves undefined: "object name" a line.
std::set<std::pair<std::string, std::string>> ObjectImports() {
    std::set<std::pair<std::string, std::string>> imports;
    std::ifstream list(VISTALOOM_PLUGIN_OBJECTS);
    std::string file;
    while (std::getline(list, file)) {
        if (file.empty()) continue;
        const std::string command = "nm -A -P --undefined-only '" + file + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) continue;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe)) {
            // "archive[member.o]: name U" or "file.o: name U".
            const std::string text(line);
            const std::size_t colon = text.find(": ");
            if (colon == std::string::npos) continue;
            const std::size_t nameEnd = text.find(' ', colon + 2);
            imports.insert({text.substr(0, colon), text.substr(colon + 2, nameEnd - colon - 2)});
        }
        pclose(pipe);
    }
    return imports;
}

// The global adjustment's solver (Ceres) is used through a C++ interface
// whose containers and cost functions come from the free store: its one
// object may allocate there, inside the guard that turns the solver's
// failures into the plug-in's errors.
bool IsSolverObject(const std::string& object) {
    static const std::string kSolverObject = "[TGlobalAdjustment.cpp.o]";
    return object.size() >= kSolverObject.size() &&
           object.compare(object.size() - kSolverObject.size(), kSolverObject.size(), kSolverObject) == 0;
}

TEST(PluginSymbols, TakesNoMemoryFromTheCOrCxxRuntime) {
    if (kSanitizerBuild) GTEST_SKIP() << "the sanitizer runtime replaces the C runtime's symbols";
    // Every block comes from the host's buffer suite; the runtime's global
    // operator delete may be referenced by deleting destructors of classes
    // that are never made with new, but nothing allocates through it.
    static const std::set<std::string> kAllocators = {"_Znwm",
                                                      "_Znam",
                                                      "_ZnwmRKSt9nothrow_t",
                                                      "_ZnamRKSt9nothrow_t",
                                                      "_ZnwmSt11align_val_t",
                                                      "malloc",
                                                      "calloc",
                                                      "realloc",
                                                      "strdup",
                                                      "aligned_alloc",
                                                      "posix_memalign"};
    const auto imports = ObjectImports();
    ASSERT_FALSE(imports.empty()) << "no object read from " VISTALOOM_PLUGIN_OBJECTS;
    bool solverSeen = false;
    for (const auto& [object, name] : imports) {
        solverSeen = solverSeen || IsSolverObject(object);
        if (IsSolverObject(object)) continue;
        EXPECT_FALSE(kAllocators.count(Unversioned(name)))
            << object << " allocates outside the host with " << name;
    }
    EXPECT_TRUE(solverSeen) << "the solver's object was not among those read";
}

}  // namespace
