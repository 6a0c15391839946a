// A user's session with the tools in the real program on the real dialog
// manager (offscreen), on the hill photos: every photo placed by double
// click, one dragged off and snapped back, one turned in 45-degree steps,
// undo twice and redo, Perspective with a new vanishing point, the
// composition saved and opened again. Compositions saved along the way say
// where the pieces were; the arrangement opened again gives the same result.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/PhotoSets.h"
#include "support/ProgramRun.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Lets the dialog's start-up (its first timer tick) read the photos first.
const std::string kStarted = "wait 20\n";

using test::ProgramOutcome;

struct Point {
    double x = 0, y = 0;
};

// One piece of a composition file, as far as this session looks at it.
struct SavedPiece {
    std::string path;
    std::string warpTo;
    int left = 0, top = 0;
    double rotation = 0;
    std::vector<Point> corners;

    Point Centre() const {
        Point c;
        for (const Point& p : corners) c = {c.x + p.x / corners.size(), c.y + p.y / corners.size()};
        return c;
    }
    double Left() const {
        return std::min_element(corners.begin(), corners.end(), [](auto a, auto b) { return a.x < b.x; })->x;
    }
    double Right() const {
        return std::max_element(corners.begin(), corners.end(), [](auto a, auto b) { return a.x < b.x; })->x;
    }
};

std::vector<SavedPiece> ReadComposition(const std::string& path) {
    QFile file(QString::fromStdString(path));
    std::vector<SavedPiece> pieces;
    if (!file.open(QIODevice::ReadOnly)) return pieces;
    std::istringstream text(file.readAll().toStdString());
    std::string keyword;
    const auto name = [](std::istringstream& line) {
        std::string rest;
        std::getline(line >> std::ws, rest);
        return rest.substr(1, rest.size() - 2);  // between "<" and ">"
    };
    for (std::string lineText; std::getline(text, lineText);) {
        std::istringstream line(lineText);
        if (!(line >> keyword)) continue;
        if (keyword == "PIECE") pieces.emplace_back();
        if (pieces.empty()) continue;
        SavedPiece& piece = pieces.back();
        if (keyword == "PATH") piece.path = name(line);
        if (keyword == "WARPTO") piece.warpTo = name(line);
        if (keyword == "LOCATION") line >> piece.left >> piece.top;
        if (keyword == "ROTATE") line >> piece.rotation;
        if (keyword == "CORNER") {
            Point p;
            line >> p.x >> p.y;
            piece.corners.push_back(p);
        }
    }
    return pieces;
}

// The view scale a composition file was saved at; 0 when it has none.
double ViewScaleOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    std::istringstream text(file.readAll().toStdString());
    for (std::string keyword; text >> keyword;) {
        if (keyword != "VISSCALE") continue;
        double scale = 0;
        text >> scale;
        return scale;
    }
    return 0;
}

// The corners of every line of a result text, in order.
std::vector<Point> ResultCorners(const std::string& result) {
    std::vector<Point> corners;
    std::istringstream lines(result);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("fCorners=");
        if (at == std::string::npos) continue;
        std::istringstream values(line.substr(at + std::string("fCorners=").size()));
        for (Point p; values >> p.x >> p.y;) corners.push_back(p);
    }
    return corners;
}

std::string At(Point p) {
    return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y));
}

class ToolsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        photos_ = test::PhotoSetArguments("hill");
        if (photos_.size() != 3) GTEST_SKIP() << "the hill photos are missing in " << VISTALOOM_PHOTOS_DIR;
    }
    std::string PathOf(const std::string& name) const {
        return folder_.filePath(QString::fromStdString(name)).toStdString();
    }

    // Runs the program on the hill photos with the script (and arguments).
    ProgramOutcome Run(const std::string& script, QStringList arguments = {}) {
        const std::string scriptPath = PathOf("script" + std::to_string(runs_++) + ".txt");
        EXPECT_TRUE(test::WriteFile(QString::fromStdString(scriptPath), script.c_str()));
        return test::RunVistaloom(
            arguments + QStringList{"--script", QString::fromStdString(scriptPath)} + photos_,
            test::Offscreen());
    }
    QStringList Opening(const std::string& composition) const {
        return {"--composition", QString::fromStdString(composition)};
    }
    // Script lines that save the composition to name through button 1001.
    std::string Save(const std::string& name) const { return "savefile " + PathOf(name) + "\nclick 1001\n"; }

    // Photo 1 dragged to the end of the strip's row; photos 2 and 3 placed by
    // double clicks (they match at every zoom); photo 1 then dragged out of
    // the strip onto the work area, below and left of them (the strip lies
    // above the work area, so a point far below the strip is on it). Saved
    // as name, then OK.
    void ArrangeAll(const std::string& name) {
        std::string arrange =
            kStarted + "press 1016 10 10\nmove 1016 200 10\nmove 1016 400 10\nrelease 1016 400 10\n";
        for (int k = 0; k < 2; ++k)
            arrange +=
                "press 1016 10 10\nrelease 1016 10 10\npress 1016 10 10 dbl\nrelease 1016 10 10 dbl\nwait "
                "10\n";
        arrange +=
            "press 1016 10 10\nmove 1016 10 40\nmove 1016 20 300\nmove 1016 20 320\nrelease 1016 20 320\n";
        const ProgramOutcome placed = Run(arrange + Save(name) + "ok\n");
        EXPECT_EQ(placed.status, 0) << placed.err;
    }

    QTemporaryDir folder_;
    QStringList photos_;
    int runs_ = 0;
};

