// The layout dialog in the real program, on the real dialog manager
// (offscreen): user-event scripts drive it on the hill photos and the
// screenshots, result text and saved composition show what it did.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "support/PhotoSets.h"
#include "support/ProgramRun.h"

namespace vl {
namespace {

using test::ProgramOutcome;

// A photo's pixel, as opposed to the grey and white of the window: the hill
// photos' sky is clearly blue.
bool IsSky(QRgb pixel) {
    return qBlue(pixel) > qRed(pixel) + 40;
}

// The runs of sky at least a thumbnail's width long along a row.
int CountSkyRuns(const QImage& shot, int y) {
    constexpr int kShortestThumbnail = 30;  // wider than any blue button
    int runs = 0;
    int length = 0;
    for (int x = 0; x <= shot.width(); ++x) {
        if (x < shot.width() && IsSky(shot.pixel(x, y))) {
            ++length;
            continue;
        }
        if (length >= kShortestThumbnail) ++runs;
        length = 0;
    }
    return runs;
}

// The runs of sky in the first rows (from the top) where there are some:
// one run per thumbnail of the strip, which lies above the work area. A
// blue line (a button's outline) has no sky below it.
int CountThumbnailsInTheStrip(const QImage& shot) {
    constexpr int kBelowTheTop = 2;
    for (int y = 0; y + kBelowTheTop < shot.height() / 4; ++y) {
        const int runs = CountSkyRuns(shot, y + kBelowTheTop);
        if (CountSkyRuns(shot, y) > 0 && runs > 0) return runs;
    }
    return 0;
}

class LayoutWindowTest : public testing::Test {
protected:
    void SetUp() override {
        photos_ = test::PhotoSetArguments("hill");
        if (photos_.isEmpty()) GTEST_SKIP() << "the hill photos are missing in " << VISTALOOM_PHOTOS_DIR;
    }
    QString PathOf(const char* name) const {
        return QDir(folder_.path()).filePath(QString::fromLatin1(name));
    }
    // Runs the program on the hill photos with a script of these lines.
    ProgramOutcome RunScript(const std::string& script) {
        const QString path = PathOf("script.txt");
        EXPECT_TRUE(test::WriteFile(path, script.c_str()));
        return test::RunVistaloom(QStringList{"--script", path} + photos_, test::Offscreen());
    }
    std::string Shot(const char* name) const { return PathOf(name).toStdString(); }

    QTemporaryDir folder_;
    QStringList photos_;
};

// A double click on the strip's first thumbnail (4, 3 from its top-left)
// places that photo (the first one in the middle of the work area); the row
// closes up behind it.
const std::string kPlaceFirstThumbnail =
    "press 1016 10 10\nrelease 1016 10 10\npress 1016 10 10 dbl\nrelease 1016 10 10 dbl\n";
// The strip's first thumbnail dragged into the work area and dropped there,
// which places it without matching.
const std::string kDragFirstThumbnailIntoTheWorkArea =
    "press 1016 10 10\nmove 1016 12 20\nmove 1042 40 40\nmove 1042 60 60\nrelease 1042 60 60\n";

TEST_F(LayoutWindowTest, OpensWithEveryPhotoAsAThumbnailInTheStrip) {
    const ProgramOutcome run = RunScript("wait 20\nscreenshot " + Shot("open.png") + "\n");
    EXPECT_EQ(run.status, 1) << "a script that ends leaves the dialog cancelled: " << run.err;
    const QImage shot(QString::fromStdString(Shot("open.png")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(CountThumbnailsInTheStrip(shot), photos_.size());
}

// The red of the selection outline and of the navigator's view frame.
int CountOutlineRed(const QImage& shot) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) count += shot.pixel(x, y) == qRgb(255, 0, 0);
    return count;
}

// Its screenshot stays in the build tree for a reviewer to look at.
TEST_F(LayoutWindowTest, TwoPlacedPhotosAreSavedAndReturnedOnOk) {
    const std::string composition = PathOf("two.vlm").toStdString();
    const std::string shot = VISTALOOM_WINDOW_SHOT;
    const ProgramOutcome run =
        RunScript("ok\n" + kPlaceFirstThumbnail + "ok\n" + kDragFirstThumbnailIntoTheWorkArea +
                  "screenshot " + shot + "\nsavefile " + composition + "\nclick 1001\nok\n");
    ASSERT_EQ(run.status, 0) << "OK is enabled from two placed photos on: " << run.err;
    EXPECT_NE(run.out.find("fName=1.JPG\tfUsed=true"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("fName=2.JPG\tfUsed=true"), std::string::npos) << "dropped: " << run.out;
    EXPECT_NE(run.out.find("fName=3.JPG\tfUsed=false"), std::string::npos) << run.out;

    QFile saved(QString::fromStdString(composition));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "Save Composition wrote the chosen file";
    EXPECT_TRUE(saved.readAll().startsWith("VISPIECES 2"));
    const QImage window(QString::fromStdString(shot));
    EXPECT_EQ(CountThumbnailsInTheStrip(window), 1);
    // The dropped photo stays selected: its outline and the view frame.
    EXPECT_GT(CountOutlineRed(window), 400);
}

TEST_F(LayoutWindowTest, AltTurnsCancelIntoResetWhichEmptiesTheWorkArea) {
    const ProgramOutcome run =
        RunScript(kPlaceFirstThumbnail + "screenshot " + Shot("placed.png") +
                  "\npress 1042 5 5 alt\nrelease 1042 5 5 alt\npress 2 5 5 alt\nrelease 2 5 5 alt\nwait 10\n"
                  "screenshot " +
                  Shot("reset.png") + "\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(CountThumbnailsInTheStrip(QImage(QString::fromStdString(Shot("placed.png")))),
              photos_.size() - 1);
    const QImage shot(QString::fromStdString(Shot("reset.png")));
    ASSERT_FALSE(shot.isNull()) << "the dialog stayed open after Reset";
    EXPECT_EQ(CountThumbnailsInTheStrip(shot), photos_.size()) << "every photo back in the strip";
}

TEST_F(LayoutWindowTest, CancelClosesOnceAltIsLetGoWhereverThePointerIs) {
    static const struct {
        const char* name;
        const char* afterAlt;  // the events between the Alt click and Cancel
    } kCases[] = {
        {"pointer still", ""},
        {"pointer moved", "hover 1042 600 300\n"},
    };
    for (const auto& c : kCases) {
        const std::string after = Shot("after-cancel.png");
        QFile::remove(QString::fromStdString(after));
        const ProgramOutcome run =
            RunScript(kPlaceFirstThumbnail + "press 1042 500 300 alt\nrelease 1042 500 300 alt\n" +
                      c.afterAlt + "cancel\nscreenshot " + after + "\n");
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(after)))
            << c.name << ": Cancel reset instead of closing";
    }
}

}  // namespace
}  // namespace vl
