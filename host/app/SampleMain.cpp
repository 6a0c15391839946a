// vistaloom-sample: writes the bundled sample views and their placements.
// See kUsage for the options.
// Exit status: 0 written (or --help); 2 bad usage; 3 the files could not be written.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/SampleScene.h"

namespace {

// These limits are repeated as text in kUsage, so a change here needs the same change there.
constexpr int kMinRowViews = 2;
constexpr int kMaxRowViews = 8;
constexpr int kMaxGridSide = 100;
constexpr int kMinFullTurnViews = 3;
constexpr int kMaxFullTurnViews = 1000;
constexpr int kMinViewSide = 16;
constexpr int kMaxViewSide = 10000;

enum ExitStatus { kExitOk = 0, kExitUsage = 2, kExitFailure = 3 };

constexpr char kUsage[] =
    "usage: vistaloom-sample [OPTIONS] FOLDER\n"
    "Writes overlapping views of a drawn mountain scene into FOLDER as JPEG files, and\n"
    "their true placements as placements.txt (one line per view, in the format of the\n"
    "vistaloom result text: the four corners in full-size pixels, the composition\n"
    "beginning at (0, 0)).\n"
    "\n"
    "Layout (one of):\n"
    "  --views N        a row of N views, 2 to 8 (default 3): view-1.jpg ...\n"
    "  --grid RxC       R rows by C columns, 1 to 100 each: view-rR-cC.jpg, numbers\n"
    "                   padded so that names sort row by row; the camera turns in yaw\n"
    "                   between columns and in pitch between rows (the first row looks\n"
    "                   highest)\n"
    "  --full-turn N    N views, 3 to 1000, round a full 360-degree turn: view-NNN.jpg;\n"
    "                   the last view overlaps the first again, the scene repeats\n"
    "                   exactly once around the turn, and the lens is chosen to give\n"
    "                   the overlap asked for\n"
    "Views:\n"
    "  --flat           views are cut from one flat picture and differ by a shift alone\n"
    "                   (default: the camera turns between them)\n"
    "  --size WxH       view size in pixels, 16 to 10000 (default 1600x1200)\n"
    "  --overlap F      fraction of the width that horizontal neighbours share and of\n"
    "                   the height that vertical neighbours share, between 0 and 1\n"
    "                   (default 0.4; rows of a turned grid away from its middle share\n"
    "                   more, as the turn converges towards the zenith)\n"
    "  --fov DEG        horizontal field of view of a turned view in degrees, 1 to 150\n"
    "                   (default 50; a full turn derives its own)\n"
    "  -h, --help       this text\n"
    "\n"
    "Placements: turned rows and grids lie in the picture plane of the camera at the\n"
    "middle of the turn (exact for every pixel); a turned view must stay within 75\n"
    "degrees of it, so wide grids need a narrower --fov. Flat views lie in the picture\n"
    "they are cut from (exact). A full turn lies in the strip it unrolls to, each view\n"
    "shifted by (1 - F) x W from the one before (exact for flat views; for turned\n"
    "views exact in the middle of each overlap); the strip repeats every N x (1 - F) x W\n"
    "pixels, where the first view lies again beside the last.\n"
    "\n"
    "Views are drawn on all cores: 200 views of 1600 x 1200 take seconds.\n"
    "Exit status: 0 written; 2 bad usage; 3 a file could not be written.\n";

// Bad usage: the help goes to standard error and the status says so.
int Usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// A whole number in [low, high], or nothing.
std::optional<int> Number(const std::string& text, int low, int high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol leaves end at the first character it did not take, so 12a stops at a and is refused.
    // Empty text needs its own test because it would read as 0 with nothing left over. Digits too
    // large for long come back as its limit, which high then rules out.
    if (text.empty() || *end != '\0' || value < low || value > high) return std::nullopt;
    return int(value);
}

// "AxB" with both in [low, high].
bool Pair(const std::string& text, int low, int high, int& first, int& second) {
    // Splits at the first x: 1600x1200 gives 1600 and 1200, while in 3x4x5 the second part 4x5
    // fails in Number.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const auto a = Number(text.substr(0, x), low, high), b = Number(text.substr(x + 1), low, high);
    if (!a || !b) return false;
    // Written only once both halves are valid, so the caller's values stay as they were on
    // failure.
    first = *a, second = *b;
    return true;
}

std::optional<double> Fraction(const std::string& text, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Both bounds are excluded. The comparison is negated rather than reversed so that a NaN,
    // which strtod accepts as text, is refused too: it fails both comparisons.
    if (text.empty() || *end != '\0' || !(value > low && value < high)) return std::nullopt;
    return value;
}

}  // namespace

