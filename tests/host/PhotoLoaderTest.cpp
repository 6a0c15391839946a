/*
 * Checks LoadPhoto and LoadPhotosInOrder against picture files that the tests write into a
 * temporary folder. Expected planes come from reading the same file back through QImage, from
 * hand-picked pixels, or from loading the photos one by one. Files that must be refused are
 * written as raw bytes, and their PNG headers are assembled chunk by chunk with correct checksums,
 * so that only the claimed size can be objected to. Refusals are compared by their full message,
 * and the document's layer count shows what a failed or stopped load left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/PhotoLoader.h"

namespace vl::host {
namespace {

// Wide enough that no picture here exceeds it, not even the header claiming 100000 x 100000, so a
// test of the plug-in's limit has to pass smaller limits of its own.
constexpr PhotoLimits kLimits{2000000, 2000000};

// GoogleTest makes a new fixture for each test, so each starts with an empty folder and may reuse
// file names.
class PhotoLoaderTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return folder_.filePath(name).toStdString(); }

    // A failed ASSERT returns from this helper only; the calling test runs on. The file is closed
    // when the function ends, so its bytes are on disk before a loader opens it.
    void WriteBytes(const char* name, const QByteArray& bytes) const {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The message LoadPhoto gives for the file, or "" when it loads.
    std::string FailureOf(const std::string& path, HostDocument& document,
                          const PhotoLimits& limits = kLimits) const {
        // Only PhotoError is turned into text. An exception of another type passes through and
        // fails the test.
        try {
            LoadPhoto(path, limits, document);
            return "";
        } catch (const PhotoError& error) {
            return error.what();
        }
    }

    QTemporaryDir folder_;
};

// The checksum PNG requires after each chunk, computed bit by bit from the lowest bit up. 0u -
// (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is applied
// without a branch. The cast to uint8_t matters where char is signed: 0x89 would otherwise extend
// to 0xFFFFFF89 and spoil the upper bits. For the four bytes "IEND" the result is 0xAE426082.
uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Highest byte first, as PNG stores its numbers: 3000 is 0x0BB8 and becomes 00 00 0B B8.
void AppendBigEndian(QByteArray& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers type and data together. IHDR, for
// example, states 13 bytes but has 17 summed.
void AppendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    const QByteArray chunk = QByteArray(type) + data;
    AppendBigEndian(png, uint32_t(data.size()));
    png.append(chunk);
    AppendBigEndian(png, Crc32(chunk));
}

// A PNG with a valid header claiming the given size and no pixel data.
QByteArray PngHeaderOnly(uint32_t width, uint32_t height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    // The length 5 must be given: without it the array would end at the first zero byte, after two
    // bytes, and the header would be too short.
    header.append(QByteArray("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", {});
    AppendChunk(png, "IEND", {});
    return png;
}

TEST_F(PhotoLoaderTest, PixelsBecomeBlueGreenRedAndAlphaPlanes) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    // Four different values, so that swapped channels show. The half-transparent alpha also shows
    // that colours are kept unmultiplied: blue must stay 50, not drop to about 25.
    image.setPixel(2, 1, qRgba(200, 100, 50, 128));
    ASSERT_TRUE(image.save(folder_.filePath("alpha pic.png")));

    HostDocument document;
    const int layer = LoadPhoto(PathOf("alpha pic.png"), kLimits, document);
    EXPECT_EQ(document.LayerName(layer), "alpha pic.png");
    ASSERT_EQ(document.LayerWidth(layer), 3);
    ASSERT_EQ(document.LayerHeight(layer), 2);
    ASSERT_TRUE(document.HasTransparency(layer));
    // Pixel (2, 1) in rows of 3: 1 * 3 + 2 = 5.
    const std::size_t last = 5;
    EXPECT_EQ(document.Plane(layer, Channel::kBlue).pixels[0], 30);
    EXPECT_EQ(document.Plane(layer, Channel::kRed).pixels[0], 10);
    EXPECT_EQ(document.Plane(layer, Channel::kBlue).pixels[last], 50);
    EXPECT_EQ(document.Plane(layer, Channel::kGreen).pixels[last], 100);
    EXPECT_EQ(document.Plane(layer, Channel::kRed).pixels[last], 200);
    EXPECT_EQ(document.Plane(layer, Channel::kTransparency).pixels[last], 128);
}

// Every decoder's output, whatever format it hands over, becomes the planes
// of its 0xAARRGGBB form; the reduced level the plug-in reads, made while
// decoding, is the one the document would make when asked.
TEST_F(PhotoLoaderTest, EveryFormatSplitsAsItsArgbFormAndTheReadLevelIsTheDocumentsOwn) {
    static const struct {
        const char* name;
        QImage::Format format;
    } kCases[] = {
        {"colour.jpg", QImage::Format_RGB32},     {"grey.jpg", QImage::Format_Grayscale8},
        {"colour.png", QImage::Format_RGB32},     {"alpha.png", QImage::Format_ARGB32},
        {"indexed.png", QImage::Format_Indexed8}, {"colour.tif", QImage::Format_RGB888},
    };
    // Wide enough that the plug-in reads it halved twice.
    constexpr int kWidth = 2100, kHeight = 24;
    // Level 0 is the full size; two halvings take 2100 x 24 to 525 x 6.
    constexpr int32_t kReadLevel = 2;
    for (const auto& c : kCases) {
        QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
        // qRgba keeps the low 8 bits of each value, so the colours wrap: red at x = 37 is 259 -
        // 256 = 3. Alpha stays within 128..255.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture.setPixel(x, y, qRgba(x * 7, y * 11, x + y, 128 + (x % 128)));
        picture = c.format == QImage::Format_Indexed8 ? picture.convertToFormat(c.format, Qt::ThresholdDither)
                                                      : picture.convertToFormat(c.format);
        ASSERT_TRUE(picture.save(folder_.filePath(c.name))) << c.name;
        // The reference is the saved file read back, not picture, because JPEG and the palette
        // change the colours; against the decoded file the planes can be compared exactly.
        const QImage decoded = QImage(folder_.filePath(c.name)).convertToFormat(QImage::Format_ARGB32);

        HostDocument loaded;
        const int layer = LoadPhoto(PathOf(c.name), kLimits, loaded);
        HostDocument filled;
        const int reference = filled.AddLayer(c.name, kWidth, kHeight, loaded.HasTransparency(layer));
        const int channels = kCompositeChannels + (loaded.HasTransparency(layer) ? 1 : 0);
        for (int channel = 0; channel < channels; ++channel) {
            // Blue, green and red are channels 0, 1 and 2 and sit at bits 0, 8 and 16, with alpha
            // at 24. From 0x80C86432 they give 0x32, 0x64, 0xC8 and 0x80; the cast to uint8_t
            // drops the bits above.
            const int shift = channel == int(Channel::kTransparency) ? 24 : 8 * channel;
            std::vector<uint8_t>& plane = filled.Plane(reference, Channel(channel)).pixels;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    plane[std::size_t(y) * kWidth + x] = uint8_t(decoded.pixel(x, y) >> shift);
            EXPECT_EQ(loaded.Level(layer, Channel(channel), 0).pixels, plane)
                << c.name << " channel " << channel;
            EXPECT_EQ(loaded.Level(layer, Channel(channel), kReadLevel).pixels,
                      filled.Level(reference, Channel(channel), kReadLevel).pixels)
                << c.name << " channel " << channel;
        }
    }
}

TEST_F(PhotoLoaderTest, OrientationIsApplied) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(0, 0, qRgb(255, 255, 255));
    QImageWriter writer(folder_.filePath("turned.tif"));
    // The file keeps its pixels as 4 x 2 and only records the turn, so the 2 x 4 layer below can
    // come only from the loader applying it.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();

    HostDocument document;
    const int layer = LoadPhoto(PathOf("turned.tif"), kLimits, document);
    EXPECT_FALSE(document.HasTransparency(layer));
    ASSERT_EQ(document.LayerWidth(layer), 2);
    ASSERT_EQ(document.LayerHeight(layer), 4);
    // Turned a quarter clockwise, the top-left pixel moves to the top right.
    EXPECT_EQ(document.Plane(layer, Channel::kRed).pixels[1], 255);
}

TEST_F(PhotoLoaderTest, UnusableFilesAreRefusedByName) {
    WriteBytes("fake.jpg", "this is no picture");
    WriteBytes("fake.png", "this is no picture");
    WriteBytes("fake.raw", "this is no picture");
    WriteBytes("empty.tif", "");
    QImage bmp(2, 2, QImage::Format_RGB32);
    bmp.fill(0);
    // A genuine picture, unlike the fakes above: it is refused for its format, not for damaged
    // contents.
    const bool bmpWritten = bmp.save(folder_.filePath("pic.bmp"), "BMP");
    ASSERT_TRUE(bmpWritten);
    QDir(folder_.path()).mkdir("folder.jpg");

    static const struct {
        const char* name;
        const char* reason;
    } kCases[] = {
        {"fake.jpg", "not a JPEG file"},
        {"fake.png", "not a PNG file"},
        {"fake.raw", "not a JPEG, PNG or TIFF file"},
        {"empty.tif", "not a TIFF file"},
        {"pic.bmp", "not a JPEG, PNG or TIFF file"},
        {"missing.jpg", "no such file"},
        {"folder.jpg", "it is a folder"},
    };
    // The reason names one format when the extension is a known one, and all three otherwise. A
    // new document for each case ties the layer count to that file alone.
    for (const auto& c : kCases) {
        HostDocument document;
        EXPECT_EQ(FailureOf(PathOf(c.name), document),
                  "cannot read photo '" + PathOf(c.name) + "': " + c.reason);
        EXPECT_EQ(document.LayerCount(), 0) << c.name;
    }
}

// The two files meet different limits. huge.png fits kLimits on each side but claims 10000000000
// pixels, over the 250000000 allowed. wide.png has only 30000 pixels, but its width of 3000
// exceeds the 2000 passed in. Neither holds pixel data, so the sizes in the messages can come only
// from the headers.
TEST_F(PhotoLoaderTest, OversizedHeadersAreRefusedBeforeDecoding) {
    WriteBytes("huge.png", PngHeaderOnly(100000, 100000));
    WriteBytes("wide.png", PngHeaderOnly(3000, 10));
    HostDocument document;
    EXPECT_EQ(FailureOf(PathOf("huge.png"), document),
              "cannot read photo '" + PathOf("huge.png") +
                  "': 100000 x 100000 pixels is too large (at most 250000000 pixels)");
    EXPECT_EQ(FailureOf(PathOf("wide.png"), document, PhotoLimits{2000, 2000}),
              "cannot read photo '" + PathOf("wide.png") +
                  "': 3000 x 10 pixels is larger than the plug-in accepts (2000 x 2000)");
    EXPECT_EQ(document.LayerCount(), 0);
}

// Photos of every kind the loader reads, some with alpha, some turned.
std::vector<std::string> MixedPhotos(const QTemporaryDir& folder) {
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        // Each photo has its own size, from 40 x 30 to 51 x 52, so layers in the wrong order are
        // noticed.
        QImage image(40 + i, 30 + 2 * i, i % 3 == 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 5 + i, y * 7, (x ^ y) * 3, 100 + x));
        const char* format = i % 3 == 0 ? "png" : (i % 3 == 1 ? "jpg" : "tif");
        const QString path = folder.filePath(QString("photo-%1.%2").arg(i).arg(format));
        QImageWriter writer(path);
        // Photo 4 is a JPEG of 44 x 38, which becomes 38 x 44 once turned.
        if (i == 4) writer.setTransformation(QImageIOHandler::TransformationRotate90);
        EXPECT_TRUE(writer.write(image)) << path.toStdString();
        paths.push_back(path.toStdString());
    }
    return paths;
}

TEST_F(PhotoLoaderTest, PhotosDecodedOnAllCoresAreTheLayersOfOneByOne) {
    const std::vector<std::string> paths = MixedPhotos(folder_);
    HostDocument oneByOne, together;
    for (const std::string& path : paths) LoadPhoto(path, kLimits, oneByOne);
    std::vector<int> layers;
    ASSERT_TRUE(LoadPhotosInOrder(paths, kLimits, together, layers, {}, 4));
    ASSERT_EQ(int(layers.size()), oneByOne.LayerCount());
    for (int layer = 0; layer < oneByOne.LayerCount(); ++layer) {
        EXPECT_EQ(layers[std::size_t(layer)], layer);
        EXPECT_EQ(together.LayerName(layer), oneByOne.LayerName(layer));
        EXPECT_EQ(together.LayerWidth(layer), oneByOne.LayerWidth(layer)) << layer;
        EXPECT_EQ(together.LayerHeight(layer), oneByOne.LayerHeight(layer)) << layer;
        // Must hold before the planes are compared, since the channel count is taken from oneByOne
        // and used for both documents.
        ASSERT_EQ(together.HasTransparency(layer), oneByOne.HasTransparency(layer)) << layer;
        const int channels = kCompositeChannels + (oneByOne.HasTransparency(layer) ? 1 : 0);
        for (int channel = 0; channel < channels; ++channel)
            EXPECT_EQ(together.Plane(layer, Channel(channel)).pixels,
                      oneByOne.Plane(layer, Channel(channel)).pixels)
                << "layer " << layer << " channel " << channel;
    }
}

TEST_F(PhotoLoaderTest, PhotosDecodedTogetherNameTheFirstThatFailsAndStopWhenAsked) {
    std::vector<std::string> paths = MixedPhotos(folder_);
    WriteBytes("broken.png", "not a picture");
    // Two photos fail, the later one set first. With several threads either may fail first in
    // time, yet the error must name photo 3, the earlier in the list.
    paths[7] = PathOf("broken.png");
    paths[3] = PathOf("missing.jpg");
    for (int threads : {1, 4}) {
        HostDocument document;
        try {
            std::vector<int> layers;
            LoadPhotosInOrder(paths, kLimits, document, layers, {}, threads);
            ADD_FAILURE() << "no failure with " << threads << " threads";
        } catch (const PhotoError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot read photo '" + paths[3] + "': no such file")
                << threads;
        }
        // As one by one: the photos before the failing one are layers.
        EXPECT_EQ(document.LayerCount(), 3) << threads;
    }
    // Stopped before the fifth photo: four layers, reported in order.
    HostDocument stopped;
    std::vector<int> layers, reported;
    // The callback gets a photo's index before that photo becomes a layer. Returning false for 4
    // therefore leaves layers 0 to 3, though five indices were reported. MixedPhotos writes the
    // same names again and returns a fresh list, without the two bad paths.
    EXPECT_FALSE(LoadPhotosInOrder(MixedPhotos(folder_), kLimits, stopped, layers, [&](int index) {
        reported.push_back(index);
        return index < 4;
    }));
    EXPECT_EQ(stopped.LayerCount(), 4);
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace vl::host
