// The perspective flow refining a 600 x 400 grey pair cut from a real photo,
// the second showing the first's content through a known homography, against
// OpenCV's findTransformECC with the homography motion model on the same
// pair. Both run coarse to fine over three pyramid levels, down to full
// resolution, on one thread; each side's final corner error (the largest
// distance between where it puts the picture's corners and where the
// homography puts them) is reported with the times. The peer's benchmark is
// named after the flow's, so that a filter of "Flow" runs both.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "base/HostMemory.h"
#include "geometry/TFullQuadMap.h"
#include "perspective/TPPFlow.h"
#include "raster/TMonoRaster.h"

#ifdef VISTALOOM_BENCH_OPENCV
#include "EccPeer.h"
#endif

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr const char* kPhoto = VISTALOOM_PHOTOS_DIR "/uttower/uttower_left.jpg";
// Where the pair is cut from the photo: far enough inside that the warped
// picture never reads past the photo's edge.
constexpr int kCropLeft = 212;
constexpr int kCropTop = 140;

struct Homography {
    const char* name;
    double degrees;
    double scale;
    double shiftX, shiftY;
    double perspective[4][2];  // moves of the corners on top of the similarity
};
constexpr Homography kCases[] = {
    {"mild", 1.0, 1.01, 2, -1.5, {{1, -1}, {2, 0.5}, {1.5, 1}, {0.5, -0.5}}},
    {"moderate", 3.0, 0.97, -5, 4, {{-3, 2}, {3, -3}, {4, 3}, {-2, -2}}},
    {"large", 6.0, 0.94, 12, -9, {{-8, 6}, {7, -6}, {9, 8}, {-6, -7}}},
};

const QImage& Photo() {
    static const QImage photo = [] {
        QImageReader reader(kPhoto);
        reader.setAutoTransform(true);
        return reader.read().convertToFormat(QImage::Format_Grayscale8);
    }();
    return photo;
}

// The photo bilinearly sampled at (x, y) of the crop's frame.
double Sample(double x, double y) {
    const QImage& photo = Photo();
    x = std::clamp(x + kCropLeft, 0.0, photo.width() - 1.001);
    y = std::clamp(y + kCropTop, 0.0, photo.height() - 1.001);
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double tx = x - ix, ty = y - iy;
    const uint8_t* top = photo.constScanLine(iy) + ix;
    const uint8_t* bottom = photo.constScanLine(iy + 1) + ix;
    return (1 - ty) * ((1 - tx) * top[0] + tx * top[1]) + ty * ((1 - tx) * bottom[0] + tx * bottom[1]);
}

// The pair: the piece's picture shows the neighbour's content through g, so
// the correction must move its corners onto target = g(corners).
struct Pair {
    std::unique_ptr<vl::TMonoRaster> piece, neighbour, pieceMask;
    vl::DoubleQuad target;
};

const Pair& MakePair(int index) {
    static std::map<int, Pair> pairs;
    Pair& pair = pairs[index];
    if (pair.piece) return pair;
    const Homography& h = kCases[index];
    const vl::IntRect bounds{0, 0, kWidth, kHeight};
    vl::DoubleQuad target = vl::DoubleQuad::FromRect(bounds);
    const vl::DoublePoint centre = target.Centroid();
    const double angle = h.degrees * std::numbers::pi / 180;
    for (int k = 0; k < 4; ++k)
        target[k] = centre + (target[k] - centre).Rotated(angle) * h.scale +
                    vl::DoublePoint(h.shiftX, h.shiftY) +
                    vl::DoublePoint(h.perspective[k][0], h.perspective[k][1]);
    vl::TFullQuadMap g(bounds, target);
    pair.piece = std::make_unique<vl::TMonoRaster>(bounds);
    pair.neighbour = std::make_unique<vl::TMonoRaster>(bounds);
    pair.pieceMask = std::make_unique<vl::TMonoRaster>(bounds);
    pair.pieceMask->FillRect(255, vl::kAllRect);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const vl::DoublePoint at = g.MapPointFromSource(vl::DoublePoint(x, y));
            *pair.piece->PixelAddress(x, y) = static_cast<uint8_t>(Sample(at.x, at.y) + 0.5);
            *pair.neighbour->PixelAddress(x, y) = static_cast<uint8_t>(Sample(x, y) + 0.5);
        }
    pair.target = target;
    return pair;
}

