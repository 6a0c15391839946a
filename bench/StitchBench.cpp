// The vistaloom command against OpenCV's stitcher on each photo set: both
// run as programs reading the same photos and writing a JPEG panorama, one
// after the other in this process's run, timed by the wall clock.
//   RATIO auto_vs_stitcher_<set>   our median time over the peer's (goal <=1.0)
//   RATIO auto_placed_fraction_<set>  photos we used over photos given (goal >=1.0)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"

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
// the exit status (-1 when it could not run or was killed).
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outputPath) {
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
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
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
