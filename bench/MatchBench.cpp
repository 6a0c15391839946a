// The offset search between two grey windows of the same size (phase
// correlation, then the choice among the cyclic readings of its peak)
// against OpenCV's phaseCorrelate on the same pairs, one thread each, at the
// window sizes placement by matching meets. The peer is given the pictures
// as floats, which it needs, and the conversion is timed with it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "assembly/OffsetSearch.h"
#include "base/HostMemory.h"
#include "raster/TMonoRaster.h"

#ifdef VISTALOOM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct WindowSize {
    int width;
    int height;
};
constexpr WindowSize kSizes[] = {{256, 256}, {512, 512}, {640, 480}, {1000, 750}};
// The second window's content lies this far from the first's.
constexpr int kShiftX = 37;
constexpr int kShiftY = -21;

// The scene the windows are cut from: larger than every window plus margin
// and shift.
constexpr int kSceneSide = 1200;

// A smooth random picture with a gradient.
uint8_t Scene(int x, int y) {
    static const std::vector<uint8_t> scene = [] {
        constexpr int kSide = kSceneSide;
        std::vector<uint8_t> noise(kSide * kSide);
        std::mt19937 random(7);
        for (auto& v : noise) v = static_cast<uint8_t>(random() % 200);
        std::vector<uint8_t> smooth(kSide * kSide);
        for (int yy = 0; yy < kSide; ++yy)
            for (int xx = 0; xx < kSide; ++xx) {
                int sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += noise[yy * kSide + (xx + k) % kSide] + noise[((yy + k) % kSide) * kSide + xx];
                smooth[yy * kSide + xx] = static_cast<uint8_t>(sum / 6 + (xx + yy) / 48);
            }
        return smooth;
    }();
    return scene[static_cast<std::size_t>(y) * kSceneSide + static_cast<std::size_t>(x)];
}

struct WindowPair {
    std::unique_ptr<vl::TMonoRaster> first;
    std::unique_ptr<vl::TMonoRaster> second;
};

const WindowPair& Pair(int index) {
    static std::map<int, WindowPair> pairs;
    WindowPair& pair = pairs[index];
    if (!pair.first) {
        const WindowSize size = kSizes[index];
        constexpr int kMargin = 64;
        pair.first = std::make_unique<vl::TMonoRaster>(vl::IntRect{0, 0, size.width, size.height});
        pair.second = std::make_unique<vl::TMonoRaster>(vl::IntRect{0, 0, size.width, size.height});
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                *pair.first->PixelAddress(x, y) = Scene(x + kMargin, y + kMargin);
                *pair.second->PixelAddress(x, y) = Scene(x + kMargin + kShiftX, y + kMargin + kShiftY);
            }
    }
    return pair;
}

void FindOffset(benchmark::State& state) {
    const WindowPair& pair = Pair(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double confidence = 0;
        const vl::IntPoint shift = vl::FindOffset(*pair.first, *pair.second, confidence);
        benchmark::DoNotOptimize(shift);
        if (shift.x != kShiftX || shift.y != kShiftY) state.SkipWithError("wrong shift");
    }
}
BENCHMARK(FindOffset)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

#ifdef VISTALOOM_BENCH_OPENCV
void PeerPhaseCorrelate(benchmark::State& state) {
    cv::setNumThreads(0);
    const WindowPair& pair = Pair(static_cast<int>(state.range(0)));
    const cv::Mat first(pair.first->Height(), pair.first->Width(), CV_8UC1,
                        const_cast<uint8_t*>(pair.first->Data()));
    const cv::Mat second(pair.second->Height(), pair.second->Width(), CV_8UC1,
                         const_cast<uint8_t*>(pair.second->Data()));
    cv::Mat a, b;
    for (auto _ : state) {
        first.convertTo(a, CV_32F);
        second.convertTo(b, CV_32F);
        const cv::Point2d shift = cv::phaseCorrelate(a, b);
        benchmark::DoNotOptimize(shift);
        // The peer reports how far the second picture lies from the first.
        if (std::lround(shift.x) != -kShiftX || std::lround(shift.y) != -kShiftY)
            state.SkipWithError("wrong shift");
    }
}
BENCHMARK(PeerPhaseCorrelate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
#ifdef VISTALOOM_BENCH_OPENCV
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
        char ratio[64], ours[32], peer[32];
        std::snprintf(ratio, sizeof ratio, "find_offset_vs_peer_%dx%d", kSizes[i].width, kSizes[i].height);
        std::snprintf(ours, sizeof ours, "FindOffset/%d", i);
        std::snprintf(peer, sizeof peer, "PeerPhaseCorrelate/%d", i);
        reporter.PrintRatio(ratio, ours, peer, "<=1.0");
    }
#else
    std::printf("(OpenCV not installed: no phase-correlation peer)\n");
#endif
    return 0;
}
