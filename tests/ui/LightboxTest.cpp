// The strip's row of thumbnails, its scrolling and reordering, without a
// dialog.
#include <gtest/gtest.h>

#include "UIFixtures.h"
#include "model/TPiece.h"
#include "ui/Lightbox.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

using test::AddAt;

// A work area with pieces of the given widths (all 64 high) and a strip
// 38 pixels high holding their thumbnails.
struct StripFixture {
    explicit StripFixture(std::initializer_list<int32_t> widths, int32_t stripWidth = 285)
        : work(600, 400, nullptr), strip(stripWidth, 38, nullptr) {
        int32_t i = 0;
        for (int32_t w : widths) {
            names[i][0] = static_cast<char>('a' + i);
            AddAt(work, names[i], w, 64, {0, 0});
            ++i;
        }
        for (int32_t k = 0; k < work.CountPieces(); ++k) strip.AddThumbnail(*work.GetPiece(k));
        work.ReturnAll();
    }
    IntRect Thumb(int32_t i) const { return strip.GetPiece(i)->GetBounds(); }

    char names[26][2] = {};  // a to z
    UICanvas work;
    Lightbox strip;
};

TEST(Lightbox, ThumbnailsFormARowFromFourThree) {
    StripFixture f({64, 128});
    ASSERT_EQ(f.strip.CountPieces(), 2);
    EXPECT_EQ(f.Thumb(0).TopLeft(), (IntPoint{4, 3}));
    EXPECT_EQ(f.Thumb(0).Height(), 38 - 6);
    EXPECT_EQ(f.Thumb(0).Width(), 32);
    EXPECT_EQ(f.Thumb(1).TopLeft(), (IntPoint{f.Thumb(0).right + 4, 3}));
    EXPECT_EQ(f.Thumb(1).Width(), 64);
}

TEST(Lightbox, SyncHidesThumbnailsOfPlacedPiecesAndClosesTheRow) {
    StripFixture f({64, 64, 64});
    f.work.TakeFromLightbox("a");
    f.strip.SyncWith(f.work);
    ASSERT_EQ(f.strip.CountPieces(), 2);
    EXPECT_STREQ(f.strip.GetPiece(0)->GetName(), "b");
    EXPECT_EQ(f.Thumb(0).TopLeft(), (IntPoint{4, 3}));
    f.work.ReturnAll();
    f.strip.SyncWith(f.work);
    EXPECT_EQ(f.strip.CountPieces(), 3);
    EXPECT_EQ(f.strip.CountLightbox(), 0);
}

TEST(Lightbox, ScrollButtonsPageThroughTheRowAndStopAtItsEnds) {
    // Twenty thumbnails 32 wide, 36 apart from x 4: a 285-pixel view shows
    // 0 to 6 whole and cuts 7 at its right edge.
    StripFixture f({64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64});
    EXPECT_EQ(f.Thumb(7).right, 288);
    f.strip.ScrollStrip(Lightbox::kScrollRightItem);
    EXPECT_EQ(f.Thumb(7).left, 4) << "the cut thumbnail comes first";
    f.strip.ScrollStrip(Lightbox::kScrollRightItem);
    EXPECT_EQ(f.strip.GetPiecesBounds().right, 285 - 4) << "the last page ends a gap inside the view";
    f.strip.ScrollStrip(Lightbox::kScrollRightItem);
    EXPECT_EQ(f.strip.GetPiecesBounds().right, 285 - 4) << "nothing left to scroll";
    // Back: the thumbnail cut at the left edge (12, from -3 to 29) comes last.
    EXPECT_EQ(f.Thumb(12).left, -3);
    f.strip.ScrollStrip(Lightbox::kScrollLeftItem);
    EXPECT_EQ(f.Thumb(12).right, 285 - 4);
    f.strip.ScrollStrip(Lightbox::kScrollLeftItem);
    EXPECT_EQ(f.Thumb(0).left, 4) << "the row's start a gap inside the view";
    f.strip.ScrollStrip(Lightbox::kScrollLeftItem);
    EXPECT_EQ(f.Thumb(0).left, 4) << "nothing left to scroll";
}

TEST(Lightbox, AThumbnailWiderThanTheViewStillScrolls) {
    // Three thumbnails of 96 pixels: 4 + 3 x 100 = 304 > 285.
    StripFixture f({192, 192, 192}, 90);
    const int32_t before = f.Thumb(0).left;
    f.strip.ScrollStrip(Lightbox::kScrollRightItem);
    EXPECT_EQ(before - f.Thumb(0).left, 100) << "one thumbnail and its gap";
}

TEST(Lightbox, CannotScrollWithOneThumbnailOrARowThatFits) {
    EXPECT_FALSE(StripFixture({1000}).strip.CanScroll());
    EXPECT_FALSE(StripFixture({64, 64}).strip.CanScroll());
}

TEST(Lightbox, DragReordersTheRow) {
    static const struct {
        int32_t from;
        int32_t dropX;  // pointer x on release
        const char* order;
    } kCases[] = {
        {0, 90, "bac"},   // between the centres of b and c
        {0, 200, "bca"},  // past the last centre
        {2, 0, "cab"},    // before the first centre
        {1, 10, "bac"},   // before the first centre, from the middle
        {1, 60, "abc"},   // its own place
    };
    for (const auto& c : kCases) {
        StripFixture f({64, 64, 64});  // thumbnails 32 wide at 4, 40, 76
        f.strip.SetTool(UICanvas::kToolSelect);
        const IntPoint press = f.Thumb(c.from).Center();
        f.strip.MouseDown(press);
        f.strip.MouseMove({c.dropX, press.y});
        f.strip.MouseUp({c.dropX, press.y});
        std::string order;
        for (int32_t i = 0; i < 3; ++i) order += f.strip.GetPiece(i)->GetName();
        EXPECT_EQ(order, c.order) << "from " << c.from << " to x " << c.dropX;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(f.Thumb(i).TopLeft(), (IntPoint{4 + 36 * i, 3})) << "slot " << i << " from " << c.from;
    }
}

}  // namespace
}  // namespace vl
