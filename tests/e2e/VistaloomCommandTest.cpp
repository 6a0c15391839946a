// The vistaloom command end to end: unattended placement on the real photo
// sets, the panorama file, compositions saved and reopened, scripts, and
// usage errors and failures with their status and message.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPolygonF>
#include <QStringList>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ResultText.h"
#include "support/PhotoSets.h"
#include "support/ProgramRun.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;

using test::PhotoSetArguments;
using test::ProgramOptions;
using test::ProgramOutcome;
using test::RunProgram;
using test::RunVistaloom;
using test::WriteFile;

// GoogleTest builds a new fixture for each test, so each one gets an empty folder of its own, and
// QTemporaryDir deletes it with its contents afterwards. Tests can therefore reuse file names such
// as ok.txt without seeing one another's files.
class VistaloomCommandTest : public testing::Test {
protected:
    // Only joins the name to the temporary folder; nothing is created. A test that needs a
    // subfolder has to make it first, and one that wants a missing file can simply ask for an
    // unused name.
    QString PathOf(const char* name) const {
        return QDir(folder_.path()).filePath(QString::fromLatin1(name));
    }
    QTemporaryDir folder_;
};

TEST_F(VistaloomCommandTest, AutoPlacesEveryPhotoOfEverySetAndWritesThePanorama) {
    for (const char* set : {"hill", "ledge", "pier", "uttower"}) {
        const QStringList photos = PhotoSetArguments(set);
        // GTEST_SKIP returns from the whole test, so the first missing set also leaves out the
        // sets after it. Sets already run keep the results of their checks.
        if (photos.isEmpty())
            GTEST_SKIP() << "photo set " << set << " is missing in " << VISTALOOM_PHOTOS_DIR;
        const QString output = PathOf("panorama.png");
        const ProgramOutcome run = RunVistaloom(QStringList{"--auto", "-o", output} + photos);
        ASSERT_EQ(run.status, 0) << set << ": " << run.err;

        // Standard output carries the placements as result text, one record for each photo. The
        // size check below is fatal because later lines rely on there being output, such as
        // back(), which must not be called on an empty string.
        const auto placed = ParseResultText(run.out);
        ASSERT_EQ(placed.size(), std::size_t(photos.size())) << set;
        // Into a pipe too, every line ends with a line feed (wc -l counts each photo).
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), photos.size()) << set;
        EXPECT_EQ(run.out.back(), '\n') << set;
        // Gathers the bounding box of all placed corners. The infinities make the first corner
        // replace all four limits. Corners are stored as x0 y0 to x3 y3, so x lies at the even
        // indices and y at the odd ones.
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (const PlacedPhoto& photo : placed) {
            EXPECT_TRUE(photo.used) << set << " " << photo.name;
            for (int k = 0; k < 4; ++k) {
                left = std::min(left, photo.corners[2 * k]), right = std::max(right, photo.corners[2 * k]);
                top = std::min(top, photo.corners[2 * k + 1]),
                bottom = std::max(bottom, photo.corners[2 * k + 1]);
            }
        }
        // The plug-in moves the composition so that it begins at (0, 0).
        EXPECT_NEAR(left, 0.0, 1e-3) << set;
        EXPECT_NEAR(top, 0.0, 1e-3) << set;
        const QImage panorama(output);
        ASSERT_FALSE(panorama.isNull()) << set;
        // The panorama covers each pixel the box touches, so its far side is rounded up and its
        // near side down. With left at 0 and right at 1203.4 the picture must be 1204 pixels wide.
        EXPECT_EQ(panorama.width(), int(std::ceil(right) - std::floor(left))) << set;
        EXPECT_EQ(panorama.height(), int(std::ceil(bottom) - std::floor(top))) << set;
        // The next set writes to the same path. With the old file gone, a run that wrote nothing
        // gives a null image instead of passing with the previous set's panorama.
        QFile::remove(output);
    }
}

// The output's blend and exposure options reach the writer: the window's
// feather blend of the photos as they are is another picture than the
// default's balanced seams, of the same panorama.
TEST_F(VistaloomCommandTest, BlendAndExposureOptionsChangeThePanorama) {
    const QStringList photos = PhotoSetArguments("pier");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set pier is missing";
    const QString seamed = PathOf("seamed.png"), feathered = PathOf("feathered.png");
    const ProgramOutcome first = RunVistaloom(QStringList{"--auto", "-o", seamed} + photos);
    ASSERT_EQ(first.status, 0) << first.err;
    const ProgramOutcome second =
        RunVistaloom(QStringList{"--auto", "--blend", "feather", "--no-exposure", "-o", feathered} + photos);
    ASSERT_EQ(second.status, 0) << second.err;
    const QImage a(seamed), b(feathered);
    // Once the first picture is known to be readable, the equal sizes also prove the second one
    // was read, since a null image has size 0 x 0. Without this check two unreadable files would
    // agree in size.
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}

TEST_F(VistaloomCommandTest, SavedCompositionReopensTheSameArrangement) {
    const QStringList photos = PhotoSetArguments("pier");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set pier is missing";
    const QString composition = PathOf("pier.vlm");
    // The first run does the matching and stores the arrangement. Its standard output is kept as
    // the reference for the reopened run.
    const ProgramOutcome saved =
        RunVistaloom(QStringList{"--auto", "--save-composition", composition} + photos);
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(QFile::exists(composition));

    const QString script = PathOf("ok.txt");
    ASSERT_TRUE(WriteFile(script, "# the composition is already arranged\nwait 50\nok\n"));
    // Runs without --auto, so the arrangement can come only from the composition file. The photos
    // are given again on the command line.
    const ProgramOutcome reopened =
        RunVistaloom(QStringList{"--composition", composition, "--script", script} + photos);
    ASSERT_EQ(reopened.status, 0) << reopened.err;
    // The same arrangement, down to the result text.
    EXPECT_EQ(reopened.out, saved.out);
}

TEST_F(VistaloomCommandTest, CompositionSavedUnderARelativePathNamesItsPhotosRelatively) {
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    const QDir top(folder_.path());
    ASSERT_TRUE(top.mkdir("comp"));
    QStringList copies;
    // Two photos are enough for a composition. Each is copied into comp so that the photos lie
    // beside the saved file, which is the situation in which bare names can be stored.
    for (const QString& photo : photos.mid(0, 2)) {
        copies << "comp/" + QFileInfo(photo).fileName();
        ASSERT_TRUE(QFile::copy(photo, top.filePath(copies.back())));
    }
    // Tries the same layout from two working folders. In the last case the run starts one level
    // higher and names the photos as comp/ and a name, yet the saved file must still hold the bare
    // name: paths are relative to the composition's folder, not to the run's.
    static const struct {
        const char* folder;  // the run's working folder, under the test's
        const char* composition;
        const char* photoFolder;  // the photos as named on the command line
    } kCases[] = {
        {"comp", "pano.vlm", ""},
        {"comp", "./pano.vlm", "./"},
        {".", "comp/sub.vlm", "comp/"},
    };
    for (const auto& c : kCases) {
        ProgramOptions options;
        // Sets the working folder of the started program, not that of the test. The test therefore
        // has to join this folder and the composition's relative name itself when it opens the
        // saved file.
        options.folder = top.filePath(c.folder);
        QStringList arguments{"--auto", "--save-composition", c.composition};
        for (const QString& copy : copies) arguments << c.photoFolder + QFileInfo(copy).fileName();
        const ProgramOutcome run = RunVistaloom(arguments, options);
        ASSERT_EQ(run.status, 0) << c.composition << ": " << run.err;
        QFile saved(QDir(options.folder).filePath(c.composition));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << c.composition;
        const QByteArray text = saved.readAll();
        // Matches the complete PATH line, brackets and line feed included. A stored ./ or comp/
        // before the name, or an absolute path, would not match.
        for (const QString& copy : copies)
            EXPECT_TRUE(text.contains(" PATH <" + QFileInfo(copy).fileName().toUtf8() + ">\n"))
                << c.composition << ":\n"
                << text.toStdString();
    }
}

