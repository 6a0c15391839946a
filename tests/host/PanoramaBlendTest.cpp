// The finished panorama against ground truth: a drawn scene cut into
// overlapping photos, some of them darkened or brightened by known gains in
// linear light, a moving object in one photo only, a sharp edge across an
// overlap seen slightly misregistered; stitched back, the gains, the seams
// and the blend must give the scene back.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "app/BandBlender.h"
#include "app/CompositeWriter.h"
#include "app/ExposureBalancer.h"
#include "app/MultiBandRenderer.h"
#include "app/PanoramaPreview.h"
#include "services/HostDocument.h"

namespace vl::host {
namespace {

constexpr ChannelGains kUnchanged{1, 1, 1};

// A scene of smooth tones with fine texture, its values within 40..200 so
// that a gain of 1.25 in linear light does not clip.
QImage Scene(int width, int height) {
    QImage scene(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double broad = std::sin(x / 41.0) * std::cos(y / 29.0);
            const double fine = ((x * 7 + y * 13) % 11) - 5;
            scene.setPixel(x, y,
                           qRgb(int(120 + 60 * broad + fine), int(110 + 50 * std::sin((x + y) / 53.0) + fine),
                                int(100 - 40 * broad + fine)));
        }
    return scene;
}

// Adds the part crop of picture as a layer, each channel multiplied by its
// gain in linear light.
void AddPhoto(HostDocument& document, const std::string& name, const QImage& picture, const QRect& crop,
              const ChannelGains& applied = kUnchanged) {
    const int layer = document.AddLayer(name, crop.width(), crop.height(), false);
    for (int c = 0; c < kCompositeChannels; ++c) {
        ChannelPlane& plane = document.Plane(layer, Channel(c));
        for (int y = 0; y < crop.height(); ++y)
            for (int x = 0; x < crop.width(); ++x) {
                const QRgb pixel = picture.pixel(crop.left() + x, crop.top() + y);
                const int value = c == 0 ? qBlue(pixel) : c == 1 ? qGreen(pixel) : qRed(pixel);
                const double gained = SrgbToLinear(value / 255.0) * applied[c];
                plane.Row(y)[x] = uint8_t(std::lround(std::clamp(LinearToSrgb(gained), 0.0, 1.0) * 255));
            }
    }
}

PlacedPhoto Placed(const std::string& name, const QRect& at) {
    const double l = at.left(), t = at.top(), r = at.right() + 1, b = at.bottom() + 1;
    return {name, true, {l, t, r, t, r, b, l, b}};
}

// The mean absolute difference of the colour channels over area.
double MeanDifference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * area.width() * area.height());
}

class PanoramaBlendTest : public testing::Test {
protected:
    QImage Write(const std::vector<PlacedPhoto>& placed, const CompositeOptions& options = {}) {
        const std::string path = QDir(folder_.path()).filePath("out.png").toStdString();
        WriteComposite(document_, placed, path, options);
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    }

    QTemporaryDir folder_;
    HostDocument document_;
};

