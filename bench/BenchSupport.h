// What the side-by-side benchmarks share: plain malloc as the plug-in's
// memory, a console reporter that keeps each benchmark's time for the
// "RATIO <name> <value> <goal>" lines printed after the run, and the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vl::bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is read from logs more often than from a terminal.
    RecordingReporter();

    // With --benchmark_repetitions the median stands for the benchmark; a run
    // that ended with an error has no time worth keeping.
    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration of the benchmark, or null when it did not run.
    const double* Seconds(const std::string& name) const;

    // "RATIO name ours/theirs goal", when both ran.
    void PrintRatio(const std::string& name, const std::string& ours, const std::string& theirs,
                    const char* goal) const;

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

// "RATIO name value goal".
void PrintRatioLine(const std::string& name, double value, const char* goal);

// Gives the plug-in plain malloc as its memory and runs the benchmarks of the
// program with reporter; call before printing ratios.
void RunBenchmarks(int argc, char** argv, RecordingReporter& reporter);

}  // namespace vl::bench