TEST_F(VistaloomCommandTest, OkThatStaysDisabledEndsCancelledSayingWhy) {
    const QString photo = PathOf("only.png");
    QImage(40, 30, QImage::Format_RGB32).save(photo, "PNG");
    const QString script = PathOf("ok.txt");
    ASSERT_TRUE(WriteFile(script, "# one photo cannot be laid out\nok\n"));
    static const struct {
        const char* name;
        QStringList arguments;
        std::string message;
    } kCases[] = {
        {"script",
         {"--script", script, photo},
         "vistaloom: script " + script.toStdString() +
             " line 2: OK is disabled (fewer than two photos are placed), so ok does nothing\n"},
        {"auto",
         {"--auto", photo},
         "vistaloom: OK is disabled (fewer than two photos are placed), so the dialog is closed instead\n"},
    };
    for (const auto& c : kCases) {
        const ProgramOutcome run = RunVistaloom(c.arguments);
        // Status 1 is the status of a cancelled run, as in the test with the cancel script below.
        // Standard output must stay empty, so a caller reading the placements does not mistake the
        // single photo for a result.
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
}

TEST_F(VistaloomCommandTest, AutoLaysAnExactCopyOntoItsOriginal) {
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    // The copy needs a name of its own, since a run refuses two photos with the same file name.
    const QString copy = PathOf("copy.JPG");
    ASSERT_TRUE(QFile::copy(photos[1], copy));
    const ProgramOutcome run = RunVistaloom({"--auto", photos[1], copy});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto placed = ParseResultText(run.out);
    ASSERT_EQ(placed.size(), 2u);
    // Compares the corners exactly, without a tolerance: both quads are read back from result
    // text, so they must agree in each digit printed there.
    EXPECT_EQ(placed[1].corners, placed[0].corners);
}

// A composition saved from two pier photos (at view scale 0.625) reopened
// with the third: that photo, placed by hand or by matching, comes in at the
// size of the others.
TEST_F(VistaloomCommandTest, PhotoAddedToAReopenedCompositionComesInAtItsSize) {
    // Matching may change the size by up to 2 percent, about 10 pixels of the 501 wide and 7.5 of
    // the 375 high. A photo dragged in is held to 0.001 instead, about half a pixel.
    constexpr double kMatchedZoomTolerance = 0.02;
    const QStringList photos = PhotoSetArguments("pier");
    if (photos.size() < 3) GTEST_SKIP() << "photo set pier is missing";
    const QString composition = PathOf("two.vlm");
    const ProgramOutcome saved =
        RunVistaloom(QStringList{"--auto", "--save-composition", composition} + photos.mid(0, 2));
    ASSERT_EQ(saved.status, 0) << saved.err;
    // A plain unattended run over the full set gives the reference: double-clicking the third
    // photo has to end in the same result text as placing all three with --auto.
    const ProgramOutcome all = RunVistaloom(QStringList{"--auto"} + photos);
    ASSERT_EQ(all.status, 0) << all.err;

    // The first case presses on the strip, item 1016, and releases over item 1042, which makes it
    // a drag. The second is a full double click: press and release, then both again with dbl, all
    // on the strip.
    static const struct {
        const char* name;
        const char* events;  // on the strip's only thumbnail, then OK
        bool byMatching;
    } kCases[] = {
        {"dragged in", "press 1016 10 10\nmove 1016 12 20\nmove 1042 40 40\nrelease 1042 60 60\nok\n", false},
        {"double-clicked",
         "press 1016 10 10\nrelease 1016 10 10\npress 1016 10 10 dbl\nrelease 1016 10 10 dbl\nok\n", true},
    };
    for (const auto& c : kCases) {
        const QString script = PathOf("third.txt");
        ASSERT_TRUE(WriteFile(script, c.events));
        const ProgramOutcome run =
            RunVistaloom(QStringList{"--composition", composition, "--script", script} + photos);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        // The expected count of 3 shows that the script really added the photo, as the composition
        // alone holds two. It also makes placed[2] valid below.
        const auto placed = ParseResultText(run.out);
        ASSERT_EQ(placed.size(), 3u) << c.name;
        // Matching also finds the small zoom a turning camera gives the next
        // photo's overlap; a photo at full size would be 1.6 times larger.
        const double tolerance = c.byMatching ? kMatchedZoomTolerance : 1e-3;
        const std::array<double, 8>& third = placed[2].corners;
        // Measures the top edge from corner 0 to corner 1 and the right edge from corner 1 to
        // corner 2. The corners run top left, top right, bottom right, bottom left, so these
        // differences are the width and height.
        EXPECT_NEAR(third[2] - third[0], 501, 501 * tolerance) << c.name;
        EXPECT_NEAR(third[5] - third[3], 375, 375 * tolerance) << c.name;
        if (c.byMatching) {
            EXPECT_EQ(run.out, all.out) << "placed as --auto places it";
        }
    }
}

TEST_F(VistaloomCommandTest, WarpedPieceListOkdAtOnceReturnsTheCornersItGave) {
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    // 1.JPG is the vanishing point; 2.JPG continues its plane, warped.
    const QString pieceList = PathOf("warped.txt");
    // Fields are separated by TABs and pieces by a line feed. The second piece's left edge is 320
    // high (30 to 350) and its right edge 380 (0 to 380), so it is a true perspective quad that no
    // shift or scaling could produce.
    ASSERT_TRUE(WriteFile(pieceList,
                          "fWidth=400\tfHeight=300\tfLayerID=1\tfConnectedTo=1\tfName=1.JPG\t"
                          "fCorners= 0 40 400 40 400 340 0 340\t\n"
                          "fWidth=400\tfHeight=300\tfLayerID=2\tfConnectedTo=1\tfName=2.JPG\t"
                          "fCorners= 300 30 700 0 700 380 300 350\t"));
    const QString script = PathOf("ok.txt");
    ASSERT_TRUE(WriteFile(script, "ok\n"));
    const ProgramOutcome run =
        RunVistaloom(QStringList{"--piece-list", pieceList, "--script", script} + photos.mid(0, 2));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto placed = ParseResultText(run.out);
    ASSERT_EQ(placed.size(), 2u);
    // The numbers repeat the piece list and have to change along with it. Their smallest x and
    // smallest y are both 0, so moving the composition to begin at (0, 0) shifts nothing and the
    // corners can be compared directly.
    const std::array<double, 8> given[] = {{0, 40, 400, 40, 400, 340, 0, 340},
                                           {300, 30, 700, 0, 700, 380, 300, 350}};
    for (std::size_t i = 0; i < 2; ++i)
        for (int v = 0; v < 8; ++v)
            EXPECT_NEAR(placed[i].corners[v], given[i][v], 1e-3) << i << " value " << v;
}

TEST_F(VistaloomCommandTest, AutoLaysUnrelatedPhotosSideBySide) {
    QStringList photos;
    // Takes the first photo of each set, so no two show the same place. They are copied under the
    // set's name because a run refuses photos that share a file name.
    for (const char* set : {"hill", "ledge", "pier", "uttower"}) {
        const QStringList some = PhotoSetArguments(set);
        if (some.isEmpty()) GTEST_SKIP() << "photo set " << set << " is missing";
        photos << PathOf(set) + ".jpg";  // the sets name their photos alike
        ASSERT_TRUE(QFile::copy(some.front(), photos.back()));
    }
    const ProgramOutcome run = RunVistaloom(QStringList{"--auto"} + photos);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto placed = ParseResultText(run.out);
    ASSERT_EQ(placed.size(), 4u);
    // Nothing matches: each lies right of the one placed before it.
    for (std::size_t i = 1; i < placed.size(); ++i)
        EXPECT_GE(placed[i].corners[0], placed[i - 1].corners[2]) << placed[i].name;
}

TEST_F(VistaloomCommandTest, AutoSaysHowEachPhotoWasPlacedAndCountsThem) {
    const QStringList hill = PhotoSetArguments("hill"), pier = PhotoSetArguments("pier");
    if (hill.size() < 2 || pier.isEmpty()) GTEST_SKIP() << "photo sets hill and pier are needed";
    const QString other = PathOf("other.jpg");
    ASSERT_TRUE(QFile::copy(pier.front(), other));
    // The unrelated photo is given second, between two that match. The expected lines below report
    // it last, after 2.JPG, so the messages follow the order of placing and not that of the
    // command line.
    const ProgramOutcome run = RunVistaloom({"--auto", hill[0], other, hill[1]});
    ASSERT_EQ(run.status, 0) << run.err;
    // The second line breaks off before the confidence so that the test does not depend on its
    // value. The counts in the last line add up to the three photos: one first, one matched, one
    // unmatched.
    static const char* const kLines[] = {
        "vistaloom: 1.JPG placed in the middle of the work area\n",
        "vistaloom: 2.JPG placed by matching against 1.JPG (feature match, confidence ",
        "vistaloom: No match found for other.jpg: no part of it matches a placed photo; laid out unmatched "
        "to "
        "the right\n",
        "vistaloom: 3 photos: the first placed in the middle, 1 placed by matching, 1 laid out unmatched to "
        "the "
        "right\n",
    };
    // Each search starts where the previous line was found, so a line that appears too early
    // counts as missing. When one is not found the position stays, and the remaining lines are
    // still checked.
    std::size_t at = 0;
    for (const char* line : kLines) {
        const std::size_t found = run.err.find(line, at);
        EXPECT_NE(found, std::string::npos) << "in order: " << line << "\n" << run.err;
        if (found != std::string::npos) at = found;
    }
}

TEST_F(VistaloomCommandTest, CompositionThatFailsToLoadSaysWhichFileLineAndPhoto) {
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    const QString composition = PathOf("gone.vlm");
    ASSERT_TRUE(WriteFile(composition,
                          "VISPIECES 1\n# one photo that is not there\nPIECE\n PATH <9.JPG>\nENDPIECE\n"));
    const ProgramOutcome run = RunVistaloom(QStringList{"--auto", "--composition", composition} + photos);
    EXPECT_EQ(run.status, 3) << "the run ends before anything is saved: " << run.err;
    const std::string alert =
        "alert: Unable to load composition.  The files in folder may have been deleted or renamed, or the "
        "composition file is corrupted.\n";
    // The reason has to appear twice: in the dialog's status line directly after the alert, and in
    // the command's own closing message. The alert alone would not say which file or photo is at
    // fault.
    const std::string reason = "Error reading file " + composition.toStdString() +
                               " on line 4: Missing piece! (9.JPG is none of the photos)";
    EXPECT_NE(run.err.find(alert + "status: " + reason + "\n"), std::string::npos) << run.err;
    EXPECT_NE(
        run.err.find("vistaloom: cannot load composition '" + composition.toStdString() + "': " + reason),
        std::string::npos)
        << run.err;
}

// Each set placed and saved, reopened, switched to Perspective and straight
// back: every photo ends where it was placed, to the result text.
TEST_F(VistaloomCommandTest, PerspectiveAndBackMoveNoPhotoOfAnySet) {
    const QString asPlaced = PathOf("ok.txt"), andBack = PathOf("perspective-and-back.txt");
    ASSERT_TRUE(WriteFile(asPlaced, "ok\n"));
    // Item 1007 switches to Perspective and item 1079 back to normal. No other event comes
    // between, so a difference in the result can come only from the two switches.
    ASSERT_TRUE(WriteFile(andBack, "click 1007\nclick 1079\nok\n"));
    for (const char* set : {"hill", "ledge", "pier", "uttower"}) {
        const QStringList photos = PhotoSetArguments(set);
        if (photos.isEmpty()) GTEST_SKIP() << "photo set " << set << " is missing";
        const QString composition = PathOf("placed.vlm");
        const ProgramOutcome placed =
            RunVistaloom(QStringList{"--auto", "--save-composition", composition} + photos);
        ASSERT_EQ(placed.status, 0) << set << ": " << placed.err;
        // Ends with --script on purpose: each run appends its script path next, then the photos.
        // Anything added to this list has to go before that option.
        const QStringList reopen{"--composition", composition, "--script"};
        // The reference is a reopened run with OK alone rather than the run that saved the file.
        // Both sides then go through the same loading, and only the switching differs between
        // them.
        const ProgramOutcome before = RunVistaloom(reopen + QStringList{asPlaced} + photos);
        const ProgramOutcome after = RunVistaloom(reopen + QStringList{andBack} + photos);
        ASSERT_EQ(after.status, 0) << set << ": " << after.err;
        EXPECT_EQ(after.out, before.out) << set;
    }
}

// Two photos of different places laid over each other: Perspective finds
// nothing to correct, says which photo it could not correct, and leaves
// both where they lay, in normal mode.
TEST_F(VistaloomCommandTest, PerspectiveThatCorrectsNothingNamesThePhotoAndMovesNothing) {
    const QStringList hill = PhotoSetArguments("hill"), pier = PhotoSetArguments("pier");
    if (hill.isEmpty() || pier.isEmpty()) GTEST_SKIP() << "photo sets hill and pier are missing";
    // Photos of different sets can have the same file name, so both are copied under new ones. The
    // alert is expected to use these names.
    const QString mountain = PathOf("mountain.jpg"), lake = PathOf("lake.jpg");
    ASSERT_TRUE(QFile::copy(hill.front(), mountain));
    ASSERT_TRUE(QFile::copy(pier.front(), lake));
    const QString composition = PathOf("overlaid.vlm");
    // Writes the lines of one piece: its path, scale, place and four corners clockwise from the
    // top left. For the mountain at (100, 100) with size 400 x 300 the corners are (100, 100),
    // (500, 100), (500, 400) and (100, 400).
    const auto block = [](const QString& path, int left, int top, int width, int height) {
        const QString corner = " CORNER %1 %2\n";
        return (" PATH <" + path + ">\n SCALE 1.000000\n" + QString(" LOCATION %1 %2\n").arg(left).arg(top) +
                corner.arg(left).arg(top) + corner.arg(left + width).arg(top) +
                corner.arg(left + width).arg(top + height) + corner.arg(left).arg(top + height))
            .toUtf8();
    };
    // The photos overlap from x 300 to 500 and y 150 to 400. The middle of both together is
    // (450.5, 312.5): the lake's centre lies about 103 pixels from it and the mountain's about
    // 163. Changing these places can change which photo the alert names.
    ASSERT_TRUE(WriteFile(composition, "VISPIECES 2\nVISSCALE 1.000000\nIMAGEREDUCTION 1.000000\nPIECE\n" +
                                           block(mountain, 100, 100, 400, 300) + "ENDPIECE\nPIECE\n" +
                                           block(lake, 300, 150, 501, 375) + "ENDPIECE\n"));
    const QString asPlaced = PathOf("ok.txt"), perspective = PathOf("perspective.txt");
    ASSERT_TRUE(WriteFile(asPlaced, "ok\n"));
    ASSERT_TRUE(WriteFile(perspective, "click 1007\nok\n"));
    const QStringList reopen{"--composition", composition, "--script"};
    const ProgramOutcome before = RunVistaloom(reopen + QStringList{asPlaced, mountain, lake});
    const ProgramOutcome after = RunVistaloom(reopen + QStringList{perspective, mountain, lake});
    // Failing to correct a photo is not a failure of the run: OK still works and the status is 0.
    // Only the alert on standard error tells the user.
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
    // The lake lies nearer the middle: it is the vanishing point.
    EXPECT_NE(
        after.err.find("alert: Vistaloom was not able to automatically correct the perspective for all of "
                       "the images.\nPerspective not corrected: mountain.jpg"),
        std::string::npos)
        << after.err;
}

TEST_F(VistaloomCommandTest, CancelledScriptEndsWithStatusOneAndNoOutput) {
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    const QString script = PathOf("cancel.txt");
    ASSERT_TRUE(WriteFile(script, "cancel\n"));
    // Names an output so that the test can show it is not written: cancelling has to stop both the
    // placements and the panorama.
    const QString output = PathOf("never.png");
    const ProgramOutcome run = RunVistaloom(QStringList{"--script", script, "-o", output} + photos);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(VistaloomCommandTest, BadUsageAndFailuresGiveTheirStatusAndNameTheProblem) {
    // The name ends as a photo's does but the content is text, so the run can refuse it only by
    // looking into the file.
    const QString notAPhoto = PathOf("notes.jpg");
    ASSERT_TRUE(WriteFile(notAPhoto, "plain text, not a picture"));
    const QString badScript = PathOf("bad.txt");
    ASSERT_TRUE(WriteFile(badScript, "press 1042 10\n"));
    // An open line answers the Open dialog, which is shown only when no photos are given. Together
    // with a photo on the command line this script contradicts itself and has to be refused.
    const QString opener = PathOf("open.txt");
    ASSERT_TRUE(WriteFile(opener, "open " + notAPhoto.toUtf8() + "\n"));
    const QString foreignItemScript = PathOf("foreign.txt");
    ASSERT_TRUE(
        WriteFile(foreignItemScript, "# the strip, then no item at all\nclick 1016\npress 9999 1 2\n"));
    // A valid picture that Qt can write and read, but not in one of the accepted formats. It must
    // be refused for its format, with a message other than the one for an unreadable file.
    const QString bitmap = PathOf("picture.bmp");
    QImage(8, 8, QImage::Format_RGB32).save(bitmap, "BMP");
    const QString small = PathOf("small.png");
    QImage(40, 30, QImage::Format_RGB32).save(small, "PNG");
    // Only the width is wrong, 41 against 40, so the check has to compare both sizes exactly. The
    // list in noHeight below gives the right width but no height, and the message must then say
    // none.
    const QString wrongSize = PathOf("wrong-size.txt");
    ASSERT_TRUE(WriteFile(wrongSize, "fWidth=41\tfHeight=30\tfConnectedTo=-1\tfFullName=/x/small.png\t"));
    const QString noHeight = PathOf("no-height.txt");
    ASSERT_TRUE(WriteFile(noHeight, "fWidth=40\tfConnectedTo=-1\tfName=small.png\t"));
    const QStringList photos = PhotoSetArguments("hill");
    // Without the photo set the text file takes the photo's place, so that the paths and the table
    // can still be built. The check at the end that needs real photos is then skipped.
    const QString photo = photos.isEmpty() ? notAPhoto : photos.front();
    const QString unwritable = PathOf("no-such-folder/out.png");
    const QString foreignList = PathOf("pieces.txt");
    ASSERT_TRUE(
        WriteFile(foreignList, "fWidth=400\tfHeight=300\tfConnectedTo=-1\tfFullName=/elsewhere/other.jpg\t"));
    // A TAB separates the fields of a piece list, as the lists above show, and a file name holding
    // one has to be refused before it gets into such text.
    const QString tabbed = PathOf("a\tb.jpg");
    ASSERT_TRUE(QFile::copy(notAPhoto, tabbed));
    const QString backslashed = PathOf("back\\slash.jpg");
    ASSERT_TRUE(QFile::copy(photo, backslashed));
    // Outputs that would destroy an input, named as the user might name them.
    const QString photoCopy = PathOf("photo.jpg");
    ASSERT_TRUE(QFile::copy(photo, photoCopy));
    // Names the same file as photoCopy by another path, so comparing the two strings would not
    // reveal it. The folder sub is made next because the path leads through it and would not
    // resolve otherwise.
    const QString otherSpelling = PathOf("sub/../photo.jpg");
    ASSERT_TRUE(QDir(folder_.path()).mkdir("sub"));
    // Here the output is named by a savefile line and not by an option, so the same protection of
    // the photos has to cover the answers in a script.
    const QString savingScript = PathOf("save.txt");
    ASSERT_TRUE(WriteFile(savingScript, "savefile " + photoCopy.toUtf8() + "\nok\n"));

    // Each case expects status 2 and holds only the telling part of its message. A new case with
    // another status also has to be one that ends without the help hint, as the loop ties the hint
    // to status 2.
    static const struct {
        const char* name;
        QStringList arguments;
        int status;
        std::string message;
    } kCases[] = {
        {"unknown option", {"--bogus", photo}, 2, "unknown option '--bogus'"},
        {"no photos", {"--auto"}, 2, "vistaloom:"},
        {"script answering the Open dialog while photos are given",
         {"--script", opener, photo},
         2,
         "answers the Open dialog"},
        {"missing photo", {"--auto", PathOf("absent.jpg")}, 2, "cannot read photo"},
        {"perspective without auto", {"--perspective", photo}, 2, "--perspective"},
        {"unknown output format", {"--auto", "-o", PathOf("x.xyz"), photo}, 2, "unknown format"},
        {"unknown blend", {"--auto", "--blend", "soft", photo}, 2, "unknown blend 'soft'"},
        {"script with a bad line", {"--script", badScript, photo}, 2, "line 1"},
        {"not a photo", {"--auto", notAPhoto}, 2, "cannot read photo"},
        {"a bitmap", {"--auto", bitmap}, 2, "not a JPEG, PNG or TIFF file"},
        {"script naming no item",
         {"--script", foreignItemScript, photo},
         2,
         "script " + foreignItemScript.toStdString() + " line 3: the dialog has no item 9999"},
        {"piece list giving another size",
         {"--auto", "--piece-list", wrongSize, small},
         2,
         "piece list '" + wrongSize.toStdString() +
             "' line 1 gives 'small.png' fWidth 41 and fHeight 30, but the photo is 40 x 30"},
        {"piece list giving no height",
         {"--auto", "--piece-list", noHeight, small},
         2,
         "fWidth 40 and fHeight none, but the photo is 40 x 30"},
        {"piece list that is a folder",
         {"--auto", "--piece-list", folder_.path(), photo},
         2,
         "cannot read piece list"},
        {"same file name twice", {"--auto", photo, photo}, 2, "same file name"},
        {"TAB in a file name", {"--auto", tabbed}, 2, "TAB or a line feed"},
        {"backslash in a file name", {"--auto", backslashed}, 2, "its file name holds a backslash"},
        {"piece list naming another photo",
         {"--auto", "--piece-list", foreignList, photo},
         2,
         "names 'other.jpg'"},
        {"panorama onto a photo", {"--auto", "-o", otherSpelling, photoCopy}, 2, "it is the photo"},
        {"result onto a photo", {"--auto", "--result", photoCopy, photoCopy}, 2, "it is the photo"},
        {"composition onto a photo",
         {"--auto", "--save-composition", photoCopy, photoCopy},
         2,
         "cannot write composition"},
        {"script saving onto a photo", {"--script", savingScript, photoCopy}, 2, "it is the photo"},
        {"screenshot onto a photo", {"--auto", "--screenshot", photoCopy, photoCopy}, 2, "it is the photo"},
    };
    for (const auto& c : kCases) {
        // The checks in the loop are not fatal, so one wrong case does not hide the others. Each
        // run starts the program anew and leaves nothing on standard output.
        const ProgramOutcome run = RunVistaloom(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // Bad usage ends with the hint, as every usage error does.
        EXPECT_EQ(run.err.find("Try 'vistaloom --help'") != std::string::npos, c.status == 2)
            << c.name << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name;
    }
    // Several cases above pointed an output at photoCopy: the panorama, result, composition,
    // saving script and screenshot. Comparing its bytes with the photo it was copied from shows
    // that none of them touched it.
    QFile original(photo);
    QFile kept(photoCopy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original.readAll()) << "a refused output leaves the photo as it was";
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    // Found before anything is loaded, not after the whole run.
    const ProgramOutcome run = RunVistaloom(QStringList{"--auto", "-o", unwritable} + photos);
    // The folder of this output does not exist, and that counts as bad usage with status 2, not as
    // a failure while writing. The run must not create the missing folder either.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("cannot write panorama"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(fs::exists(unwritable.toStdString()));
}

// The sample views (flat or turned) in folder, with their true placements.
std::vector<PlacedPhoto> MakeSample(const QString& folder, QStringList arguments, QStringList& photos) {
    // Appends the folder as the last argument, to a list taken by value, so the caller's options
    // stay as they were. The check is not fatal since a fatal one cannot be used in a function
    // that returns a value; callers check the number of views they get back instead.
    const ProgramOutcome made = RunProgram(QStringLiteral(VISTALOOM_SAMPLE_PROGRAM), arguments << folder);
    EXPECT_EQ(made.status, 0) << made.err;
    QFile placements(QDir(folder).filePath("placements.txt"));
    if (!placements.open(QIODevice::ReadOnly)) return {};
    // The sample program writes its true placements in the same result text the command prints, so
    // one parser reads both. Photos are added in that order, which lets truth[i] be compared with
    // placed[i] later.
    auto truth = ParseResultText(placements.readAll().toStdString());
    for (const PlacedPhoto& photo : truth)
        photos << QDir(folder).filePath(QString::fromStdString(photo.name));
    return truth;
}

// The 1600 x 1200 sample views are read at reduction 1: one pixel of the
// reduced pictures is two full-size pixels.
constexpr double kReducedPixel = 2.0;
// A quad's four corners as Qt's polygon.
QPolygonF QuadOf(const std::array<double, 8>& corners) {
    // Keeps the order of the corners, since quadToQuad pairs the points of its two polygons by
    // index. Two quads starting at different corners would give a turned map.
    QPolygonF quad;
    for (int k = 0; k < 4; ++k) quad << QPointF(corners[2 * k], corners[2 * k + 1]);
    return quad;
}

TEST_F(VistaloomCommandTest, AutoClosesTheLoopsOfAGridAndOfAFullTurnWithinAPixel) {
    // Small views, so that the runs stay quick; read at their own size.
    // Turned views lie in the picture plane of whichever photo Perspective
    // holds fixed: they are compared once that plane is laid on the true
    // one through the anchor's corners.
    static const struct {
        const char* name;
        QStringList options;
        bool perspective;
        // Index of the view used to align the two planes; the flat cases leave it unused. The
        // views are numbered row by row, 4 rows of 5, so row 2, column 3 is 1 * 5 + 2 = 7.
        std::size_t anchor;
    } kCases[] = {
        {"grid", {"--grid", "4x5", "--flat", "--size", "320x240"}, false, 0},
        {"turn", {"--full-turn", "12", "--flat", "--size", "320x240"}, false, 0},
        // The anchor is a middle view (row 2, column 3).
        {"turned grid", {"--grid", "4x5", "--fov", "30", "--size", "320x240"}, true, 7},
    };
    constexpr double kFullSizePixel = 1.0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QStringList photos;
        const auto truth = MakeSample(PathOf(c.name), c.options, photos);
        ASSERT_FALSE(truth.empty());
        const QStringList mode =
            c.perspective ? QStringList{"--auto", "--perspective"} : QStringList{"--auto"};
        const ProgramOutcome run = RunVistaloom(mode + photos);
        ASSERT_EQ(run.status, 0) << run.err;
        // The line beginning with Adjusted shows that the adjustment over all photos took place.
        // Accurate pairs alone would let small errors add up along a row or around the turn.
        EXPECT_NE(run.err.find("Adjusted "), std::string::npos) << run.err;
        // The space before the 0 matters: without it a count such as 10 would match as well.
        EXPECT_NE(run.err.find(" 0 laid out unmatched"), std::string::npos) << run.err;
        const auto placed = ParseResultText(run.out);
        ASSERT_EQ(placed.size(), truth.size());
        // Starts as the identity, so the flat cases are compared as they were placed. Only the
        // perspective case replaces it with a projective map.
        QTransform onTruth;
        if (c.perspective) {
            // Fails when no projective map joins the two quads, for instance when one is
            // degenerate. The anchor's own corners fit by construction, so the other views are the
            // ones that measure the accuracy.
            ASSERT_TRUE(QTransform::quadToQuad(QuadOf(placed[c.anchor].corners),
                                               QuadOf(truth[c.anchor].corners), onTruth));
        }
        for (std::size_t i = 0; i < truth.size(); ++i) {
            EXPECT_EQ(placed[i].name, truth[i].name);
            const QPolygonF mine = onTruth.map(QuadOf(placed[i].corners));
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(mine[k].x(), truth[i].corners[2 * k], kFullSizePixel)
                    << truth[i].name << " corner " << k;
                EXPECT_NEAR(mine[k].y(), truth[i].corners[2 * k + 1], kFullSizePixel)
                    << truth[i].name << " corner " << k;
            }
        }
    }
}

// An OpenRaster file's first entry is the stored "mimetype": its local file
// header (30 bytes and the 8-byte name) comes before the text.
constexpr qint64 kZipHeaderBytes = 30 + 8;
const QByteArray kMimeType = "image/openraster";
// The correction finishes on the full-size views: where the outer views
// overlap the middle one their corners land within 0.15 px. Their far
// corners lie about two overlap widths beyond the overlap; the adjustment of
// the whole row from the maps matching accepted lays them within 0.5 px
// (the views' grass, drawn with detail finer than their pixels, keeps them
// from the overlap's precision).
constexpr double kOverlapCornerTolerance = 0.5;
constexpr double kFarCornerTolerance = 1.0;

TEST_F(VistaloomCommandTest, AutoPlacesShiftedSampleViewsWithinOneReducedPixel) {
    QStringList photos;
    const auto truth = MakeSample(PathOf("flat"), {"--flat"}, photos);
    ASSERT_EQ(truth.size(), 3u);
    // The ending of the name selects the layered format, so the same run tests both the placements
    // and that writer.
    const QString layered = PathOf("sample.ora");
    const ProgramOutcome run = RunVistaloom(QStringList{"--auto", "-o", layered} + photos);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto placed = ParseResultText(run.out);
    ASSERT_EQ(placed.size(), truth.size());
    for (std::size_t i = 0; i < truth.size(); ++i) {
        EXPECT_EQ(placed[i].name, truth[i].name);
        for (int v = 0; v < 8; ++v)
            EXPECT_NEAR(placed[i].corners[v], truth[i].corners[v], kReducedPixel)
                << truth[i].name << " value " << v;
    }
    // The layered file opens as a zip archive that begins with its mime type.
    QFile file(layered);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads 54 bytes, the 38 of the header and the 16 of the text, and expects the text at their
    // end. A compressed entry, extra header data or another first entry would move or change it.
    EXPECT_TRUE(file.read(kZipHeaderBytes + kMimeType.size()).endsWith(kMimeType));
}

// A run given no photos and no -o asks for both in dialogs; a script answers
// them as the user would: its open lines the Open dialog, its savefile
// answers still pending at OK the Save dialog and then the offer to save
// the composition (made only when the arrangement changed since it was
// opened or saved).
TEST_F(VistaloomCommandTest, ScriptAnswersTheOpenAndSaveDialogs) {
    QStringList photos;
    // Only the paths are needed here, so the true placements are dropped. The count checked next
    // also catches a sample program that failed.
    MakeSample(PathOf("views"), {"--flat"}, photos);
    ASSERT_EQ(photos.size(), 3);
    const QString composition = PathOf("views.vlm");
    // Arranges the views once in an unattended run. The scripted runs below open this composition
    // and so start from a known, already saved arrangement.
    const ProgramOutcome arranged =
        RunVistaloom(QStringList{"--auto", "--save-composition", composition} + photos);
    ASSERT_EQ(arranged.status, 0) << arranged.err;
    QString open;
    for (const QString& photo : photos) open += "open " + photo + "\n";

    // In the third case key right changes the arrangement, so the offer to save it takes the
    // second savefile answer. In the fourth nothing has changed: the second answer stays unused,
    // and no pano.vlm may appear. Cancelling the Save dialog gives status 1 although the
    // placements are still printed.
    static const struct {
        const char* name;
        const char* answers;  // after the open lines; %1 is the case's folder
        int status;
        const char* panorama;     // the file written, or null
        const char* composition;  // the file written, or null
        const char* message;      // on standard error
    } kCases[] = {
        {"panorama named", "savefile %1/pano.jpg\nok\n", 0, "pano.jpg", nullptr, "wrote panorama"},
        {"Save dialog cancelled", "savefile cancel\nok\n", 1, nullptr, nullptr, "no panorama was written"},
        {"composition changed: offered", "key right\nsavefile %1/pano.png\nsavefile %1/pano.vlm\nok\n", 0,
         "pano.png", "pano.vlm", "wrote panorama"},
        {"composition as opened: not offered", "savefile %1/pano.tif\nsavefile %1/pano.vlm\nok\n", 0,
         "pano.tif", nullptr, "wrote panorama"},
    };
    for (const auto& c : kCases) {
        // Gives each case a folder of its own, so the files counted at the end are those of this
        // case alone. The names hold spaces, which the savefile paths therefore have to carry too.
        const QDir folder(PathOf(c.name));
        ASSERT_TRUE(folder.mkpath("."));
        const QString script = folder.filePath("script.txt");
        // Fills in the folder before the open lines are put in front, so a percent sign in a
        // photo's path is not taken for a placeholder. Both uses of %1 in one answer are replaced
        // by the same folder.
        ASSERT_TRUE(WriteFile(script, (open + QString::fromLatin1(c.answers).arg(folder.path())).toUtf8()));
        const ProgramOutcome run = RunVistaloom({"--composition", composition, "--script", script});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // The placements are printed whatever the Save dialog's answer.
        EXPECT_EQ(ParseResultText(run.out).size(), std::size_t(photos.size())) << c.name;
        if (c.panorama) {
            EXPECT_FALSE(QImage(folder.filePath(c.panorama)).isNull()) << c.name;
        }
        EXPECT_EQ(QFile::exists(folder.filePath("pano.vlm")), c.composition != nullptr) << c.name;
        // Counts all files named pano, so a second panorama in another format is noticed as well.
        // The script does not match the pattern. For the changed composition the count is 1 + 1 =
        // 2, for the cancelled dialog 0.
        const QStringList written = folder.entryList({"pano.*"}, QDir::Files);
        EXPECT_EQ(written.size(), (c.panorama ? 1 : 0) + (c.composition ? 1 : 0)) << c.name;
    }

    // A run that names where its placements go asks nothing at OK: the
    // pending answer finds no Save dialog.
    const QDir named(PathOf("result named"));
    ASSERT_TRUE(named.mkpath("."));
    const QString namedScript = named.filePath("script.txt");
    ASSERT_TRUE(
        WriteFile(namedScript, (open + "savefile " + named.filePath("pano.jpg") + "\nok\n").toUtf8()));
    const QString result = named.filePath("result.txt");
    // Here --result takes the placements, so they are read from the file and not from standard
    // output. Status 0 shows that a savefile answer left over at the end is no error.
    const ProgramOutcome toFile =
        RunVistaloom({"--composition", composition, "--script", namedScript, "--result", result});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_FALSE(QFile::exists(named.filePath("pano.jpg")));
    QFile placements(result);
    ASSERT_TRUE(placements.open(QIODevice::ReadOnly));
    EXPECT_EQ(ParseResultText(placements.readAll().toStdString()).size(), std::size_t(photos.size()));

    // This run has neither photos nor a composition, so cancelling the Open dialog leaves nothing
    // to work on. It ends with status 1, as other cancelled runs do.
    const QString cancel = PathOf("cancel.txt");
    ASSERT_TRUE(WriteFile(cancel, "open cancel\n"));
    const ProgramOutcome cancelled = RunVistaloom({"--script", cancel});
    EXPECT_EQ(cancelled.status, 1) << cancelled.err;
    EXPECT_TRUE(cancelled.out.empty());
}

// Unattended runs report loading, placing and writing: on a terminal as one
// line rewritten in place with the plug-in's long operations (never the
// tool hints of its status line), elsewhere as plain lines.
TEST_F(VistaloomCommandTest, UnattendedRunReportsItsProgressOnTheTerminalOrAsPlainLines) {
    QStringList photos;
    MakeSample(PathOf("views"), {"--flat"}, photos);
    const QStringList arguments = QStringList{"--auto", "-o", PathOf("pano.png")} + photos;

    // Standard error is no terminal here, so each report has to be a full line ended by a line
    // feed. The missing carriage returns show that the rewritten progress line was not used.
    const ProgramOutcome logged = RunVistaloom(arguments);
    ASSERT_EQ(logged.status, 0) << logged.err;
    for (const char* line :
         {"vistaloom: loaded 3 photos\n", "vistaloom: placed 3 of 3 photos\n", "vistaloom: wrote panorama '"})
        EXPECT_NE(logged.err.find(line), std::string::npos) << line << " in " << logged.err;
    EXPECT_EQ(logged.err.find('\r'), std::string::npos) << logged.err;

    int terminal = -1, program = -1;
    // Opens a pseudo-terminal: terminal is the side the test reads and program the side handed to
    // the started program, which then sees a real terminal on its standard error.
    ASSERT_EQ(openpty(&terminal, &program, nullptr, nullptr, nullptr), 0);
    std::string shown;
    // Reads while the program runs. RunVistaloom returns only after the run, and a pseudo-terminal
    // holds a limited amount of text, so without a reader the program could block on its output
    // and the test would hang. The loop ends at end of file or on a read error.
    std::thread reader([&] {
        char buffer[512];
        for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, count);
    });
    ProgramOptions onTerminal;
    // Redirects standard error only, so the placements on standard output are still collected in
    // the usual way.
    onTerminal.childSetup = [program] { dup2(program, STDERR_FILENO); };
    const ProgramOutcome run = RunVistaloom(arguments, onTerminal);
    close(program);  // the reader sees the end once no one holds the terminal
    // Has to come before shown is used, as the reader thread fills it without a lock, and before
    // terminal is closed, as the thread still reads from it.
    reader.join();
    close(terminal);
    ASSERT_EQ(run.status, 0) << shown;
    // The carriage return before a text shows that it was written over the line in place. The
    // matching text is the plug-in's own and appears after the command's count on the same line.
    for (const char* text : {"\rLoading photos: 3 of 3", "\rPlacing photos: 2 placed",
                             " - Matching to other pieces...", "\rwrote panorama '"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
    EXPECT_EQ(shown.find("Tool (A)"), std::string::npos) << shown;
}

// On the terminal the run was started from, Ctrl-C and Escape typed while
// the panorama is written stop the write: status 1, the old file as it was,
// no temporary file left.
TEST_F(VistaloomCommandTest, CtrlCOrEscapeOnTheTerminalCancelsTheWrite) {
    QStringList photos;
    MakeSample(PathOf("views"), {"--flat"}, photos);
    const QString panorama = PathOf("pano.png");
    // The two keys arrive by different routes. The terminal turns byte 3 into an interrupt signal
    // for the program in its foreground, while byte 27 is ordinary input the program has to read.
    static const struct {
        const char* name;
        char key;
    } kCases[] = {{"Ctrl-C", '\x03'}, {"Escape", '\x1b'}};
    for (const auto& c : kCases) {
        // Restores the old content before each key, so each case shows on its own that a cancelled
        // write does not replace an existing file.
        ASSERT_TRUE(WriteFile(panorama, "the old panorama"));
        int terminal = -1, program = -1;
        ASSERT_EQ(openpty(&terminal, &program, nullptr, nullptr, nullptr), 0);
        std::string shown;
        // Both drains the terminal and acts as the user. It searches all text so far, not just the
        // last piece read, because the words may be split between two reads. Waiting for them
        // makes the key fall into the writing and not into the matching before it; typed stops it
        // from being sent again.
        std::thread user([&] {
            bool typed = false;
            char buffer[512];
            for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) > 0;) {
                shown.append(buffer, count);
                if (!typed && shown.find("Writing panorama") != std::string::npos)
                    typed = write(terminal, &c.key, 1) == 1;
            }
        });
        ProgramOptions onTerminal;
        // The terminal is the program's own, as in a shell: Ctrl-C reaches it
        // through the terminal, and Escape is read from its standard input.
        onTerminal.childSetup = [program] {
            // A process can take a controlling terminal only as the leader of a session that has
            // none, so setsid has to come before the ioctl. Without the two calls Ctrl-C would not
            // be turned into a signal for this program.
            setsid();
            ioctl(program, TIOCSCTTY, 0);
            dup2(program, STDIN_FILENO);
            dup2(program, STDERR_FILENO);
        };
        const ProgramOutcome run = RunVistaloom(QStringList{"--auto", "-o", panorama} + photos, onTerminal);
        // The test's own copy of the program side must be closed before the join. While it is open
        // the reading thread gets no end of file and would wait forever.
        close(program);
        user.join();
        close(terminal);
        EXPECT_EQ(run.status, 1) << c.name << ": " << shown;
        for (const char* text : {"(Escape or Ctrl-C cancels)", "was cancelled; no panorama was written"})
            EXPECT_NE(shown.find(text), std::string::npos) << c.name << ": " << text << " in " << shown;
        QFile old(panorama);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(old.readAll(), "the old panorama") << c.name;
        // The views folder is left out because only files are listed. The list must hold the
        // panorama alone, so a partly written file under another name would show up here.
        EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{"pano.png"}) << c.name;
    }
}