TEST_F(PanoramaBlendTest, KnownGainsAreRecoveredAndTheOverlapsMatchTheScene) {
    // Three photos across the scene; the gains' product is 1 in every
    // channel, so balanced photos keep the scene's own exposure.
    static const struct {
        const char* name;
        ChannelGains applied[3];
        bool perChannel;
    } kCases[] = {
        {"brightness", {kUnchanged, {0.8, 0.8, 0.8}, {1.25, 1.25, 1.25}}, false},
        {"colour balance", {kUnchanged, {0.8, 1, 1.25}, {1.25, 1, 0.8}}, true},
    };
    const QImage scene = Scene(600, 300);
    const QRect crops[] = {{0, 0, 260, 300}, {170, 0, 260, 300}, {340, 0, 260, 300}};
    for (const auto& c : kCases) {
        HostDocument document;
        std::vector<PlacedPhoto> placed;
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::to_string(i) + ".png";
            AddPhoto(document, name, scene, crops[i], c.applied[i]);
            placed.push_back(Placed(name, crops[i]));
        }
        const CompositeRenderer renderer(document, placed);
        const PanoramaPreview preview(renderer.Photos(), renderer.Size());
        const ExposureBalancer balancer(preview);
        EXPECT_EQ(balancer.PerChannel(), c.perChannel) << c.name;
        for (int i = 0; i < 3; ++i)
            for (int channel = 0; channel < kCompositeChannels; ++channel)
                EXPECT_NEAR(balancer.Gains()[i][channel] * c.applied[i][channel], 1.0, 0.02)
                    << c.name << ": photo " << i << " channel " << channel;

        document_ = std::move(document);
        const QImage out = Write(placed);
        ASSERT_EQ(out.size(), scene.size()) << c.name;
        for (int i = 0; i + 1 < 3; ++i)
            EXPECT_LE(MeanDifference(out, scene, crops[i].intersected(crops[i + 1])), 2.0)
                << c.name << ": overlap " << i;
        // Without the balance the darkened photo shows.
        CompositeOptions unbalanced;
        unbalanced.exposure = false;
        EXPECT_GT(MeanDifference(Write(placed, unbalanced), scene, crops[1]), 2.0) << c.name;
    }
}

// A red square that one photo shows and the other does not appears whole
// or not at all: the seam goes round it, whether the photos lie side by
// side or one above the other.
TEST_F(PanoramaBlendTest, AnObjectInOnePhotoOnlyIsTakenWholeOrNotAtAll) {
    static const struct {
        const char* where;
        int objectStart;  // along the photos' row; their overlap is 200..299
        bool stacked;
    } kCases[] = {
        {"across the middle of the overlap", 238, false},
        {"near the first photo's edge", 270, false},
        {"near the second photo's edge", 206, false},
        {"across the middle, photos stacked", 238, true},
        {"near the second photo's edge, photos stacked", 206, true},
    };
    constexpr int kSide = 24, kAcross = 108;
    for (const auto& c : kCases) {
        // Rectangles along the row, turned when the photos are stacked.
        auto laid = [&](int along, int across, int length, int width) {
            return c.stacked ? QRect(across, along, width, length) : QRect(along, across, length, width);
        };
        const QImage scene = c.stacked ? Scene(240, 500) : Scene(500, 240);
        const QRect first = laid(0, 0, 300, 240), second = laid(200, 0, 300, 240);
        const QRect object = laid(c.objectStart, kAcross, kSide, kSide);
        QImage withObject = scene;
        for (int y = object.top(); y <= object.bottom(); ++y)
            for (int x = object.left(); x <= object.right(); ++x) withObject.setPixel(x, y, qRgb(230, 0, 0));
        HostDocument document;
        AddPhoto(document, "first.png", withObject, first);
        AddPhoto(document, "second.png", scene, second);
        document_ = std::move(document);
        const QImage out = Write({Placed("first.png", first), Placed("second.png", second)});
        int shown = 0;
        for (int y = object.top(); y <= object.bottom(); ++y)
            for (int x = object.left(); x <= object.right(); ++x) {
                const QRgb pixel = out.pixel(x, y), background = scene.pixel(x, y);
                const int toObject = std::abs(qRed(pixel) - 230) + qGreen(pixel) + qBlue(pixel);
                const int toBackground = std::abs(qRed(pixel) - qRed(background)) +
                                         std::abs(qGreen(pixel) - qGreen(background)) +
                                         std::abs(qBlue(pixel) - qBlue(background));
                shown += toObject < toBackground;
            }
        const double fraction = shown / double(kSide * kSide);
        EXPECT_TRUE(fraction > 0.97 || fraction < 0.03)
            << c.where << ": " << fraction << " of the object shown";
    }
}

