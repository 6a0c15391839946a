// Raster hot paths side by side with their peers: warping a 1024 × 768
// four-byte picture through a mild homography (5 degrees of rotation, slight
// perspective) against OpenCV's warpPerspective on one thread, and the
// luminance copy against a plain memcpy of the source bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "base/HostMemory.h"
#include "geometry/TQuadMap.h"
#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"

#ifdef VISTALOOM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The angle is in radians, about 0.0873.
constexpr double kRotation = 5.0 * M_PI / 180.0;
// The top edge shrinks by this fraction of the width on each side.
constexpr double kPerspectiveInset = 0.03;

// A smooth picture with some noise, opaque.
const vl::TColorRaster& Source() {
    // Built on the first call and kept until the process ends, so every benchmark reads the same
    // pixels. The fixed seed repeats the same noise from run to run.
    static vl::TColorRaster* source = [] {
        auto* raster = new vl::TColorRaster({0, 0, kWidth, kHeight});
        std::mt19937 random(1);
        std::uniform_int_distribution<int> noise(0, 15);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Each ramp reaches 255 at its far end, so noise can carry it past a byte and the
                // mask wraps it: at x = 1023, 255 + 15 = 270 becomes 14. Without the mask the
                // extra bit would spill into the next channel when the pixel is packed.
                const uint32_t b = static_cast<uint32_t>((x / 4 + noise(random)) & 0xFF);
                const uint32_t g = static_cast<uint32_t>((y / 3 + noise(random)) & 0xFF);
                const uint32_t r = static_cast<uint32_t>(((x + y) / 7 + noise(random)) & 0xFF);
                // SetPixel takes the row before the column.
                raster->SetPixel(y, x, 0xFF000000u | r << 16 | g << 8 | b);
            }
        return raster;
    }();
    return *source;
}

// The inset is 0.03 * 1024 = 30.72 pixels a side, which leaves a top edge of 962.56 over a bottom
// edge of 1024. The centroid is taken after the inset, so the finished trapezoid turns about its
// own centre.
vl::DoubleQuad Placement() {
    vl::DoubleQuad quad = vl::DoubleQuad::FromRect({0, 0, kWidth, kHeight});
    quad[0].x += kPerspectiveInset * kWidth;
    quad[1].x -= kPerspectiveInset * kWidth;
    const vl::DoublePoint centre = quad.Centroid();
    for (auto& corner : quad.p) corner = (corner - centre).Rotated(kRotation) + centre;
    return quad;
}

void WarpBilinear(benchmark::State& state) {
    // Constructing the map before the loop keeps that work, and the first building of the source
    // picture, out of the measured time. The result raster is made and released within each pass.
    vl::TQuadMap map(Source().GetBounds(), Placement());
    for (auto _ : state) {
        vl::HostPtr<vl::TColorRaster> warped = Source().MapToRasterBilinear(map);
        benchmark::DoNotOptimize(warped->Data());
    }
}
BENCHMARK(WarpBilinear)->Unit(benchmark::kMillisecond);

void WarpNearest(benchmark::State& state) {
    vl::TQuadMap map(Source().GetBounds(), Placement());
    for (auto _ : state) {
        vl::HostPtr<vl::TColorRaster> warped = Source().MapToRaster(map);
        benchmark::DoNotOptimize(warped->Data());
    }
}
BENCHMARK(WarpNearest)->Unit(benchmark::kMillisecond);

void LuminanceCopy(benchmark::State& state) {
    // One destination serves all passes, so its allocation is not timed.
    vl::TMonoRaster grey(Source().GetBounds());
    for (auto _ : state) {
        grey.CopyFrom(Source());
        benchmark::DoNotOptimize(grey.Data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(LuminanceCopy)->Unit(benchmark::kMillisecond);

void MemcpySource(benchmark::State& state) {
    // The cast comes first so that the product is computed in size_t. The 3,145,728 bytes are the
    // whole source, read as one block with no gaps between rows.
    std::vector<uint8_t> copy(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        std::memcpy(copy.data(), Source().Data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpySource)->Unit(benchmark::kMillisecond);

#ifdef VISTALOOM_BENCH_OPENCV
// The same destination-to-source map for OpenCV: column vectors, and the
// destination matrix's pixel (0, 0) at the warp bounds' top-left.
cv::Mat PeerMatrix(vl::TQuadMap& map) {
    const vl::Matrix3x3& f = map.Forward();
    const vl::IntRect bounds = map.GetBounds();
    cv::Mat m(3, 3, CV_64F);
    // The indices are swapped because the map's matrix is stored by column first, while OpenCV
    // wants row, column.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.at<double>(r, c) = f[c][r];
    // The shift stands on the right so that it acts first: a destination pixel (x, y) becomes the
    // canvas point (x + left, y + top), and only then goes through the map. Reversing the product
    // would move the source point instead.
    cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, bounds.left, 0, 1, bounds.top, 0, 0, 1);
    return m * shift;
}

void PeerWarp(benchmark::State& state, int interpolation) {
    // Zero makes OpenCV run its loops without worker threads.
    cv::setNumThreads(0);
    vl::TQuadMap map(Source().GetBounds(), Placement());
    const vl::IntRect bounds = map.GetBounds();
    // This header only borrows the source's pixels; the const_cast is there because the
    // constructor takes a mutable pointer, and the warp just reads them.
    const cv::Mat source(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(Source().Data()));
    const cv::Mat matrix = PeerMatrix(map);
    cv::Mat warped;
    for (auto _ : state) {
        // WARP_INVERSE_MAP tells OpenCV that the matrix already leads from destination to source;
        // without the flag it would invert it first. Destination pixels that fall outside the
        // source get the default border value, zero in all four channels.
        cv::warpPerspective(source, warped, matrix, cv::Size(bounds.Width(), bounds.Height()),
                            interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(warped.data);
    }
}
// A registered benchmark takes just the state, so these wrappers supply the interpolation.
void PeerWarpBilinear(benchmark::State& state) {
    PeerWarp(state, cv::INTER_LINEAR);
}
void PeerWarpNearest(benchmark::State& state) {
    PeerWarp(state, cv::INTER_NEAREST);
}
BENCHMARK(PeerWarpBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerWarpNearest)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
#ifdef VISTALOOM_BENCH_OPENCV
    // The names must match the registered functions exactly; with no Arg they carry no "/0"
    // suffix.
    reporter.PrintRatio("warp_bilinear_vs_peer", "WarpBilinear", "PeerWarpBilinear", "<=1.0");
    reporter.PrintRatio("warp_nearest_vs_peer", "WarpNearest", "PeerWarpNearest", "<=1.0");
#else
    std::printf("(OpenCV not installed: no warp peer)\n");
#endif
    // Neither side of this ratio uses OpenCV, so it is printed in both builds.
    reporter.PrintRatio("luminance_copy_vs_memcpy", "LuminanceCopy", "MemcpySource", "<=3.0");
    return 0;
}