// The map taking the unit square's corners to a quad (x0 y0 ... x3 y3).
std::array<double, 9> SquareToQuad(const std::array<double, 8>& q) {
    // sx and sy measure how far the quad is from a parallelogram. For the rectangle (0, 0), (4,
    // 0), (4, 3), (0, 3) both are 0, so g and h become 0 and the map only scales by 4 and 3.
    const double sx = q[0] - q[2] + q[4] - q[6], sy = q[1] - q[3] + q[5] - q[7];
    const double dx1 = q[2] - q[4], dx2 = q[6] - q[4], dy1 = q[3] - q[5], dy2 = q[7] - q[5];
    // Becomes 0 when corners 1, 2 and 3 lie on one line, and the divisions below would then fail.
    // The quad passed in must therefore be a real one.
    const double det = dx1 * dy2 - dx2 * dy1;
    // Solves the two equations that bring (1, 1) onto corner 2, by Cramer's rule. The other
    // corners then follow from the matrix: (0, 0) gives corner 0, (1, 0) corner 1 and (0, 1)
    // corner 3.
    const double g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
    return {q[2] - q[0] + g * q[2],
            q[6] - q[0] + h * q[6],
            q[0],
            q[3] - q[1] + g * q[3],
            q[7] - q[1] + h * q[7],
            q[1],
            g,
            h,
            1};
}

