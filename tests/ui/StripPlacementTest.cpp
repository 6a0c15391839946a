// A double click on a thumbnail of the strip places the photo by matching:
// what becomes of it and what the status line's report says, when it
// matches, when it matches nothing and when Escape cancels the matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

// A work area and its strip holding "first" and "neighbour" (views of one
// scene that overlap) and "flat" (nothing to match).
struct StripFixture {
    StripFixture() : work(600, 400, nullptr), strip(400, 38, nullptr) {
        work.AddPiece(test::ColorView({0, 0, kWidth, kHeight}, {0, 0}), "first", {});
        work.AddPiece(test::ColorView({0, 0, kWidth, kHeight}, {70, 20}), "neighbour", {});
        work.AddPiece(test::GreyRaster(kWidth, kHeight), "flat", {});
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

}  // namespace
}  // namespace vl