// The corner error reported for a side that failed.
constexpr double kFailedError = 1e9;

double CornerError(const vl::DoubleQuad& a, const vl::DoubleQuad& b) {
    double worst = 0;
    for (int k = 0; k < 4; ++k) worst = std::max(worst, (a[k] - b[k]).Length());
    return worst;
}

// Final corner errors by side ("flow", "peer") and case index.
std::map<std::pair<std::string, int>, double> cornerErrors;

void Flow(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    if (Photo().isNull()) return state.SkipWithError("photo missing");
    const Pair& pair = MakePair(index);
    vl::DoubleQuad quad;
    double match = 0;
    for (auto _ : state) {
        vl::TPPFlow flow(*pair.piece, *pair.neighbour, pair.pieceMask.get(), nullptr, false);
        flow.Run();
        match = flow.Match();
        flow.GetQuad(quad);
        benchmark::DoNotOptimize(quad);
    }
    const double error = match < 0 ? kFailedError : CornerError(quad, pair.target);
    cornerErrors[{"flow", index}] = error;
    state.counters["corner_error_px"] = error;
}
BENCHMARK(Flow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef VISTALOOM_BENCH_OPENCV
// ECC finds w with neighbour(w(x)) = piece(x): w is g itself. Coarse to
// fine: each level starts from the one above, its translation doubled and
// its perspective row halved.
void FlowPeerEcc(benchmark::State& state) {
    cv::setNumThreads(0);
    const int index = static_cast<int>(state.range(0));
    if (Photo().isNull()) return state.SkipWithError("photo missing");
    const Pair& pair = MakePair(index);
    const cv::Mat piece(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(pair.piece->Data()));
    const cv::Mat neighbour(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(pair.neighbour->Data()));
    cv::Mat warp;
    bool failed = false;
    for (auto _ : state) {
        const std::vector<cv::Mat> pieces = vl::bench::EccPyramid(piece),
                                   neighbours = vl::bench::EccPyramid(neighbour);
        warp = cv::Mat::eye(3, 3, CV_32F);
        try {
            vl::bench::EccCoarseToFine(pieces, neighbours, {}, warp);
        } catch (const cv::Exception&) {
            failed = true;
        }
        benchmark::DoNotOptimize(warp);
    }
    vl::DoubleQuad quad = vl::DoubleQuad::FromRect({0, 0, kWidth, kHeight});
    for (auto& corner : quad.p) {
        const double w =
            warp.at<float>(2, 0) * corner.x + warp.at<float>(2, 1) * corner.y + warp.at<float>(2, 2);
        corner = {
            (warp.at<float>(0, 0) * corner.x + warp.at<float>(0, 1) * corner.y + warp.at<float>(0, 2)) / w,
            (warp.at<float>(1, 0) * corner.x + warp.at<float>(1, 1) * corner.y + warp.at<float>(1, 2)) / w};
    }
    const double error = failed ? kFailedError : CornerError(quad, pair.target);
    cornerErrors[{"peer", index}] = error;
    state.counters["corner_error_px"] = error;
}
BENCHMARK(FlowPeerEcc)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
        const char* name = kCases[i].name;
        // Built by append: GCC 12 at -O3 warns falsely about operator+ here.
        const std::string arg = std::string(1, '/').append(std::to_string(i));
        const auto flowError = cornerErrors.find({"flow", i}), peerError = cornerErrors.find({"peer", i});
        if (peerError != cornerErrors.end())
            std::printf("peer corner error %s: %.3f px\n", name, peerError->second);
#ifdef VISTALOOM_BENCH_OPENCV
        reporter.PrintRatio(std::string("flow_vs_peer_").append(name), "Flow" + arg, "FlowPeerEcc" + arg,
                            "<=0.5");
#endif
        if (flowError != cornerErrors.end())
            vl::bench::PrintRatioLine(std::string("flow_corner_error_px_").append(name), flowError->second,
                                      "<0.1");
    }
#ifndef VISTALOOM_BENCH_OPENCV
    std::printf("(OpenCV not installed: no ECC peer)\n");
#endif
    return 0;
}