// Applies a row by row 3 x 3 matrix and divides by w. Points on the line where w is 0 have no
// image, so callers must keep away from it.
std::array<double, 2> Apply(const std::array<double, 9>& m, double x, double y) {
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// Unit square coordinates of a point inside the quad (by Newton steps).
std::array<double, 2> InSquare(const std::array<double, 9>& m, double x, double y) {
    // Starts in the middle of the square and moves towards the target. The test below also passes
    // corners that lie outside the middle view's quad; for those u or v ends below 0 or above 1.
    double u = 0.5, v = 0.5;
    // Runs a fixed number of steps without testing for convergence; steps after the target is
    // reached change next to nothing.
    for (int step = 0; step < 50; ++step) {
        const auto p = Apply(m, u, v);
        const double e = 1e-6;
        const auto pu = Apply(m, u + e, v), pv = Apply(m, u, v + e);
        // Estimates how the image moves with u (a and c) and with v (b and d), from points a step
        // of e away.
        const double a = (pu[0] - p[0]) / e, b = (pv[0] - p[0]) / e, c = (pu[1] - p[1]) / e,
                     d = (pv[1] - p[1]) / e;
        // Solves the 2 x 2 system for the step that removes the remaining error. For a 4 x 3
        // rectangle and target (2, 3) the first image is (2, 1.5), so rx is 0 and ry 1.5; with det
        // 12, v grows by 4 * 1.5 / 12 = 0.5 and the result is (0.5, 1).
        const double det = a * d - b * c, rx = x - p[0], ry = y - p[1];
        u += (d * rx - b * ry) / det;
        v += (a * ry - c * rx) / det;
    }
    return {u, v};
}

// Whether (x, y) lies inside the convex quad q (x0 y0 ... x3 y3).
bool InsideQuad(const std::array<double, 8>& q, double x, double y) {
    // Counts on which side of each edge the point lies; inside, all four agree, whichever way
    // round the corners run. A product of 0 counts as negative: for corners (0, 0), (4, 0), (4,
    // 3), (0, 3) the point (1, 1) gives four positives and is inside, while (1, 0) on the top edge
    // gives three and is outside.
    int positive = 0, negative = 0;
    for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        const double cross =
            (q[2 * next] - q[2 * k]) * (y - q[2 * k + 1]) - (q[2 * next + 1] - q[2 * k + 1]) * (x - q[2 * k]);
        (cross > 0 ? positive : negative) += 1;
    }
    return positive == 4 || negative == 4;
}