TEST_F(ToolsWindowTest, ASessionWithEveryToolEndsWhereItsSavedCompositionOpens) {
    ArrangeAll("placed.vlm");
    ASSERT_EQ(ReadComposition(PathOf("placed.vlm")).size(), 3u) << "all three on the work area";

    // Where the pieces lie once that composition is opened, left to right.
    const ProgramOutcome opened = Run(kStarted + Save("opened.vlm"), Opening(PathOf("placed.vlm")));
    std::vector<SavedPiece> start = ReadComposition(PathOf("opened.vlm"));
    ASSERT_EQ(start.size(), 3u) << opened.err;
    std::vector<int> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return start[a].Left() < start[b].Left(); });
    const SavedPiece& first = start[order[0]];
    const SavedPiece& middle = start[order[1]];
    const SavedPiece& last = start[order[2]];
    ASSERT_LT(middle.Right(), last.Right());
    // A point on the last piece only, right of the middle one.
    const Point onLast{(middle.Right() + last.Right()) / 2, last.Centre().y};
    const Point c = first.Centre();

    std::string session = kStarted;
    // The last photo dragged off its place (still overlapping) and dropped: it snaps back.
    session += "press 1042 " + At(onLast) + "\n";
    for (int step = 1; step <= 4; ++step)
        session += "move 1042 " + At({onLast.x + 10 * step, onLast.y + 6 * step}) + "\n";
    session += "release 1042 " + At({onLast.x + 40, onLast.y + 24}) + "\n" + Save("snapped.vlm");
    // A press on empty canvas clears the selection, so that Rotate takes the
    // piece under the pointer: the first, turned with Shift from the left of
    // its centre to below-left of straight up.
    session += "press 1042 8 8\nrelease 1042 8 8\nkey r\npress 1042 " + At({c.x - 60, c.y}) + "\n";
    for (const Point v : {Point{-60, -20}, Point{-50, -40}, Point{-30, -55}})
        session += "move 1042 " + At({c.x + v.x, c.y + v.y}) + " shift\n";
    session += "release 1042 " + At({c.x - 30, c.y - 55}) + " shift\n" + Save("turned.vlm");
    session += "key z ctrl\nkey z ctrl\n" + Save("undone.vlm") + "key z ctrl,shift\n" + Save("redone.vlm");
    // Perspective, then the middle photo made the vanishing point.
    session += "click 1007\nwait 10\nkey v\npress 1042 " + At(middle.Centre()) + "\nrelease 1042 " +
               At(middle.Centre()) + "\n" + Save("final.vlm") + "ok\n";
    const ProgramOutcome worked = Run(session, Opening(PathOf("placed.vlm")));
    ASSERT_EQ(worked.status, 0) << worked.err;

    const std::vector<SavedPiece> snapped = ReadComposition(PathOf("snapped.vlm"));
    ASSERT_EQ(snapped.size(), 3u);
    EXPECT_NEAR(snapped[order[2]].left, last.left, 3) << "snapped back onto its neighbour";
    EXPECT_NEAR(snapped[order[2]].top, last.top, 3);

    const std::vector<SavedPiece> turned = ReadComposition(PathOf("turned.vlm"));
    ASSERT_EQ(turned.size(), 3u);
    const double eighths = turned[order[0]].rotation / (std::numbers::pi / 4);
    EXPECT_NE(std::lround(eighths), 0) << "turned";
    EXPECT_NEAR(eighths, std::round(eighths), 1e-5) << "in 45-degree steps (the file keeps six decimals)";

    const std::vector<SavedPiece> undone = ReadComposition(PathOf("undone.vlm"));
    const std::vector<SavedPiece> redone = ReadComposition(PathOf("redone.vlm"));
    ASSERT_EQ(undone.size(), 3u);
    ASSERT_EQ(redone.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // Photos placed by matching carry the turn the match found.
        EXPECT_EQ(undone[k].rotation, start[k].rotation) << k;
        EXPECT_EQ(undone[k].left, start[k].left) << "two undos go back to the opening: " << k;
        EXPECT_EQ(undone[k].top, start[k].top) << k;
        EXPECT_EQ(redone[k].left, snapped[k].left) << "the redo brings the drop back: " << k;
        EXPECT_EQ(redone[k].rotation, snapped[k].rotation) << k;
    }

    const std::vector<SavedPiece> final = ReadComposition(PathOf("final.vlm"));
    ASSERT_EQ(final.size(), 3u);
    EXPECT_TRUE(std::any_of(final.begin(), final.end(), [](const SavedPiece& p) {
        return !p.warpTo.empty();
    })) << "saved in perspective";

    const ProgramOutcome reopened = Run(kStarted + "ok\n", Opening(PathOf("final.vlm")));
    ASSERT_EQ(reopened.status, 0) << reopened.err;
    // The result places the arrangement's bounds at the origin; opened
    // again, the pieces' whole-pixel bounds may start a pixel apart, so the
    // arrangements are compared relative to the first corner.
    const std::vector<Point> was = ResultCorners(worked.out), is = ResultCorners(reopened.out);
    ASSERT_EQ(was.size(), 12u) << worked.out;
    ASSERT_EQ(is.size(), was.size()) << reopened.out;
    for (std::size_t k = 0; k < was.size(); ++k) {
        EXPECT_NEAR(is[k].x - is[0].x, was[k].x - was[0].x, 0.01) << "corner " << k << "\n" << reopened.out;
        EXPECT_NEAR(is[k].y - is[0].y, was[k].y - was[0].y, 0.01) << "corner " << k;
    }
}

