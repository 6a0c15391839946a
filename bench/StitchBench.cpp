// The vistaloom command against OpenCV's stitcher on each photo set: both
// run as programs reading the same photos and writing a JPEG panorama, one
// after the other in this process's run, timed by the wall clock.
//   RATIO auto_vs_stitcher_<set>   our median time over the peer's (goal <=1.0)
//   RATIO auto_placed_fraction_<set>  photos we used over photos given (goal >=1.0)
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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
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
#include "services/HostDocument.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kIterations = 3;

struct SetFigures {
    std::vector<double> ours, peer;
    int given = 0;
    int used = 0;
};
std::map<std::string, SetFigures> gFigures;

// Runs program with arguments, its standard output into outputPath; returns
// the exit status (-1 when it could not run or was killed). peakMegabytes,
// when given, receives the program's peak resident memory.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outputPath, double* peakMegabytes = nullptr) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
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

std::vector<std::string> Photos(const fs::path& folder) {
    std::vector<std::string> photos;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".jpg" || extension == ".jpeg" || extension == ".png")
            photos.push_back(entry.path().string());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TimeProgram(benchmark::State& state, const std::string& set, bool ours,
                 const std::vector<std::string>& photos) {
    const fs::path scratch = fs::temp_directory_path() / ("stitch-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const std::string panorama = (scratch / (set + (ours ? "-ours.jpg" : "-peer.jpg"))).string();
    const std::string output = (scratch / "stdout.txt").string();
    std::vector<std::string> arguments;
    if (ours)
        arguments = {"--auto", "-o", panorama};
    else
        arguments = {panorama};
    arguments.insert(arguments.end(), photos.begin(), photos.end());
    SetFigures& figures = gFigures[set];
    figures.given = int(photos.size());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = RunProgram(ours ? VISTALOOM_PROGRAM : STITCH_PEER_PROGRAM, arguments, output);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        if (ours) {
            // One result line per photo; "fUsed=true" marks the placed ones.
            const std::string result = ReadFile(output);
            int used = 0;
            for (std::size_t at = 0; (at = result.find("fUsed=true", at)) != std::string::npos; ++at) ++used;
            figures.used = status == 0 ? used : 0;
        }
        // A run that failed has no time worth comparing (the peer fails when
        // it cannot stitch every photo into one panorama).
        if (status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        (ours ? figures.ours : figures.peer).push_back(seconds);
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
    return Photos(folder);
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
        const int status = RunProgram(program, arguments, output, &megabytes);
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
    if (fs::is_directory(root)) {
        std::vector<fs::path> sets;
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.is_directory()) sets.push_back(entry.path());
        std::sort(sets.begin(), sets.end());
        for (const fs::path& folder : sets) {
            const std::string set = folder.filename().string();
            const std::vector<std::string> photos = Photos(folder);
            for (bool ours : {true, false}) {
                benchmark::RegisterBenchmark(
                    ("stitch/" + set + (ours ? "/vistaloom_auto" : "/cv_stitcher")).c_str(),
                    [set, ours, photos](benchmark::State& state) { TimeProgram(state, set, ours, photos); })
                    ->Iterations(kIterations)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    } else {
        std::fprintf(stderr, "stitch_bench: no photo sets in %s\n", VISTALOOM_PHOTOS_DIR);
    }
    RegisterGenerated();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintGeneratedRatios();
    fs::remove_all(ScratchFolder());
    for (const auto& [set, figures] : gFigures) {
        if (!figures.ours.empty() && !figures.peer.empty())
            vl::bench::PrintRatioLine("auto_vs_stitcher_" + set, Median(figures.ours) / Median(figures.peer),
                                      "<=1.0");
        if (figures.given > 0)
            vl::bench::PrintRatioLine("auto_placed_fraction_" + set, double(figures.used) / figures.given,
                                      ">=1.0");
    }
    return 0;
}