TEST_F(VistaloomCommandTest, AutoPerspectiveFollowsTheCamerasTurn) {
    QStringList photos;
    // Without options the sample program makes turned views, so the true placements are quads with
    // perspective and not shifted rectangles.
    const auto truth = MakeSample(PathOf("turned"), {}, photos);
    ASSERT_EQ(truth.size(), 3u);
    const ProgramOutcome run = RunVistaloom(QStringList{"--auto", "--perspective"} + photos);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto placed = ParseResultText(run.out);
    ASSERT_EQ(placed.size(), truth.size());
    // Compare in the frame of the middle view: the returned quads are mapped
    // by the projective map that takes the returned middle quad onto the true
    // one, whichever view the run chose as its vanishing point.
    const auto toPlacedMiddle = SquareToQuad(placed[1].corners);
    // The two maps share the unit square. A placed corner goes back into the square through the
    // placed middle view and out again through the true one, which removes any difference of frame
    // between the two results.
    const auto toTrueMiddle = SquareToQuad(truth[1].corners);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            const auto unit =
                InSquare(toPlacedMiddle, placed[i].corners[2 * k], placed[i].corners[2 * k + 1]);
            const auto corner = Apply(toTrueMiddle, unit[0], unit[1]);
            const double trueX = truth[i].corners[2 * k], trueY = truth[i].corners[2 * k + 1];
            // The true corner decides the tolerance, not the placed one, so a badly placed photo
            // cannot change the limit it is held to.
            const double tolerance =
                InsideQuad(truth[1].corners, trueX, trueY) ? kOverlapCornerTolerance : kFarCornerTolerance;
            EXPECT_NEAR(corner[0], trueX, tolerance) << truth[i].name << " corner " << k;
            EXPECT_NEAR(corner[1], trueY, tolerance) << truth[i].name << " corner " << k;
        }
    }
}

