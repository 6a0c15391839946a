// The vistaloom command against OpenCV's stitcher on each photo set: both
// run as programs reading the same photos and writing a JPEG panorama,
// timed by the wall clock. Their runs alternate within one benchmark (ours
// first, then the peer's, then the other way round), so that a change of
// the machine's load falls on both alike, and both run on one and the same
// processor core (the peer's library is also told to use one thread), so
// that neither has more threads to run on than the other.
//
// A photo counts as placed by matching only when our result lays it on a
// neighbour in name order within 3 pixels of the local reference where the
// two meet: the first's 64-pixel patch at the centre of their overlap found
// in the second by a search of every offset around it, at full size. (The
// place of a photo's centre relative to a translation found over the whole
// overlap is no reference for photos turned against each other.)
//   RATIO auto_vs_stitcher_<set>        our median time over the peer's (goal <=0.5)
//   RATIO auto_placed_fraction_<set>    photos we used over photos given (goal >=1.0)
//   RATIO auto_matched_fraction_<set>   photos within 3 px of the reference over photos given (goal >=1.0)
// And on sets drawn by vistaloom-sample (made in a scratch folder first):
//   RATIO auto_vs_stitcher_grid20  --auto --perspective on a turned 4 x 5 grid
//                                  over the stitcher on the same files (<=0.5)
//   RATIO auto_grid20_corner_error_px  the worst corner of that run from its
//                                  true place, full-size pixels, the
//                                  composition laid so that the middle view
//                                  lies where it truly does (<=1.0)
//   RATIO auto_growth_200_vs_50    --auto on a flat 10 x 20 grid of 1600 x 1200
//                                  views over a 5 x 10 grid (<=5.0)
//   RATIO auto_rss_per_photo_mb_200  peak resident memory of that 200-view run
//                                  per photo, megabytes (<=12)
//   RATIO open_40x12mp_vs_decode   start to the window ready with a saved
//                                  composition of 40 photos of 4000 x 3000 (a
//                                  flat 5 x 8 grid), over decoding them on one
//                                  core (<=0.5)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/PhotoLoader.h"
#include "app/ResultText.h"
#include "geometry/DoublePoint.h"
#include "geometry/DoubleQuad.h"
#include "geometry/Homography.h"
#include "raster/TColorRaster.h"
#include "services/HostDocument.h"
#include "support/PhotoSets.h"
#include "support/ReferenceSearch.h"

namespace {

namespace fs = std::filesystem;
using vl::DoublePoint;

constexpr int kIterations = 3;
// A photo within this distance of its reference place counts as matched.
constexpr double kMatchedDistance = 3.0;

struct SetFigures {
    std::vector<double> ours, peer;
    int given = 0;
    int used = 0;
    int matched = 0;
};
std::map<std::string, SetFigures> gFigures;

// The core both programs run on: the first one this process may use.
int SharedCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set)) return core;
    return 0;
}

// Where a program runs: on the core shared by the two sides of a comparison
// on the photo sets, or wherever the system puts it.
enum class Cores { kShared, kAny };

// Runs program with arguments, its standard output into outputPath; returns
// the exit status (-1 when it could not run or was killed). peakMegabytes,
// when given, receives the program's peak resident memory.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outputPath, Cores cores = Cores::kAny, double* peakMegabytes = nullptr) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    cpu_set_t core;
    CPU_ZERO(&core);
    CPU_SET(SharedCore(), &core);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0 ||
            (cores == Cores::kShared && sched_setaffinity(0, sizeof core, &core) != 0))
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    constexpr double kKilobytesPerMegabyte = 1024.0;
    if (peakMegabytes != nullptr) *peakMegabytes = double(usage.ru_maxrss) / kKilobytesPerMegabyte;
    return WEXITSTATUS(status);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<fs::path> Photos(const fs::path& folder) {
    std::vector<fs::path> photos;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".jpg" || extension == ".jpeg" || extension == ".png")
            photos.push_back(entry.path());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

struct PhotoResult {
    bool used = false;
    vl::DoubleQuad corners;
};

// The result text's lines by photo name: the used flag and the corners.
std::map<std::string, PhotoResult> ParseResult(const std::string& text) {
    std::map<std::string, PhotoResult> results;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t name = line.find("fName="), used = line.find("fUsed="),
                          corners = line.find("fCorners=");
        if (name == std::string::npos || used == std::string::npos || corners == std::string::npos) continue;
        PhotoResult result;
        result.used = line.compare(used + 6, 4, "true") == 0;
        std::istringstream numbers(line.substr(corners + 9));
        for (DoublePoint& corner : result.corners.p) numbers >> corner.x >> corner.y;
        results[line.substr(name + 6, line.find('\t', name) - name - 6)] = result;
    }
    return results;
}

