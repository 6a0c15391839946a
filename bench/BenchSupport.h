// What the side-by-side benchmarks share: plain malloc as the plug-in's
// memory, and a console reporter that keeps each benchmark's time for the
// "RATIO <name> <value> <goal>" lines printed after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/HostMemory.h"

namespace vl::bench {

inline void* MallocBlock(void*, std::size_t bytes) {
    return std::malloc(bytes);
}
inline void FreeBlock(void*, void* block) {
    std::free(block);
}
inline const MemorySource kMallocSource{MallocBlock, FreeBlock, nullptr};

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is read from logs more often than from a terminal.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    // With --benchmark_repetitions the median stands for the benchmark.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.run_name.str();
            if (median || medians_.count(name) == 0)
                seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median) medians_.insert(name);
        }
    }

    // Seconds per iteration of the benchmark, or null when it did not run.
    const double* Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? nullptr : &found->second;
    }

    // "RATIO name ours/theirs goal", when both ran.
    void PrintRatio(const char* name, const std::string& ours, const std::string& theirs,
                    const char* goal) const {
        const double *a = Seconds(ours), *b = Seconds(theirs);
        if (a && b) std::printf("RATIO %s %.3f %s\n", name, *a / *b, goal);
    }

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

// Runs the benchmarks of the program with reporter; call before printing ratios.
inline void RunBenchmarks(int argc, char** argv, RecordingReporter& reporter) {
    SetMemorySource(&kMallocSource);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
}

}  // namespace vl::bench