// Changes the variable for the started program only; the test's own environment stays as it is. An
// empty value is passed on as empty.
ProgramOutcome RunWithEnvironment(const char* name, const char* value, const QStringList& arguments) {
    ProgramOptions options;
    options.environment = {{name, value}};
    return RunVistaloom(arguments, options);
}

TEST(VistaloomCommand, MissingPlugInIsAFailureNamingIt) {
    // Even --version needs the plug-in, since its output names the library's path. Status 3 sets
    // this apart from bad usage, which gives 2.
    const ProgramOutcome run =
        RunWithEnvironment("VISTALOOM_PLUGIN", "/nonexistent/libvistaloom.so", {"--version"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("cannot load plug-in '/nonexistent/libvistaloom.so'"), std::string::npos)
        << run.err;
}

TEST(VistaloomCommand, WindowWithoutADisplayIsRefusedInsteadOfWaitingForever) {
    // Nor is there a display to ask for photos on.
    const ProgramOutcome asking = RunWithEnvironment("QT_QPA_PLATFORM", "offscreen", {});
    EXPECT_EQ(asking.status, 2) << asking.err;
    EXPECT_NE(asking.err.find("no photos given"), std::string::npos) << asking.err;
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    const ProgramOutcome run = RunWithEnvironment("QT_QPA_PLATFORM", "offscreen", photos);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
}

TEST(VistaloomCommand, VersionAndHelp) {
    const ProgramOutcome version = RunVistaloom({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // output begins. The slash after the label requires an absolute path.
    EXPECT_EQ(version.out.rfind("vistaloom 1.0\nplug-in: /", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("libvistaloom.so\n"), std::string::npos) << version.out;
    const ProgramOutcome help = RunVistaloom({"--help"});
    EXPECT_EQ(help.status, 0);
    // Looks for the options on standard output, where requested help belongs; hints about wrong
    // usage go to standard error.
    for (const char* option : {"--auto", "--script", "--screenshot", "--output", "--result", "Examples:"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(VistaloomCommand, SampleHelpIsNoUsageError) {
    const QString sample = QStringLiteral(VISTALOOM_SAMPLE_PROGRAM);
    // Asking for the usage text and being shown it after a mistake must differ: the first goes to
    // standard output with status 0, the second to standard error with status 2.
    const ProgramOutcome help = RunProgram(sample, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("usage: vistaloom-sample"), std::string::npos) << help.out;
    const ProgramOutcome wrong = RunProgram(sample, {"--bogus"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("usage: vistaloom-sample"), std::string::npos) << wrong.err;
}

TEST(VistaloomCommand, SessionWithoutRuntimeFolderRunsWithoutQtsNotice) {
    const QStringList photos = PhotoSetArguments("hill");
    if (photos.isEmpty()) GTEST_SKIP() << "photo set hill is missing";
    // Qt takes an empty value for none.
    const ProgramOutcome run = RunWithEnvironment("XDG_RUNTIME_DIR", "", QStringList{"--auto"} + photos);
    EXPECT_EQ(run.status, 0) << run.err;
    // Looks for the variable's name, which Qt's notice would contain, so the test does not depend
    // on the rest of its wording.
    EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vl::host
