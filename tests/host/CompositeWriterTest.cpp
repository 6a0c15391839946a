// The full-size panorama: photos warped to their corners, soft seams,
// transparent or white background, OpenRaster layers, and no file at all
// when writing fails.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>

#include "app/CompositeWriter.h"
#include "services/HostDocument.h"

namespace vl::host {
namespace {

// A layer of one colour (blue, green, red planes).
void AddFlatLayer(HostDocument& document, const std::string& name, int32_t width, int32_t height,
                  uint8_t blue, uint8_t green, uint8_t red) {
    const int layer = document.AddLayer(name, width, height, false);
    const uint8_t values[] = {blue, green, red};
    // The order of the values has to match the channel numbers 0, 1 and 2. Every pixel of a plane
    // gets the same value, so a test can tell which photo a result pixel came from whatever the
    // scaling.
    for (int c = 0; c < kCompositeChannels; ++c) {
        ChannelPlane& plane = document.Plane(layer, Channel(c));
        std::fill(plane.pixels.begin(), plane.pixels.end(), values[c]);
    }
}

// An upright rectangle as four corners, starting at the top left and going round by the top right.
// The flag marks the photo as used.
PlacedPhoto Placed(const std::string& name, double left, double top, double right, double bottom) {
    return {name, true, {left, top, right, top, right, bottom, left, bottom}};
}

// Each test gets a new fixture, and with it an empty folder and an empty document. That is why
// tests may count the files in the folder and reuse layer names. The folder is deleted along with
// the fixture.
class CompositeWriterTest : public testing::Test {
protected:
    std::string PathOf(const char* name) const { return QDir(folder_.path()).filePath(name).toStdString(); }
    QTemporaryDir folder_;
    HostDocument document_;
};

TEST_F(CompositeWriterTest, ScalesAPhotoToItsCornersOnATransparentBackground) {
    AddFlatLayer(document_, "red.png", 20, 10, 0, 0, 255);
    AddFlatLayer(document_, "unused.png", 20, 10, 255, 0, 0);
    // A quad that is not a rectangle: the right edge is shorter.
    PlacedPhoto photo{"red.png", true, {0, 0, 40, 5, 40, 15, 0, 20}};
    PlacedPhoto unused = Placed("unused.png", 0, 0, 400, 400);
    // If this photo were still taken into account, its 400 × 400 corners would enlarge the
    // picture, so the size check below also proves that it is skipped.
    unused.used = false;
    WriteComposite(document_, {photo, unused}, PathOf("out.png"));

    const QImage image(QString::fromStdString(PathOf("out.png")));
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.pixel(2, 10), qRgba(255, 0, 0, 255));
    // The top edge falls from y = 0 to y = 5 over 40 pixels. At x = 38 it runs at 4.75, so row 1
    // is well above it.
    EXPECT_EQ(qAlpha(image.pixel(38, 1)), 0);  // outside the quad's slanted top edge
}

TEST_F(CompositeWriterTest, EveryPictureFormatDecodesWithItsBackground) {
    AddFlatLayer(document_, "green.png", 30, 20, 0, 200, 0);
    // A slanted top edge leaves the top-right corner uncovered.
    const PlacedPhoto photo{"green.png", true, {0, 0, 30, 6, 30, 20, 0, 20}};
    static const struct {
        const char* file;
        QRgb uncovered;
    } kCases[] = {
        {"out.png", qRgba(0, 0, 0, 0)}, {"out.tif", qRgba(0, 0, 0, 0)}, {"out.jpeg", qRgb(255, 255, 255)}};
    // PNG and TIFF keep the uncovered corner transparent. JPEG has no alpha channel, so the corner
    // must come out white there, and colours may be off by up to 3 because the format is lossy.
    for (const auto& c : kCases) {
        WriteComposite(document_, {photo}, PathOf(c.file));
        const QImage image(QString::fromStdString(PathOf(c.file)));
        ASSERT_EQ(image.size(), QSize(30, 20)) << c.file;
        const QRgb inside = image.pixel(10, 15), corner = image.pixel(29, 0);
        EXPECT_NEAR(qGreen(inside), 200, 3) << c.file;
        EXPECT_NEAR(qRed(inside), 0, 3) << c.file;
        EXPECT_EQ(qAlpha(corner), qAlpha(c.uncovered)) << c.file;
        // The colour of a fully transparent pixel has no visible effect, so it is only compared
        // where the background is opaque.
        if (qAlpha(c.uncovered) != 0) {
            EXPECT_NEAR(qRed(corner), qRed(c.uncovered), 3) << c.file;
        }
    }
    // Written through temporary files renamed into place: nothing else is left.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(CompositeWriterTest, OverlapBlendsTowardEachPhotosInterior) {
    AddFlatLayer(document_, "black.png", 100, 50, 0, 0, 0);
    AddFlatLayer(document_, "white.png", 100, 50, 255, 255, 255);
    // The photos overlap from x = 50 to x = 100. The black one counts for less towards its right
    // edge, the white one for more as its left edge falls behind.
    WriteComposite(document_, {Placed("black.png", 0, 0, 100, 50), Placed("white.png", 50, 0, 150, 50)},
                   PathOf("out.jpg"));
    const QImage image(QString::fromStdString(PathOf("out.jpg")));
    ASSERT_EQ(image.size(), QSize(150, 50));
    // Grey rises steadily across the overlap instead of jumping at a seam.
    const int atLeft = qGray(image.pixel(55, 25)), atMiddle = qGray(image.pixel(75, 25)),
              atRight = qGray(image.pixel(95, 25));
    EXPECT_LT(atLeft, atMiddle);
    EXPECT_LT(atMiddle, atRight);
    // At x = 75 both edges are 25 pixels away, so the photos weigh about the same: (0 + 255) / 2
    // is about 128.
    EXPECT_NEAR(atMiddle, 128, 8);
}

TEST_F(CompositeWriterTest, ProgressRisesToTheEndAndACancelledWriteLeavesTheOldFile) {
    // Four photos of 2 x 2 tiles each: the write reports after every tile.
    for (int k = 0; k < 4; ++k)
        AddFlatLayer(document_, std::to_string(k) + ".png", 400, 400, uint8_t(60 * k), 100,
                     uint8_t(200 - 40 * k));
    // Photos of 400 pixels stand 300 apart, so neighbours share a strip 100 pixels wide and there
    // is something to blend in every direction.
    std::vector<PlacedPhoto> placed;
    for (int k = 0; k < 4; ++k)
        placed.push_back(Placed(std::to_string(k) + ".png", 300 * (k % 2), 300 * (k / 2), 300 * (k % 2) + 400,
                                300 * (k / 2) + 400));
    static const struct {
        const char* file;
        BlendMode blend;
    } kCases[] = {{"out.png", BlendMode::kMultiBand},
                  {"out.jpg", BlendMode::kFeather},
                  {"out.ora", BlendMode::kMultiBand}};
    for (const auto& c : kCases) {
        const std::string path = PathOf(c.file);
        std::vector<double> reported;
        CompositeOptions options;
        options.blend = c.blend;
        // The callback below appends to a plain vector without a lock.
        options.threads = 1;
        // The return value decides whether the write goes on: true continues, false cancels.
        options.progress = [&](double fraction) {
            reported.push_back(fraction);
            return true;
        };
        WriteComposite(document_, placed, path, options);
        // More reports than photos show that progress moves within a photo too, not just from one
        // to the next.
        ASSERT_GT(reported.size(), 4u) << c.file;
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << c.file;
        EXPECT_EQ(reported.front(), 0.0) << c.file;
        EXPECT_EQ(reported.back(), 1.0) << c.file;

        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray old = file.readAll();
        // The file is closed before the next write, so that no open handle stands in the way of
        // replacing it. Opening it again by path reads whatever file bears the name by then.
        file.close();
        // Refuses to go on from the halfway point. The write is thus broken off after real work
        // has been done, when temporary data may already exist.
        options.progress = [](double fraction) { return fraction < 0.5; };
        EXPECT_THROW(WriteComposite(document_, placed, path, options), CompositeCancelled) << c.file;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        EXPECT_EQ(file.readAll(), old) << c.file;
        file.close();
        // Cancelled before any file was there: none is left.
        const std::string fresh = PathOf("fresh.png");
        EXPECT_THROW(WriteComposite(document_, placed, fresh, options), CompositeCancelled) << c.file;
        EXPECT_FALSE(std::filesystem::exists(fresh)) << c.file;
    }
    // Just the three finished outputs remain: neither the cancelled overwrites nor the cancelled
    // new files left a temporary file behind.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files).size(), std::size(kCases));
}

TEST_F(CompositeWriterTest, FailuresNameTheFileAndLeaveNoFile) {
    AddFlatLayer(document_, "a.png", 8, 8, 1, 2, 3);
    const std::string unwritable = PathOf("missing-folder/out.png");
    // The rows fail at different stages: opening the output, looking up a photo by name, having
    // nothing to draw, and choosing a format by the file extension.
    static const struct {
        const char* name;
        std::vector<PlacedPhoto> placed;
        std::string path;
    } kCases[] = {
        {"folder that does not exist", {Placed("a.png", 0, 0, 8, 8)}, unwritable},
        {"layered file in a folder that does not exist",
         {Placed("a.png", 0, 0, 8, 8)},
         PathOf("missing/out.ora")},
        {"unknown photo", {Placed("b.png", 0, 0, 8, 8)}, PathOf("b.png")},
        {"nothing used", {}, PathOf("c.png")},
        {"unknown format", {Placed("a.png", 0, 0, 8, 8)}, PathOf("d.bmpx")},
    };
    for (const auto& c : kCases) {
        // The inner handler checks that the message contains the full path and then throws the
        // exception again. Without that, the surrounding macro would see no exception and report a
        // failure.
        EXPECT_THROW(
            try { WriteComposite(document_, c.placed, c.path); } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << c.name;
                throw;
            },
            std::runtime_error)
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
    }
    // An empty folder also rules out leftovers under other names, which the check of each path
    // cannot see.
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vl::host

namespace vl::host {
namespace {

// The bytes of an archive entry, and whether it is stored uncompressed.
struct Entry {
    QByteArray bytes;
    bool stored = false;
    // Stays -1 when the archive has no entry of that name, so a missing entry cannot pass for the
    // first one, which has index 0.
    zip_int64_t index = -1;
};

Entry ReadEntry(zip_t* archive, const char* name) {
    Entry entry;
    zip_stat_t stat;
    // A missing entry gives the default value with empty bytes. The tests then fail on the content
    // and never read through a null file.
    if (zip_stat(archive, name, 0, &stat) != 0) return entry;
    entry.index = zip_int64_t(stat.index);
    entry.stored = stat.comp_method == ZIP_CM_STORE;
    zip_file_t* file = zip_fopen(archive, name, 0);
    // The buffer takes the uncompressed size before reading, since zip_fread writes straight into
    // it and does not enlarge it.
    entry.bytes.resize(qsizetype(stat.size));
    zip_fread(file, entry.bytes.data(), stat.size);
    zip_fclose(file);
    return entry;
}

TEST_F(CompositeWriterTest, OpenRasterHoldsEachPhotoAsAPositionedLayer) {
    AddFlatLayer(document_, "left.png", 30, 20, 0, 0, 255);
    AddFlatLayer(document_, "right & co.png", 30, 20, 255, 0, 0);
    const std::string path = PathOf("out.ora");
    WriteComposite(document_, {Placed("left.png", 0, 0, 30, 20), Placed("right & co.png", 20, 5, 50, 25)},
                   path);

    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    const Entry mimetype = ReadEntry(archive, "mimetype");
    // OpenRaster requires this entry to come first and uncompressed, so that programs can
    // recognise the format from the leading bytes of the file.
    EXPECT_EQ(mimetype.index, 0);
    EXPECT_TRUE(mimetype.stored);
    EXPECT_EQ(mimetype.bytes, "image/openraster");
    const QString stack = QString::fromUtf8(ReadEntry(archive, "stack.xml").bytes);
    EXPECT_TRUE(stack.contains("w=\"50\" h=\"25\"")) << stack.toStdString();
    // The ampersand of the photo's name has to be escaped to keep the XML valid. The picture
    // inside the archive is named by layer number, so odd characters never reach its path.
    EXPECT_TRUE(stack.contains("name=\"right &amp; co.png\" src=\"data/layer1.png\" x=\"20\" y=\"5\""))
        << stack.toStdString();
    EXPECT_LT(stack.indexOf("layer1.png"), stack.indexOf("layer0.png"));  // the topmost layer first
    const QImage layer = QImage::fromData(ReadEntry(archive, "data/layer1.png").bytes);
    // The layer has the size of its own photo, not of the canvas of 50 × 25. Its place is given by
    // x and y in the stack alone.
    EXPECT_EQ(layer.size(), QSize(30, 20));
    EXPECT_EQ(layer.pixel(15, 10), qRgba(0, 0, 255, 255));
    EXPECT_EQ(QImage::fromData(ReadEntry(archive, "mergedimage.png").bytes).size(), QSize(50, 25));
    EXPECT_FALSE(QImage::fromData(ReadEntry(archive, "Thumbnails/thumbnail.png").bytes).isNull());
    zip_close(archive);
}

}  // namespace
}  // namespace vl::host
