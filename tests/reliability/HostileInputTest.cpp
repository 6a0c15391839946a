// Broken and hostile input through the vistaloom program: damaged photos,
// headers that promise more than they hold, compositions and piece lists
// far beyond their usual size. Each is refused or survived with a message
// naming the problem and the status that says so, and the program writes
// nothing it was not asked to write.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/HostScript.h"
#include "app/ResultText.h"
#include "support/ProgramRun.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0, kExitUsage = 2, kExitFailure = 3;
constexpr int kHillPhotos = 3;
constexpr int kManyPieces = 10000;
constexpr int kLongName = 10000;
constexpr int kLongLine = 1 << 20;

QByteArray Encoded(const char* format) {
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(4 * x, 5 * y, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

uint32_t BigEndian32(const QByteArray& bytes, int at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

void PutBigEndian(QByteArray& bytes, int at, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xFF);
}

uint32_t Crc32(const char* data, int size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A PNG whose header claims width x height, its checksum right.
QByteArray PngClaiming(uint32_t width, uint32_t height) {
    QByteArray png = Encoded("PNG");
    constexpr int kIhdrType = 12, kIhdrData = 16, kIhdrSize = 13;
    PutBigEndian(png, kIhdrData, width, 4);
    PutBigEndian(png, kIhdrData + 4, height, 4);
    PutBigEndian(png, kIhdrData + kIhdrSize, Crc32(png.constData() + kIhdrType, 4 + kIhdrSize), 4);
    return png;
}

// A JPEG whose frame header claims width x height.
QByteArray JpegClaiming(uint16_t width, uint16_t height) {
    QByteArray jpeg = Encoded("JPEG");
    // Walk the marker segments from the start-of-image to the frame header.
    for (int at = 2; at + 9 < jpeg.size();) {
        const uint8_t marker = uint8_t(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            PutBigEndian(jpeg, at + 5, height, 2);
            PutBigEndian(jpeg, at + 7, width, 2);
            return jpeg;
        }
        at += 2 + int(BigEndian32(jpeg, at + 2) >> 16);
    }
    ADD_FAILURE() << "no frame header in the encoded JPEG";
    return jpeg;
}

QByteArray Damaged(QByteArray bytes) {
    for (int i = bytes.size() / 3; i < 2 * bytes.size() / 3; i += 3) bytes[i] = char(i * 37);
    return bytes;
}

QByteArray Truncated(const QByteArray& bytes) {
    return bytes.left(bytes.size() / 2);
}

// A 2 x 2 TIFF of 32-bit float grey samples, which no 8-bit reader takes.
QByteArray FloatGreyTiff() {
    constexpr uint16_t kShort = 3, kLong = 4;
    struct Tag {
        uint16_t id, type;
        uint32_t value;
    };
    constexpr int kSide = 2, kSampleBytes = 4, kHeaderBytes = 8;
    constexpr uint32_t kPixelBytes = kSide * kSide * kSampleBytes;
    const Tag tags[] = {
        {256, kShort, kSide},        // width
        {257, kShort, kSide},        // length
        {258, kShort, 32},           // bits per sample
        {259, kShort, 1},            // no compression
        {262, kShort, 1},            // black is zero
        {273, kLong, kHeaderBytes},  // the strip follows the header
        {277, kShort, 1},            // samples per pixel
        {278, kShort, kSide},        // rows per strip
        {279, kLong, kPixelBytes},   // strip bytes
        {339, kShort, 3},            // floating point samples
    };
    QByteArray tiff("II*\0", 4);
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i, value >>= 8) tiff.append(char(value & 0xFF));
    };
    put(kHeaderBytes + kPixelBytes, 4);  // the directory follows the pixels
    tiff.append(QByteArray(kPixelBytes, '\0'));
    put(uint32_t(std::size(tags)), 2);
    for (const Tag& tag : tags) {
        put(tag.id, 2);
        put(tag.type, 2);
        put(1, 4);
        put(tag.value, 4);
    }
    put(0, 4);  // no further directory
    return tiff;
}

// Lines on standard error that are none of the program's own: its messages,
// the usage hint, alerts, and Qt's note about its runtime folder. libpng
// prints its errors itself under Qt's PNG reader, which gives no way to
// route them: those lines are let through.
std::vector<std::string> StrayLines(const std::string& err) {
    static const char* const kOwn[] = {
        "vistaloom: ", "Try 'vistaloom", "alert: ", "status: ", "QStandardPaths: ", "libpng error: "};
    std::vector<std::string> stray;
    std::size_t start = 0;
    while (start < err.size()) {
        const std::size_t end = std::min(err.find('\n', start), err.size());
        const std::string line = err.substr(start, end - start);
        if (std::none_of(std::begin(kOwn), std::end(kOwn),
                         [&](const char* own) { return line.rfind(own, 0) == 0; }))
            stray.push_back(line);
        start = end + 1;
    }
    return stray;
}

std::string HillPhoto(int number) {
    return (fs::path(VISTALOOM_PHOTOS_DIR) / "hill" / (std::to_string(number) + ".JPG")).string();
}

// A composition of pieces naming the given photos, each a 400 x 300 rectangle.
QByteArray Composition(const std::vector<std::string>& paths, const std::string& extraLine = {}) {
    std::string text = "VISPIECES " + std::to_string(paths.size()) + "\nVISSCALE 1.000000\n" + extraLine +
                       "IMAGEREDUCTION 1.000000\n";
    int x = 0;
    for (const std::string& path : paths) {
        const std::string left = std::to_string(x), right = std::to_string(x + 400);
        text += "PIECE\n PATH <" + path + ">\n LOCATION " + left + " 0\n CORNER " + left + " 0\n CORNER " +
                right + " 0\n CORNER " + right + " 300\n CORNER " + left + " 300\nENDPIECE\n";
        x += 300;
    }
    return QByteArray::fromStdString(text);
}

std::vector<std::string> AbsentPhotos(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back("/nowhere/gone-" + std::to_string(i) + ".JPG");
    return paths;
}

// The piece list of the three hill photos, the first named by firstPath and
// given the extra field.
QByteArray HillPieceList(const std::string& firstPath, const std::string& extraField = {}) {
    std::string text;
    for (int number = 1; number <= kHillPhotos; ++number) {
        const std::string path = number == 1 ? firstPath : HillPhoto(number);
        if (number > 1) text += "\n";
        text += "fWidth=400\tfHeight=300\tfDepth=8\tfLayerID=" + std::to_string(number) +
                "\tfConnectedTo=-1\tfFullName=" + PercentEncode(path) + "\t" +
                (number == 1 ? extraField : "");
    }
    return QByteArray::fromStdString(text);
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
    return names;
}

struct HostileCase {
    const char* name;
    const char* inputName;  // the file made in the input folder
    std::function<QByteArray()> make;
    // Arguments; "@" stands for the made file, "@1".."@3" for the hill photos.
    QStringList arguments;
    int status;
    const char* message;  // on standard error
};

QStringList Expanded(const QStringList& arguments, const QString& made) {
    QStringList expanded;
    for (const QString& argument : arguments) {
        if (argument == "@")
            expanded << made;
        else if (argument.startsWith('@'))
            expanded << QString::fromStdString(HillPhoto(argument.mid(1).toInt()));
        else
            expanded << argument;
    }
    return expanded;
}

TEST(HostileInput, IsRefusedOrSurvivedWithAMessageAndNothingWritten) {
    if (!fs::exists(HillPhoto(1))) GTEST_SKIP() << "no hill photos in " << VISTALOOM_PHOTOS_DIR;
    const std::vector<std::string> hill = {HillPhoto(1), HillPhoto(2), HillPhoto(3)};

    const HostileCase kCases[] = {
        {"truncated PNG",
         "cut.png",
         [] { return Truncated(Encoded("PNG")); },
         {"--auto", "@"},
         kExitUsage,
         "cannot read photo"},
        {"corrupt PNG",
         "bad.png",
         [] { return Damaged(Encoded("PNG")); },
         {"--auto", "@"},
         kExitUsage,
         "cannot read photo"},
        {"corrupt JPEG",
         "bad.jpg",
         [] { return Damaged(Encoded("JPEG")); },
         {"--auto", "@"},
         kExitUsage,
         "cannot read photo"},
        {"JPEG cut inside its header",
         "head.jpg",
         [] { return Encoded("JPEG").left(100); },
         {"--auto", "@"},
         kExitUsage,
         "cannot read photo"},
        {"empty file",
         "empty.jpg",
         [] { return QByteArray(); },
         {"--auto", "@"},
         kExitUsage,
         "not a JPEG file"},
        {"PNG claiming 100000 x 100000",
         "huge.png",
         [] { return PngClaiming(100000, 100000); },
         {"--auto", "@"},
         kExitUsage,
         "100000 x 100000 pixels is too large"},
        {"JPEG claiming 60000 x 60000",
         "huge.jpg",
         [] { return JpegClaiming(60000, 60000); },
         {"--auto", "@"},
         kExitUsage,
         "60000 x 60000 pixels is too large"},
        // Within the pixel limit, but the few bytes there are hold no picture.
        {"PNG claiming 15000 x 15000",
         "big.png",
         [] { return PngClaiming(15000, 15000); },
         {"--auto", "@"},
         kExitUsage,
         "cannot read photo"},
        {"float grey TIFF", "float.tif", FloatGreyTiff, {"--auto", "@"}, kExitUsage, "cannot read photo"},
        {"PNG of 0 x 0",
         "zero.png",
         [] { return PngClaiming(0, 0); },
         {"--auto", "@"},
         kExitUsage,
         "header gives no size"},
        {"JPEG of 400 x 0",
         "zero.jpg",
         [] { return JpegClaiming(400, 0); },
         {"--auto", "@"},
         kExitUsage,
         "header gives no size"},
        {"composition naming photos not present",
         "gone.vlm",
         [] { return Composition(AbsentPhotos(kHillPhotos)); },
         {"--auto", "--composition", "@", "@1", "@2", "@3"},
         kExitFailure,
         "vistaloom: cannot load composition '"},
        {"composition of 10000 pieces",
         "many.vlm",
         [] { return Composition(AbsentPhotos(kManyPieces)); },
         {"--auto", "--composition", "@", "@1", "@2", "@3"},
         kExitFailure,
         "vistaloom: cannot load composition '"},
        {"composition with a path of a megabyte",
         "long.vlm",
         [&] {
             return Composition({std::string(kLongLine, 'p') + ".JPG", hill[1], hill[2]});
         },
         {"--auto", "--composition", "@", "@1", "@2", "@3"},
         kExitFailure,
         "vistaloom: cannot load composition '"},
        {"composition with a line of a megabyte",
         "wide.vlm",
         [&] { return Composition(hill, "VISSCALE" + std::string(kLongLine, ' ') + "1\n"); },
         {"--auto", "--composition", "@", "@1", "@2", "@3"},
         kExitFailure,
         "vistaloom: cannot load composition '"},
        // Full names hold at most 300 UTF-16 units: the plug-in refuses the list.
        {"piece list with a name of 10000 bytes",
         "names.txt",
         [] { return HillPieceList("/" + std::string(kLongName, 'n') + "/1.JPG"); },
         {"--auto", "--piece-list", "@", "@1", "@2", "@3"},
         kExitFailure,
         "it refused its parameters"},
        // Keys the plug-in does not know are skipped, however long.
        {"piece list with a field of a megabyte",
         "fields.txt",
         [] { return HillPieceList(HillPhoto(1), "fNote=" + std::string(kLongLine, 'f') + "\t"); },
         {"--auto", "--piece-list", "@", "@1", "@2", "@3"},
         kExitOk,
         ""},
    };

    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir input, work;
        const QString made = QDir(input.path()).filePath(c.inputName);
        ASSERT_TRUE(test::WriteFile(made, c.make()));
        const std::set<std::string> inputs = Listing(input.path().toStdString());

        const test::ProgramOutcome run =
            test::RunVistaloom(Expanded(c.arguments, made), {work.path(), {}, {}});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(StrayLines(run.err), std::vector<std::string>{}) << "only the program's own messages";
        if (c.status == kExitOk) {
            EXPECT_EQ(ParseResultText(run.out).size(), std::size_t(kHillPhotos)) << run.out;
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        EXPECT_EQ(Listing(input.path().toStdString()), inputs);
        EXPECT_TRUE(Listing(work.path().toStdString()).empty());
    }
}

}  // namespace
}  // namespace vl::host
