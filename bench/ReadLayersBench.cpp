// Reading the layers of a composition against decoding its photos: ten
// 12-megapixel JPEGs (4000 x 3000, a textured synthetic scene encoded with
// Qt) are loaded into the host's document once; each iteration then has the
// host compute its reduced levels afresh and the plug-in read every layer at
// the reduction that brings it under 1024 pixels (level 2: 1000 x 750),
// as the work area's start-up does. The floor is decoding the same JPEGs with
// the same decoder the host uses for photos.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "VLChannelPorts.h"
#include "app/PhotoLoader.h"
#include "base/HostMemory.h"
#include "model/MXChannelPort.h"
#include "model/MXPiece.h"
#include "raster/TColorRaster.h"
#include "services/HostDocument.h"
#include "services/HostServices.h"
#include "ui/RunCanvases.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotoCount = 10;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kJpegQuality = 90;

// A scene with the detail of a photo: smooth gradients under fine noise,
// different for every photo.
QImage SyntheticPhoto(int index) {
    QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    std::mt19937 random(static_cast<unsigned>(index) + 1);
    std::uniform_int_distribution<int> noise(0, 23);
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kPhotoWidth; ++x)
            row[x] = qRgb((x / 16 + index * 20 + noise(random)) & 0xFF, (y / 12 + noise(random)) & 0xFF,
                          ((x + y) / 28 + noise(random)) & 0xFF);
    }
    return image;
}

// The photos as files in a folder of their own, removed at exit.
class PhotoSet {
public:
    PhotoSet() {
        std::string pattern = (fs::temp_directory_path() / "vlbenchXXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        for (int i = 0; i < kPhotoCount; ++i) {
            const fs::path path = folder_ / ("photo" + std::to_string(i) + ".jpg");
            if (!SyntheticPhoto(i).save(QString::fromStdString(path.string()), "JPEG", kJpegQuality))
                std::abort();
            paths_.push_back(path.string());
        }
    }
    ~PhotoSet() { fs::remove_all(folder_); }
    const std::vector<std::string>& Paths() const { return paths_; }

private:
    fs::path folder_;
    std::vector<std::string> paths_;
};

const PhotoSet& Photos() {
    static const PhotoSet photos;
    return photos;
}

void DecodePhotos(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : Photos().Paths()) {
            QImageReader reader(QString::fromStdString(path));
            reader.setAutoTransform(true);
            QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}
BENCHMARK(DecodePhotos)->Unit(benchmark::kMillisecond);

void ReadLayers(benchmark::State& state) {
    vl::host::HostServices services;
    vl::host::HostDocument document;
    std::vector<vl::MXPiece> records(kPhotoCount);
    for (int i = 0; i < kPhotoCount; ++i) {
        const int layer =
            vl::host::LoadPhoto(Photos().Paths()[static_cast<std::size_t>(i)], {30000, 30000}, document);
        vl::MXPiece& record = records[static_cast<std::size_t>(i)];
        const std::string& name = document.LayerName(layer);
        std::copy(name.begin(), name.end(), record.fullName);
        record.width = document.LayerWidth(layer);
        record.height = document.LayerHeight(layer);
    }
    services.SetDocument(&document);
    const void* suite = nullptr;
    if (services.Registry().Acquire(kVLChannelPortsSuiteName, kVLChannelPortsSuiteVersion, &suite) != vlNoErr)
        std::abort();
    const vl::MXChannelPort port(*services.DocumentDescription(),
                                 *static_cast<const VLChannelPortsSuite*>(suite));
    const int32_t reduction = vl::ChooseReduction(kPhotoWidth, port.CountLevels());

    for (auto _ : state) {
        state.PauseTiming();
        // Touching the full-size planes drops the levels made from them.
        for (int layer = 0; layer < kPhotoCount; ++layer)
            for (int channel = 0; channel <= static_cast<int>(vl::host::Channel::kRed); ++channel)
                document.Plane(layer, static_cast<vl::host::Channel>(channel));
        state.ResumeTiming();
        for (const vl::MXPiece& record : records) {
            vl::HostPtr<vl::TColorRaster> raster = port.ReadLayer(record, reduction, false);
            benchmark::DoNotOptimize(raster->PixelAddress(0, 0));
        }
    }
    services.Registry().Release(kVLChannelPortsSuiteName, kVLChannelPortsSuiteVersion);
    state.counters["reduction"] = reduction;
}
BENCHMARK(ReadLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vl::bench::RecordingReporter reporter;
    vl::bench::RunBenchmarks(argc, argv, reporter);
    reporter.PrintRatio("read_layers_vs_decode", "ReadLayers", "DecodePhotos", "<=1.0");
    return 0;
}
