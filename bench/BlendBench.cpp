// The finished panorama's blend against OpenCV's stitching pipeline on the
// same photos: six 12-megapixel photos (4000 x 3000) of one drawn scene in
// a row, each overlapping the next by a quarter, each metered a little
// differently (a known gain in linear light). Ours is exposure balance,
// seams and multi-band blending from the placed photos to the finished rows
// on one thread; the peer is detail::GainCompensator, GraphCutSeamFinder
// (colour cost, on the photos reduced to 0.1 megapixel each, as OpenCV's
// stitcher does by default) and MultiBandBlender (5 bands, as ours) on the
// photos already warped (here: placed by whole-pixel shifts), one thread.
//
// The memory figure writes a 400-megapixel panorama (a 5 x 5 grid of
// 19-megapixel photos) as a JPEG with every core and divides the peak
// resident memory the write adds to the loaded photos by the panorama's
// size at 4 bytes a pixel.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/CompositeWriter.h"
#include "app/GainTables.h"
#include "app/PanoramaComposer.h"
#include "services/HostDocument.h"

#ifdef VISTALOOM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#endif

namespace {

namespace fs = std::filesystem;
using vl::host::Channel;
using vl::host::HostDocument;
using vl::host::PlacedPhoto;

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kPhotoCount = 6;
constexpr int kPhotoStep = 3000;  // a quarter of each photo overlaps the next
// The gains the photos were metered with, in linear light.
constexpr double kMetering[kPhotoCount] = {1.0, 0.85, 1.1, 0.95, 1.2, 0.9};
// OpenCV's stitcher finds seams on photos of this many megapixels.
constexpr double kPeerSeamMegapixels = 0.1;
constexpr int kBands = 5;

// The large write: a grid of photos making 20000 x 20000 pixels.
constexpr int kGridSide = 5;
constexpr int kGridPhoto = 4400;
constexpr int kGridStep = 3900;
constexpr int kBytesPerOutputPixel = 4;

// The drawn scene: broad tones under fine noise, the same wherever photos
// overlap; a photo is a part of it, metered by a gain.
class Scene {
public:
    Scene(int width, int height) : broadX_(width), broadY_(height) {
        for (int x = 0; x < width; ++x) broadX_[x] = float(std::sin(x / 310.0));
        for (int y = 0; y < height; ++y) broadY_[y] = float(std::cos(y / 190.0));
    }
    void AddPhoto(HostDocument& document, const std::string& name, int left, int top, int width, int height,
                  double gain) const {
        const int layer = document.AddLayer(name, width, height, false);
        uint8_t table[256];
        for (int value = 0; value < 256; ++value)
            table[value] = uint8_t(std::lround(
                std::min(1.0, vl::host::LinearToSrgb(vl::host::SrgbToLinear(value / 255.0) * gain)) * 255));
        for (int c = 0; c < vl::host::kCompositeChannels; ++c) {
            vl::host::ChannelPlane& plane = document.Plane(layer, Channel(c));
            for (int y = 0; y < height; ++y) {
                uint8_t* row = plane.Row(y);
                for (int x = 0; x < width; ++x) {
                    const int sx = left + x, sy = top + y;
                    const uint32_t hash =
                        uint32_t(sx) * 73856093u ^ uint32_t(sy) * 19349663u ^ uint32_t(c) * 83492791u;
                    const float broad = broadX_[sx] * broadY_[sy] * (c == 1 ? -1.0f : 1.0f);
                    row[x] = table[int(120 + 70 * broad + float(hash % 17) - 8)];
                }
            }
        }
    }

private:
    std::vector<float> broadX_, broadY_;
};

PlacedPhoto Placed(const std::string& name, double left, double top, double width, double height) {
    return {name, true, {left, top, left + width, top, left + width, top + height, left, top + height}};
}

struct Row {
    HostDocument document;
    std::vector<PlacedPhoto> placed;
};

const Row& PhotosInARow() {
    static Row* row = [] {
        auto* r = new Row;
        const Scene scene(kPhotoStep * (kPhotoCount - 1) + kPhotoWidth, kPhotoHeight);
        for (int k = 0; k < kPhotoCount; ++k) {
            const std::string name = std::to_string(k) + ".png";
            scene.AddPhoto(r->document, name, k * kPhotoStep, 0, kPhotoWidth, kPhotoHeight, kMetering[k]);
            r->placed.push_back(Placed(name, k * kPhotoStep, 0, kPhotoWidth, kPhotoHeight));
        }
        return r;
    }();
    return *row;
}

// Resident kilobytes of this process: now (VmRSS) or at the peak (VmHWM).
long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// The peak of the resident memory starts again from what is resident now.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

// The memory a write adds over the output's size, once measured.
double addedToOutput = -1;

// Runs first, before the other benchmarks' photos and buffers are resident.
void LargeWriteMemory(benchmark::State& state) {
    HostDocument document;
    std::vector<PlacedPhoto> placed;
    const int side = kGridStep * (kGridSide - 1) + kGridPhoto;
    const Scene scene(side, side);
    for (int k = 0; k < kGridSide * kGridSide; ++k) {
        const std::string name = std::to_string(k) + ".png";
        const int left = k % kGridSide * kGridStep, top = k / kGridSide * kGridStep;
        scene.AddPhoto(document, name, left, top, kGridPhoto, kGridPhoto, kMetering[k % kPhotoCount]);
        placed.push_back(Placed(name, left, top, kGridPhoto, kGridPhoto));
    }
    const fs::path output =
        fs::temp_directory_path() / ("vlbench-large-" + std::to_string(getpid()) + ".jpg");
    for (auto _ : state) {
        malloc_trim(0);
        const long before = StatusKilobytes("VmRSS:");
        if (!ResetPeak()) {
            state.SkipWithError("the peak resident memory cannot be reset here");
            break;
        }
        vl::host::WriteComposite(document, placed, output.string());
        const double added = (StatusKilobytes("VmHWM:") - before) * 1024.0;
        const double panoramaBytes = double(side) * side * kBytesPerOutputPixel;
        state.counters["added_MB"] = added / 1e6;
        state.counters["ratio"] = added / panoramaBytes;
        std::printf("writing %d x %d pixels added %.0f MB to %.0f MB of photos\n", side, side, added / 1e6,
                    before * 1024.0 / 1e6);
        addedToOutput = added / panoramaBytes;
    }
    fs::remove(output);
}
BENCHMARK(LargeWriteMemory)->Unit(benchmark::kSecond);

void BlendOurs(benchmark::State& state) {
    const Row& photos = PhotosInARow();
    vl::host::CompositeOptions options;
    options.threads = 1;
    for (auto _ : state) {
        const vl::host::PanoramaComposer composer(photos.document, photos.placed, options);
        uint64_t sum = 0;
        composer.Rows(true, [&](const QRgb* row) { sum += row[0]; });
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BlendOurs)->Unit(benchmark::kMillisecond);

#ifdef VISTALOOM_BENCH_OPENCV
// The photos as the peer takes them: 8-bit BGR pictures and their corners.
struct PeerInputs {
    std::vector<cv::UMat> images;
    std::vector<cv::UMat> masks;
    std::vector<cv::Point> corners;
};

const PeerInputs& Warped() {
    static PeerInputs* inputs = [] {
        auto* in = new PeerInputs;
        const Row& photos = PhotosInARow();
        for (int k = 0; k < kPhotoCount; ++k) {
            std::vector<cv::Mat> planes;
            for (int c = 0; c < vl::host::kCompositeChannels; ++c) {
                const vl::host::ChannelPlane& plane = photos.document.Level(k, Channel(c), 0);
                planes.push_back(
                    cv::Mat(plane.height, plane.width, CV_8U, const_cast<uint8_t*>(plane.pixels.data())));
            }
            cv::Mat image;
            cv::merge(planes, image);
            in->images.push_back(image.getUMat(cv::ACCESS_READ).clone());
            in->masks.push_back(cv::UMat(image.size(), CV_8U, cv::Scalar(255)));
            in->corners.push_back(cv::Point(k * kPhotoStep, 0));
        }
        return in;
    }();
    return *inputs;
}

void BlendOpenCv(benchmark::State& state) {
    cv::setNumThreads(1);
    const PeerInputs& in = Warped();
    for (auto _ : state) {
        std::vector<cv::UMat> images(in.images.size());
        for (std::size_t k = 0; k < images.size(); ++k) in.images[k].copyTo(images[k]);
        // Exposure.
        cv::detail::GainCompensator compensator;
        std::vector<std::pair<cv::UMat, uchar>> gainMasks;
        for (const cv::UMat& mask : in.masks) gainMasks.emplace_back(mask, uchar(255));
        compensator.feed(in.corners, images, gainMasks);
        for (std::size_t k = 0; k < images.size(); ++k)
            compensator.apply(int(k), in.corners[k], images[k], in.masks[k]);
        // Seams on reduced photos.
        const double scale =
            std::min(1.0, std::sqrt(kPeerSeamMegapixels * 1e6 / (double(kPhotoWidth) * kPhotoHeight)));
        std::vector<cv::UMat> small(images.size()), smallMasks(images.size());
        std::vector<cv::Point> smallCorners;
        for (std::size_t k = 0; k < images.size(); ++k) {
            cv::UMat reduced;
            cv::resize(images[k], reduced, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
            reduced.convertTo(small[k], CV_32F);
            cv::resize(in.masks[k], smallMasks[k], reduced.size(), 0, 0, cv::INTER_NEAREST);
            smallCorners.push_back(cv::Point(int(std::lround(in.corners[k].x * scale)), 0));
        }
        cv::detail::GraphCutSeamFinder seams(cv::detail::GraphCutSeamFinderBase::COST_COLOR);
        seams.find(small, smallCorners, smallMasks);
        // Multi-band blending along the seams.
        std::vector<cv::Size> sizes;
        for (const cv::UMat& image : images) sizes.push_back(image.size());
        cv::detail::MultiBandBlender blender(false, kBands);
        static_cast<cv::detail::Blender&>(blender).prepare(in.corners, sizes);
        for (std::size_t k = 0; k < images.size(); ++k) {
            cv::UMat dilated, seamMask, image16;
            cv::dilate(smallMasks[k], dilated, cv::Mat());
            cv::resize(dilated, seamMask, images[k].size(), 0, 0, cv::INTER_LINEAR_EXACT);
            cv::bitwise_and(seamMask, in.masks[k], seamMask);
            images[k].convertTo(image16, CV_16S);
            blender.feed(image16, seamMask, in.corners[k]);
        }
        cv::UMat result, resultMask;
        blender.blend(result, resultMask);
        benchmark::DoNotOptimize(result.u);
    }
}
BENCHMARK(BlendOpenCv)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio("blend_vs_peer", "BlendOurs", "BlendOpenCv", "<=1.0");
    if (addedToOutput >= 0) vl::bench::PrintRatioLine("blend_extra_rss_vs_output", addedToOutput, "<=0.25");
    return 0;
}
