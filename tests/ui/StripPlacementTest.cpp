// A double click on a thumbnail of the strip places the photo by matching:
// what becomes of it and what the status line's report says, when it
// matches, when it matches nothing and when Escape cancels the matching.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "UIFixtures.h"
#include "assembly/Pictures.h"
#include "base/THostContext.h"
#include "support/FakeHost.h"
#include "ui/Lightbox.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

// A work area and its strip holding views of one scene from the given
// origins (by default "first" and "neighbour", which overlap, and "flat",
// with nothing to match).
struct StripView {
    const char* name;
    IntPoint origin;
    bool flat = false;
};
const StripView kDefaultViews[] = {{"first", {0, 0}}, {"neighbour", {70, 20}}, {"flat", {}, true}};

struct StripFixture {
    explicit StripFixture(std::initializer_list<StripView> views = {kDefaultViews[0], kDefaultViews[1],
                                                                    kDefaultViews[2]})
        : work(600, 400, nullptr), strip(400, 38, nullptr) {
        for (const StripView& view : views)
            work.AddPiece(view.flat ? test::GreyRaster(kWidth, kHeight)
                                    : test::ColorView({0, 0, kWidth, kHeight}, view.origin),
                          view.name, {});
        for (int32_t k = 0; k < work.CountPieces(); ++k) strip.AddThumbnail(*work.GetPiece(k));
        work.ReturnAll();
        work.SetSnap(false);
    }

    // The double click on the thumbnail named name.
    void DoubleClick(const char* name) {
        for (int32_t i = 0; i < strip.CountPieces(); ++i)
            if (std::strcmp(strip.GetPiece(i)->GetName(), name) == 0) {
                const IntPoint centre = strip.GetPiece(i)->GetBounds().Center();
                strip.MouseDown(centre);
                strip.MouseUp(centre);
                work.AutoPlaceFromStrip(strip);
                return;
            }
        FAIL() << name << " is not in the strip";
    }

    UICanvas work;
    Lightbox strip;
};

TEST(StripPlacement, TheReportSaysWhatBecameOfTheDoubleClickedPhoto) {
    static const struct {
        const char* name;
        bool escapeHeld;
        bool placed;
        const char* report;  // its start; empty: no report
    } kCases[] = {
        {"neighbour", false, true, "neighbour placed by matching against first (shift match, confidence "},
        {"flat", false, false, "No match found for flat: no part of it matches a placed photo"},
        {"neighbour", true, false, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + (c.escapeHeld ? " with Escape held" : ""));
        // Host memory comes from the fake host while the call's context lives.
        test::FakeHost host;
        THostContext call(*host.Filter().basicSuite, &host.Filter(), host.Support());
        StripFixture f;
        f.DoubleClick("first");
        ASSERT_EQ(f.work.CountPieces(), 1);
        EXPECT_STREQ(f.work.Report().Text(), "first placed in the middle of the work area");

        if (c.escapeHeld) host.keysDown = {vlDMKeyEscape};
        f.DoubleClick(c.name);
        EXPECT_EQ(f.work.FindPiece(c.name) != nullptr, c.placed);
        EXPECT_EQ(f.work.FindInStrip(c.name) == nullptr, c.placed) << "a photo not placed stays in the strip";
        EXPECT_EQ(f.strip.CountPieces(), c.placed ? 1 : 2);
        const std::string report = f.work.Report().Text();
        EXPECT_EQ(report.substr(0, std::strlen(c.report)), c.report) << report;
        EXPECT_EQ(report.empty(), *c.report == 0) << report;
    }
}

// Views this close to where the scene puts them after the adjustment (px).
constexpr double kAdjustedTolerance = 0.5;

// Three views that all overlap: the third placed by matching meets both
// placed ones and closes a loop, so the whole composition is adjusted.
TEST(StripPlacement, AnAdjustmentAfterALoopClosingPlacementIsItsOwnStepThatUndoTakesBackExactly) {
    test::FakeHost host;
    THostContext call(*host.Filter().basicSuite, &host.Filter(), host.Support());
    const IntPoint kOrigins[] = {{0, 0}, {70, 20}, {30, 60}};
    const char* const kNames[] = {"first", "second", "third"};
    StripFixture f({{kNames[0], kOrigins[0]}, {kNames[1], kOrigins[1]}, {kNames[2], kOrigins[2]}});
    UICanvas& work = f.work;
    work.SetHistoryEnabled(true);
    const auto doubleClick = [&](const char* name) { f.DoubleClick(name); };
    const auto cornersOf = [&]() {
        std::vector<DoubleQuad> corners;
        for (const char* name : kNames) corners.push_back(work.FindPiece(name)->GetCorners());
        return corners;
    };
    doubleClick("first");
    doubleClick("second");
    ASSERT_EQ(work.CountPieces(), 2);
    // Second laid 3 px aside, as a hand would leave it: its match with the
    // third and first's with the third both pull it back.
    work.FindPiece("second")->MoveTo(work.FindPiece("second")->GetBounds().TopLeft() + IntPoint{3, 0});
    work.RecordHistory();
    const DoubleQuad firstBefore = work.FindPiece("first")->GetCorners();
    const DoubleQuad secondBefore = work.FindPiece("second")->GetCorners();

    doubleClick("third");
    ASSERT_EQ(work.CountPieces(), 3);
    const std::string report = work.Report().Text();
    EXPECT_NE(report.find(". Adjusted 3 images: "), std::string::npos) << report;
    const std::vector<DoubleQuad> adjusted = cornersOf();
    EXPECT_NE(adjusted[1], secondBefore) << "the adjustment moved nothing";
    // Every view where the scene puts it against the first (the views are
    // read at the canvas's own scale here).
    for (int32_t k = 1; k < 3; ++k)
        for (int corner = 0; corner < 4; ++corner) {
            const DoublePoint offset = adjusted[std::size_t(k)][corner] - adjusted[0][corner];
            EXPECT_NEAR(offset.x, kOrigins[k].x, kAdjustedTolerance) << kNames[k] << " corner " << corner;
            EXPECT_NEAR(offset.y, kOrigins[k].y, kAdjustedTolerance) << kNames[k] << " corner " << corner;
        }

    // Undo: the placement by matching as it was, the first two untouched by it.
    ASSERT_TRUE(work.Undo());
    ASSERT_EQ(work.CountPieces(), 3);
    EXPECT_EQ(work.FindPiece("first")->GetCorners(), firstBefore);
    EXPECT_EQ(work.FindPiece("second")->GetCorners(), secondBefore);
    // Redo: the adjusted placements exactly.
    ASSERT_TRUE(work.Redo());
    EXPECT_EQ(cornersOf(), adjusted);
}

}  // namespace
}  // namespace vl
