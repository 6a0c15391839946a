#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "app/PhotoLoader.h"

namespace vl::host {
namespace {

constexpr PhotoLimits kLimits{2000000, 2000000};

class PhotoLoaderTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return folder_.filePath(name).toStdString(); }

    void WriteBytes(const char* name, const QByteArray& bytes) const {
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The message LoadPhoto gives for the file, or "" when it loads.
    std::string FailureOf(const std::string& path, HostDocument& document,
                          const PhotoLimits& limits = kLimits) const {
        try {
            LoadPhoto(path, limits, document);
            return "";
        } catch (const PhotoError& error) {
            return error.what();
        }
    }

    QTemporaryDir folder_;
};

uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void AppendBigEndian(QByteArray& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
}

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
    header.append(QByteArray("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", {});
    AppendChunk(png, "IEND", {});
    return png;
}

TEST_F(PhotoLoaderTest, PixelsBecomeBlueGreenRedAndAlphaPlanes) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    image.setPixel(2, 1, qRgba(200, 100, 50, 128));
    ASSERT_TRUE(image.save(folder_.filePath("alpha pic.png")));

    HostDocument document;
    const int layer = LoadPhoto(PathOf("alpha pic.png"), kLimits, document);
    EXPECT_EQ(document.LayerName(layer), "alpha pic.png");
    ASSERT_EQ(document.LayerWidth(layer), 3);
    ASSERT_EQ(document.LayerHeight(layer), 2);
    ASSERT_TRUE(document.HasTransparency(layer));
    const std::size_t last = 5;
    EXPECT_EQ(document.Plane(layer, Channel::kBlue).pixels[0], 30);
    EXPECT_EQ(document.Plane(layer, Channel::kRed).pixels[0], 10);
    EXPECT_EQ(document.Plane(layer, Channel::kBlue).pixels[last], 50);
    EXPECT_EQ(document.Plane(layer, Channel::kGreen).pixels[last], 100);
    EXPECT_EQ(document.Plane(layer, Channel::kRed).pixels[last], 200);
    EXPECT_EQ(document.Plane(layer, Channel::kTransparency).pixels[last], 128);
}

TEST_F(PhotoLoaderTest, OrientationIsApplied) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(0, 0, qRgb(255, 255, 255));
    QImageWriter writer(folder_.filePath("turned.tif"));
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
    for (const auto& c : kCases) {
        HostDocument document;
        EXPECT_EQ(FailureOf(PathOf(c.name), document),
                  "cannot read photo '" + PathOf(c.name) + "': " + c.reason);
        EXPECT_EQ(document.LayerCount(), 0) << c.name;
    }
}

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

}  // namespace
}  // namespace vl::host