// The largest step between vertically neighbouring pixels of each column of
// area, the smallest of them over the columns.
int WeakestEdge(const QImage& image, const QRect& area) {
    int weakest = 255;
    for (int x = area.left(); x <= area.right(); ++x) {
        int strongest = 0;
        for (int y = area.top(); y < area.bottom(); ++y)
            strongest =
                std::max(strongest, std::abs(qGray(image.pixel(x, y + 1)) - qGray(image.pixel(x, y))));
        weakest = std::min(weakest, strongest);
    }
    return weakest;
}

TEST_F(PanoramaBlendTest, ASharpEdgeAcrossAnOverlapKeepsItsContrast) {
    // A dark sky over bright ground, the right photo misregistered by two
    // rows: feathering doubles the edge into two half steps.
    auto edgeAt = [](int row) {
        QImage scene(500, 240, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                scene.setPixel(x, y, y < row ? qRgb(60, 70, 80) : qRgb(190, 180, 170));
        return scene;
    };
    const QImage scene = edgeAt(120);
    const QRect left(0, 0, 300, 240), right(200, 0, 300, 240);
    AddPhoto(document_, "left.png", scene, left);
    AddPhoto(document_, "right.png", edgeAt(118), right);
    const std::vector<PlacedPhoto> placed = {Placed("left.png", left), Placed("right.png", right)};
    const QRect overlap(200, 100, 100, 40);
    const int original = WeakestEdge(scene, overlap);
    EXPECT_GE(WeakestEdge(Write(placed), overlap), 0.8 * original);
    CompositeOptions feathered;
    feathered.blend = BlendMode::kFeather;
    EXPECT_LT(WeakestEdge(Write(placed, feathered), overlap), 0.8 * original);
}

// Tiles are padded enough that the panorama made tile by tile, on one thread
// or several, is the panorama made in one piece.
TEST_F(PanoramaBlendTest, TilesJoinWithoutAnEdgeOnAnyNumberOfThreads) {
    const QImage scene = Scene(1100, 700);
    AddPhoto(document_, "a.png", scene, {0, 0, 600, 400});
    AddPhoto(document_, "b.png", scene, {450, 0, 650, 400});
    AddPhoto(document_, "c.png", scene, {100, 300, 800, 400});
    // c turned a little, so that its warp resamples.
    const std::vector<PlacedPhoto> placed = {
        Placed("a.png", {0, 0, 600, 400}),
        Placed("b.png", {450, 0, 650, 400}),
        {"c.png", true, {100, 310, 900, 300, 900, 700, 100, 690}},
    };
    const CompositeRenderer renderer(document_, placed);
    const QSize size = renderer.Size();
    const PanoramaPreview preview(renderer.Photos(), size);
    const std::vector<ChannelGains> gains(3, kUnchanged);
    const GainTables tables(gains);
    const SeamFinder seams(preview, gains);
    const BandBlender blender(renderer.Photos(), tables, seams, preview.Scale(), size);
    std::vector<QRgb> whole(std::size_t(size.width()) * size.height());
    BandBlender::Workspace workspace;
    blender.Blend(QRect(QPoint(0, 0), size), true, whole.data(), size.width(), workspace);

    const MultiBandRenderer multiBand(renderer, preview, gains);
    std::vector<QRgb> oneThread;
    for (int threads : {1, 3}) {
        std::vector<QRgb> tiled;
        ASSERT_TRUE(multiBand.RenderRows(
            true, threads, [&](const QRgb* row) { tiled.insert(tiled.end(), row, row + size.width()); },
            [](double) { return true; }));
        ASSERT_EQ(tiled.size(), whole.size());
        int largest = 0;
        for (std::size_t at = 0; at < whole.size(); ++at)
            for (int shift : {0, 8, 16, 24})
                largest = std::max(
                    largest, std::abs(int((tiled[at] >> shift) & 0xFF) - int((whole[at] >> shift) & 0xFF)));
        EXPECT_LE(largest, 1) << threads << " threads";
        if (oneThread.empty()) oneThread = tiled;
        EXPECT_EQ(tiled, oneThread) << threads << " threads";
    }
}

}  // namespace
}  // namespace vl::host