// Reads the options from left to right into one SampleOptions, then lets WriteSample do the work.
// A bad option ends in Usage at once, before anything is written.
int main(int argc, char** argv) {
    vl::host::SampleOptions options;
    std::string folder;
    bool layoutGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option without a following value matches none of the value branches and, starting
        // with a dash, ends in Usage.
        const bool hasValue = i + 1 < argc;
        if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (argument == "--flat") {
            options.turn = false;
        } else if ((argument == "--views" || argument == "--full-turn" || argument == "--grid") && hasValue) {
            // The three layouts exclude each other, so a second layout option is refused even if
            // it repeats the first.
            if (layoutGiven) return Usage();
            layoutGiven = true;
            // The next argument is taken whatever it looks like: in --views --flat the text --flat
            // becomes the count and Number refuses it.
            const std::string value = argv[++i];
            if (argument == "--grid") {
                options.layout = vl::host::SampleLayout::kGrid;
                // Rows come before columns, so 3x4 is three rows of four. 1x1 passes here, but the
                // sample set refuses fewer than two views.
                if (!Pair(value, 1, kMaxGridSide, options.rows, options.columns)) return Usage();
            } else {
                const bool row = argument == "--views";
                options.layout = row ? vl::host::SampleLayout::kRow : vl::host::SampleLayout::kFullTurn;
                const auto views = row ? Number(value, kMinRowViews, kMaxRowViews)
                                       : Number(value, kMinFullTurnViews, kMaxFullTurnViews);
                if (!views) return Usage();
                options.views = *views;
            }
        } else if (argument == "--size" && hasValue) {
            if (!Pair(argv[++i], kMinViewSide, kMaxViewSide, options.width, options.height)) return Usage();
        } else if (argument == "--overlap" && hasValue) {
            const auto overlap = Fraction(argv[++i], 0.0, 1.0);
            if (!overlap) return Usage();
            options.overlap = *overlap;
        } else if (argument == "--fov" && hasValue) {
            const auto degrees = Fraction(argv[++i], 1.0, 150.0);
            if (!degrees) return Usage();
            options.fieldOfView = *degrees;
        } else if (!argument.empty() && argument[0] != '-' && folder.empty()) {
            // Only one folder is taken; a second bare argument falls through to Usage. A folder
            // whose name starts with a dash can be given as ./-name.
            folder = argument;
        } else {
            return Usage();
        }
    }
    if (folder.empty()) return Usage();
    // Created after parsing, so help and usage errors return without starting Qt, and kept alive
    // while WriteSample runs.
    QCoreApplication application(argc, argv);
    try {
        vl::host::WriteSample(folder, options);
    } catch (const std::invalid_argument& error) {
        // Options that are valid one by one may still not fit together. --full-turn 5 with
        // --overlap 0.4 needs a lens of about 101 degrees, over the limit of 100, so it counts as
        // bad usage. This handler must precede the general one, which would catch invalid_argument
        // too.
        std::fprintf(stderr, "vistaloom-sample: %s\n", error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vistaloom-sample: %s\n", error.what());
        return kExitFailure;
    }
    return kExitOk;
}
