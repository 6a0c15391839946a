// vistaloom-sample: writes the bundled sample views and their placements.
//   vistaloom-sample [--flat] [--views N] FOLDER
// Exit status: 0 written (or --help); 2 bad usage; 3 the files could not be written.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/SampleScene.h"

namespace {

constexpr int kMinViews = 2;
constexpr int kMaxViews = 8;

enum ExitStatus { kExitOk = 0, kExitUsage = 2, kExitFailure = 3 };

constexpr char kUsage[] =
    "usage: vistaloom-sample [--flat] [--views N] FOLDER\n"
    "  --flat     views differ by a translation alone (default: the camera turns)\n"
    "  --views N  number of views, 2 to 8 (default 3)\n"
    "  -h, --help show this help\n";

// Bad usage: the help goes to standard error and the status says so.
int Usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    vl::host::SampleOptions options;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (argument == "--flat") {
            options.turn = false;
        } else if (argument == "--views" && i + 1 < argc) {
            options.views = std::atoi(argv[++i]);
            if (options.views < kMinViews || options.views > kMaxViews) return Usage();
        } else if (!argument.empty() && argument[0] != '-' && folder.empty()) {
            folder = argument;
        } else {
            return Usage();
        }
    }
    if (folder.empty()) return Usage();
    QCoreApplication application(argc, argv);
    try {
        vl::host::WriteSample(folder, options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vistaloom-sample: %s\n", error.what());
        return kExitFailure;
    }
    return kExitOk;
}