// The Zoom tool in and (with Alt) out at a point, the Move View tool, and the
// space bar lending the hand to the Select tool and giving it back.
TEST_F(ToolsWindowTest, ZoomAndMoveViewChangeTheViewNotTheArrangement) {
    ArrangeAll("placed.vlm");
    const std::vector<SavedPiece> placed = ReadComposition(PathOf("placed.vlm"));
    ASSERT_EQ(placed.size(), 3u);
    const double zoom = ViewScaleOf(PathOf("placed.vlm"));
    ASSERT_LT(zoom, 1.0) << "fitted to the work area";

    std::string script = kStarted + Save("opened.vlm");
    script += "key z\npress 1042 300 200\nrelease 1042 300 200\n" + Save("in.vlm");
    script += "press 1042 300 200 alt\nrelease 1042 300 200 alt\n" + Save("out.vlm");
    script += "key h\npress 1042 100 100\nmove 1042 115 110\nmove 1042 130 120\nrelease 1042 130 120\n" +
              Save("moved.vlm");
    script += "key a\nkeydown space\npress 1042 100 100\nmove 1042 90 105\nmove 1042 75 110\n";
    script += "release 1042 75 110\nkeyup space\n" + Save("hand.vlm");
    script += "press 1042 8 8\nmove 1042 30 30\nmove 1042 50 50\nrelease 1042 50 50\n" + Save("select.vlm");
    const ProgramOutcome run = Run(script, Opening(PathOf("placed.vlm")));
    EXPECT_EQ(run.status, 1) << "the script ends with the dialog open: " << run.err;

    EXPECT_DOUBLE_EQ(ViewScaleOf(PathOf("in.vlm")), zoom + 0.125);
    EXPECT_DOUBLE_EQ(ViewScaleOf(PathOf("out.vlm")), zoom);
    const std::vector<SavedPiece> out = ReadComposition(PathOf("out.vlm"));
    const std::vector<SavedPiece> moved = ReadComposition(PathOf("moved.vlm"));
    const std::vector<SavedPiece> hand = ReadComposition(PathOf("hand.vlm"));
    const std::vector<SavedPiece> select = ReadComposition(PathOf("select.vlm"));
    ASSERT_EQ(out.size(), 3u);
    ASSERT_EQ(moved.size(), 3u);
    ASSERT_EQ(hand.size(), 3u);
    ASSERT_EQ(select.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(moved[k].left - out[k].left, 30) << "Move View moves every piece: " << k;
        EXPECT_EQ(moved[k].top - out[k].top, 20) << k;
        EXPECT_EQ(hand[k].left - moved[k].left, -25) << "the space bar's hand moves the view: " << k;
        EXPECT_EQ(hand[k].top - moved[k].top, 10) << k;
        EXPECT_EQ(select[k].left, hand[k].left) << "back to Select: a drag on empty canvas moves nothing";
        EXPECT_EQ(select[k].top, hand[k].top) << k;
    }
}

// In Perspective mode a double click on a thumbnail only explains itself;
// Escape closes the dialog as Cancel does, except in reset mode (Alt held).
TEST_F(ToolsWindowTest, EscapeCancelsAndADoubleClickInPerspectiveAlerts) {
    const std::string script = kStarted +
                               "click 1007\npress 1016 10 10\nrelease 1016 10 10\npress 1016 10 10 dbl\n"
                               "release 1016 10 10 dbl\nkey escape alt\nscreenshot " +
                               PathOf("alt.png") + "\nkey escape\nscreenshot " + PathOf("after.png") + "\n";
    const ProgramOutcome run = Run(script);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(
        run.err.find("alert: Using double-click to auto place images is only available in Normal mode."),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(PathOf("alt.png"))) << "Alt+Escape leaves the dialog open";
    EXPECT_FALSE(fs::exists(PathOf("after.png"))) << "Escape closed it";
}

}  // namespace
}  // namespace vl
