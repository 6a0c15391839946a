/*
 * Each batch of finished runs passes through the reporter, which prints it and stores one time per
 * benchmark name in seconds. PrintRatio reads those times back by name, so it has something to
 * print only after RunBenchmarks has returned. RunBenchmarks installs the malloc source before it
 * starts the benchmarks.
 */
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>

#include "base/HostMemory.h"

namespace vl::bench {

namespace {

void* MallocBlock(void*, std::size_t bytes) {
    return std::malloc(bytes);
}
void FreeBlock(void*, void* block) {
    std::free(block);
}
const MemorySource kMallocSource{MallocBlock, FreeBlock, nullptr};

}  // namespace

RecordingReporter::RecordingReporter() : ConsoleReporter(OO_Tabular) {}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median) continue;
        const std::string name = run.run_name.str();
        // A median replaces the stored time and later plain runs cannot overwrite it; with no
        // median the last repetition stays. Dividing by the unit's multiplier gives seconds: 2.5
        // ms / 1000 = 0.0025.
        if (median || medians_.count(name) == 0)
            seconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (median) medians_.insert(name);
    }
}

const double* RecordingReporter::Seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    // The pointer refers into the map, so a later report can change its value.
    return found == seconds_.end() ? nullptr : &found->second;
}

void RecordingReporter::PrintRatio(const std::string& name, const std::string& ours,
                                   const std::string& theirs, const char* goal) const {
    const double *a = Seconds(ours), *b = Seconds(theirs);
    if (a && b) PrintRatioLine(name, *a / *b, goal);
}

void PrintRatioLine(const std::string& name, double value, const char* goal) {
    std::printf("RATIO %s %.3f %s\n", name.c_str(), value, goal);
}

void RunBenchmarks(int argc, char** argv, RecordingReporter& reporter) {
    SetMemorySource(&kMallocSource);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
}

}  // namespace vl::bench