// How many photos our result lays within kMatchedDistance of the local
// reference where they meet the photo before or after them in name order.
int MatchedPhotos(const std::vector<fs::path>& photos, const std::map<std::string, PhotoResult>& results) {
    std::vector<vl::HostPtr<vl::TColorRaster>> pictures;
    std::vector<const PhotoResult*> ours;
    for (const fs::path& photo : photos) {
        const auto found = results.find(photo.filename().string());
        ours.push_back(found == results.end() || !found->second.used ? nullptr : &found->second);
        pictures.push_back(vl::test::ReadPhoto(photo));
        if (!pictures.back()) return 0;
    }
    // The map of photo k's frame onto the result's canvas.
    const auto placement = [&](std::size_t k) {
        return vl::Homography::FromRectangle(pictures[k]->Width(), pictures[k]->Height(), ours[k]->corners);
    };
    // Whether photos k and k + 1 agree with the reference where they meet.
    std::vector<bool> pairMatched(photos.size(), false);
    for (std::size_t k = 0; k + 1 < photos.size(); ++k) {
        if (!ours[k] || !ours[k + 1]) continue;
        const vl::Homography mapping = placement(k).Inverse().After(placement(k + 1));
        pairMatched[k] =
            vl::test::LocalReferenceDistance(mapping, *pictures[k], *pictures[k + 1]) <= kMatchedDistance;
    }
    int matched = 0;
    for (std::size_t k = 0; k < photos.size(); ++k)
        if (pairMatched[k] || (k > 0 && pairMatched[k - 1])) ++matched;
    return matched;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our run and the peer's, alternating their order from one iteration to
// the next; the iteration's time is ours.
void TimeSet(benchmark::State& state, const std::string& set, const std::vector<fs::path>& photos) {
    const fs::path scratch = fs::temp_directory_path() / ("stitch-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const std::string output = (scratch / "stdout.txt").string();
    std::vector<std::string> ours{"--auto", "-o", (scratch / "ours.jpg").string()},
        peer{(scratch / "peer.jpg").string()};
    for (const fs::path& photo : photos) {
        ours.push_back(photo.string());
        peer.push_back(photo.string());
    }
    SetFigures& figures = gFigures[set];
    figures.given = static_cast<int>(photos.size());
    bool oursFirst = true;
    for (auto _ : state) {
        double ourSeconds = 0;
        for (const bool runOurs : {oursFirst, !oursFirst}) {
            const auto start = std::chrono::steady_clock::now();
            const int status = RunProgram(runOurs ? VISTALOOM_PROGRAM : STITCH_PEER_PROGRAM,
                                          runOurs ? ours : peer, output, Cores::kShared);
            const double seconds = Seconds(start);
            if (runOurs) {
                const std::map<std::string, PhotoResult> results = ParseResult(ReadFile(output));
                figures.used = 0;
                for (const auto& [name, result] : results) figures.used += status == 0 && result.used ? 1 : 0;
                figures.matched = status == 0 ? MatchedPhotos(photos, results) : 0;
                ourSeconds = seconds;
            }
            // A failed run has no time worth comparing (the peer fails when
            // it cannot stitch every photo into one panorama).
            if (status == 0) (runOurs ? figures.ours : figures.peer).push_back(seconds);
        }
        state.SetIterationTime(ourSeconds);
        oursFirst = !oursFirst;
    }
    fs::remove_all(scratch);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

// The sets drawn by vistaloom-sample, made once per run in a scratch folder.
struct GeneratedSet {
    const char* name;
    std::vector<std::string> sampleArguments;
};
const GeneratedSet kGrid20{"grid20", {"--grid", "4x5", "--fov", "30"}};
const GeneratedSet kFlat50{"flat50", {"--grid", "5x10", "--flat"}};
const GeneratedSet kFlat200{"flat200", {"--grid", "10x20", "--flat"}};
const GeneratedSet kFlat40x12mp{"flat40x12mp", {"--grid", "5x8", "--flat", "--size", "4000x3000"}};
// 4000 x 3000 photos are read halved twice: 1000 x 750.
constexpr double kReduction12mp = 0.25;

fs::path ScratchFolder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("scale-bench-" + std::to_string(getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

// The photos of a generated set, drawn when first asked for.
std::vector<std::string> GeneratedPhotos(const GeneratedSet& set) {
    const fs::path folder = ScratchFolder() / set.name;
    if (!fs::exists(folder / "placements.txt")) {
        std::vector<std::string> arguments = set.sampleArguments;
        arguments.push_back(folder.string());
        if (RunProgram(VISTALOOM_SAMPLE_PROGRAM, arguments, (ScratchFolder() / "sample.txt").string()) != 0)
            return {};
    }
    std::vector<std::string> photos;
    for (const fs::path& photo : Photos(folder)) photos.push_back(photo.string());
    return photos;
}

// A composition file laying the flat set's photos where they truly lie, at
// view scale 1, the first photo the vanishing point.
std::string WriteTrueComposition(const GeneratedSet& set, double reduction) {
    const fs::path folder = ScratchFolder() / set.name;
    std::istringstream placements(ReadFile((folder / "placements.txt").string()));
    std::vector<std::string> pieces;
    for (std::string line; std::getline(placements, line);) {
        const std::size_t name = line.find("fName="), corners = line.find("fCorners=");
        if (name == std::string::npos || corners == std::string::npos) continue;
        const std::string file = line.substr(name + 6, line.find('\t', name) - name - 6);
        std::istringstream values(line.substr(corners + 9));
        std::string piece = "PIECE\n PATH <" + (folder / file).string() + ">\n";
        if (pieces.empty()) piece += " WARPTO <" + (folder / file).string() + ">\n";
        double x[4], y[4];
        for (int k = 0; k < 4; ++k) values >> x[k] >> y[k];
        piece += " SCALE 1.000000\n LOCATION " + std::to_string(std::lround(x[0] * reduction)) + " " +
                 std::to_string(std::lround(y[0] * reduction)) + "\n";
        for (int k = 0; k < 4; ++k)
            piece += " CORNER " + std::to_string(std::lround(x[k] * reduction)) + " " +
                     std::to_string(std::lround(y[k] * reduction)) + "\n";
        pieces.push_back(piece + "ENDPIECE\n");
    }
    std::ostringstream text;
    text << "VISPIECES " << pieces.size() << "\nVISSCALE 1.000000\nIMAGEREDUCTION " << std::fixed << reduction
         << "\n";
    for (const std::string& piece : pieces) text << piece;
    const std::string path = (folder / "true.vlm").string();
    std::ofstream(path) << text.str();
    return path;
}

std::map<std::string, double> gGenerated;

// The view of the grid whose true quad the placed composition is laid on.
constexpr std::size_t kGrid20MiddleView = 7;

QPolygonF Quad(const std::array<double, 8>& c) {
    return QPolygonF({QPointF(c[0], c[1]), QPointF(c[2], c[3]), QPointF(c[4], c[5]), QPointF(c[6], c[7])});
}

// The worst distance of a placed corner from its true place, or -1 when a
// photo is missing or unplaced.
double WorstCornerError(const std::string& resultText, const fs::path& placements, std::size_t middle) {
    try {
        const auto placed = vl::host::ParseResultText(resultText);
        const auto truth = vl::host::ParseResultText(ReadFile(placements.string()));
        if (placed.size() != truth.size() || middle >= truth.size()) return -1;
        QTransform align;
        if (!QTransform::quadToQuad(Quad(placed[middle].corners), Quad(truth[middle].corners), align))
            return -1;
        double worst = 0;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            if (!placed[i].used || placed[i].name != truth[i].name) return -1;
            const QPolygonF mine = align.map(Quad(placed[i].corners)), real = Quad(truth[i].corners);
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::hypot(mine[k].x() - real[k].x(), mine[k].y() - real[k].y()));
        }
        return worst;
    } catch (const vl::host::ResultTextError&) {
        return -1;
    }
}

// One timed run of a program on a generated set, kept as gGenerated[key]
// (seconds) and gGenerated[key + " MB"] (peak resident memory).
void TimeGenerated(benchmark::State& state, const std::string& key, const std::string& program,
                   const std::vector<std::string>& arguments) {
    const std::string output = (ScratchFolder() / "stdout.txt").string();
    for (auto _ : state) {
        double megabytes = 0;
        const auto start = std::chrono::steady_clock::now();
        const int status = RunProgram(program, arguments, output, Cores::kAny, &megabytes);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        // Cancelling the window is how the opening run ends.
        if (status != 0 && !(status == 1 && key == "open_40x12mp")) {
            state.SkipWithError("the program failed");
            return;
        }
        gGenerated[key] = seconds;
        gGenerated[key + " MB"] = megabytes;
        if (key == "grid20 ours")
            gGenerated["grid20 error"] = WorstCornerError(
                ReadFile(output), ScratchFolder() / kGrid20.name / "placements.txt", kGrid20MiddleView);
    }
}

void RegisterGenerated() {
    auto add = [](const std::string& key, auto run) {
        benchmark::RegisterBenchmark(("generated/" + key).c_str(), run)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("grid20/vistaloom_auto_perspective", [](benchmark::State& state) {
        std::vector<std::string> arguments{"--auto", "--perspective"};
        for (const std::string& photo : GeneratedPhotos(kGrid20)) arguments.push_back(photo);
        TimeGenerated(state, "grid20 ours", VISTALOOM_PROGRAM, arguments);
    });
    add("grid20/cv_stitcher", [](benchmark::State& state) {
        std::vector<std::string> arguments{(ScratchFolder() / "grid20-peer.jpg").string()};
        for (const std::string& photo : GeneratedPhotos(kGrid20)) arguments.push_back(photo);
        TimeGenerated(state, "grid20 peer", STITCH_PEER_PROGRAM, arguments);
    });
    for (const GeneratedSet* set : {&kFlat50, &kFlat200}) {
        add(std::string(set->name) + "/vistaloom_auto", [set](benchmark::State& state) {
            std::vector<std::string> arguments{"--auto"};
            for (const std::string& photo : GeneratedPhotos(*set)) arguments.push_back(photo);
            TimeGenerated(state, set->name, VISTALOOM_PROGRAM, arguments);
        });
    }
    add("flat40x12mp/open_composition", [](benchmark::State& state) {
        const std::vector<std::string> photos = GeneratedPhotos(kFlat40x12mp);
        const std::string script = (ScratchFolder() / "cancel.txt").string();
        std::ofstream(script) << "cancel\n";
        std::vector<std::string> arguments{
            "--composition", WriteTrueComposition(kFlat40x12mp, kReduction12mp), "--script", script};
        arguments.insert(arguments.end(), photos.begin(), photos.end());
        TimeGenerated(state, "open_40x12mp", VISTALOOM_PROGRAM, arguments);
    });
    add("flat40x12mp/decode_one_core", [](benchmark::State& state) {
        const std::vector<std::string> photos = GeneratedPhotos(kFlat40x12mp);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            vl::host::HostDocument document;
            for (const std::string& photo : photos)
                vl::host::LoadPhoto(photo, vl::host::PhotoLimits{1 << 30, 1 << 30}, document);
            gGenerated["decode_40x12mp"] = Seconds(start);
            state.SetIterationTime(gGenerated["decode_40x12mp"]);
        }
    });
}

void PrintGeneratedRatios() {
    auto both = [](const char* a, const char* b) { return gGenerated.count(a) && gGenerated.count(b); };
    if (both("grid20 ours", "grid20 peer"))
        vl::bench::PrintRatioLine("auto_vs_stitcher_grid20",
                                  gGenerated["grid20 ours"] / gGenerated["grid20 peer"], "<=0.5");
    if (gGenerated.count("grid20 error"))
        vl::bench::PrintRatioLine("auto_grid20_corner_error_px", gGenerated["grid20 error"], "<=1.0");
    if (both("flat200", "flat50"))
        vl::bench::PrintRatioLine("auto_growth_200_vs_50", gGenerated["flat200"] / gGenerated["flat50"],
                                  "<=5.0");
    if (gGenerated.count("flat200 MB"))
        vl::bench::PrintRatioLine("auto_rss_per_photo_mb_200", gGenerated["flat200 MB"] / 200, "<=12");
    if (both("open_40x12mp", "decode_40x12mp"))
        vl::bench::PrintRatioLine("open_40x12mp_vs_decode",
                                  gGenerated["open_40x12mp"] / gGenerated["decode_40x12mp"], "<=0.5");
}

int main(int argc, char** argv) {
    const fs::path root(VISTALOOM_PHOTOS_DIR);
    std::vector<fs::path> sets;
    if (fs::is_directory(root))
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.is_directory()) sets.push_back(entry.path());
    if (sets.empty()) std::fprintf(stderr, "stitch_bench: no photo sets in %s\n", VISTALOOM_PHOTOS_DIR);
    std::sort(sets.begin(), sets.end());
    vl::bench::RecordingReporter reporter;
    for (const fs::path& folder : sets) {
        const std::string set = folder.filename().string();
        const std::vector<fs::path> photos = Photos(folder);
        benchmark::RegisterBenchmark(("stitch/" + set).c_str(),
                                     [set, photos](benchmark::State& state) { TimeSet(state, set, photos); })
            ->Iterations(kIterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    RegisterGenerated();
    vl::bench::RunBenchmarks(argc, argv, reporter);
    PrintGeneratedRatios();
    fs::remove_all(ScratchFolder());
    for (const auto& [set, figures] : gFigures) {
        std::printf("%s: ours %.0f ms, peer %.0f ms (medians)\n", set.c_str(), 1e3 * Median(figures.ours),
                    1e3 * Median(figures.peer));
        if (!figures.ours.empty() && !figures.peer.empty())
            vl::bench::PrintRatioLine("auto_vs_stitcher_" + set, Median(figures.ours) / Median(figures.peer),
                                      "<=0.5");
        if (figures.given > 0) {
            vl::bench::PrintRatioLine("auto_placed_fraction_" + set, double(figures.used) / figures.given,
                                      ">=1.0");
            vl::bench::PrintRatioLine("auto_matched_fraction_" + set, double(figures.matched) / figures.given,
                                      ">=1.0");
        }
    }
    return 0;
}
