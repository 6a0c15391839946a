// What the work area's shortcuts leave on screen: a batch of placements and
// returns rendered once, and the drag steps that copy the picture without the
// dragged piece instead of rendering it, both against the picture the plain
// way of rendering gives.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

constexpr int32_t kViewWidth = 420;
constexpr int32_t kViewHeight = 300;
// A quarter turn's small part: the piece turned by it is feathered along seams.
constexpr double kTilt = 0.2;

// An opaque raster of width x height whose bytes change from pixel to pixel,
// so that any difference in feathering shows in the picture.
HostPtr<TColorRaster> Textured(int32_t width, int32_t height, uint32_t seed) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, width, height}));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const auto value = static_cast<uint32_t>(x * 7 + y * 13) + seed * 0x00102030u;
            raster->SetPixel(y, x, 0xFF000000u | (value & 0x00FFFFFFu));
        }
    return raster;
}

// Overlapping pieces of several sizes, the fourth turned when tilted.
struct PieceLayout {
    int32_t width, height;
    IntPoint topLeft;
};
constexpr PieceLayout kPieces[] = {
    {120, 90, {20, 20}},   {110, 95, {100, 40}}, {130, 80, {60, 90}},
    {100, 100, {170, 70}}, {90, 120, {240, 30}}, {140, 70, {150, 170}},
};
constexpr int kTurnedPiece = 3;
const char* const kNames[] = {"p0", "p1", "p2", "p3", "p4", "p5"};

void Lay(UICanvas& canvas, bool tilted) {
    canvas.SetSnap(false);
    for (int i = 0; i < static_cast<int>(std::size(kPieces)); ++i) {
        const PieceLayout& layout = kPieces[i];
        TPiece* piece =
            canvas.AddPiece(Textured(layout.width, layout.height, static_cast<uint32_t>(i)), kNames[i], {});
        piece->MoveTo(layout.topLeft);
        if (tilted && i == kTurnedPiece) piece->Rotate(kTilt);
    }
    canvas.Render(kAllRect, false);
}

// The first pixel of area where the pictures differ, as text; empty when none.
std::string FirstDifference(const UICanvas& a, const UICanvas& b, const IntRect& area) {
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            if (*a.PixelAddress(x, y) != *b.PixelAddress(x, y))
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
    return {};
}

TEST(CanvasBatch, RendersAndNotifiesOnceWithTheOneByOneResult) {
    // Placements, returns and moves, as the start-up and a host's arrangement
    // make them; a composition with a turned piece is redrawn whole at the
    // end, as those callers do (seams make a picture depend on the areas
    // rendered, batched or not).
    static const struct {
        const char* name;
        bool tilted;
        bool redrawViewAtEnd;
    } kCases[] = {
        {"rectangles", false, false},
        {"a turned piece", true, true},
    };
    const auto arrange = [](UICanvas& canvas) {
        canvas.ReturnToLightbox("p1");
        canvas.ReturnToLightbox("p4");
        canvas.FindInStrip("p1")->MoveTo({200, 150});
        canvas.TakeFromLightbox("p1");
        canvas.GetPiece(0)->MoveBy({5, 3});
        canvas.RedrawRect(canvas.GetPiece(0)->GetBounds().Inset(-5, -3));
        canvas.PiecesChanged();
    };
    for (const auto& c : kCases) {
        UICanvas oneByOne(kViewWidth, kViewHeight, nullptr), batched(kViewWidth, kViewHeight, nullptr);
        Lay(oneByOne, c.tilted);
        Lay(batched, c.tilted);
        oneByOne.SetHistoryEnabled(true);
        batched.SetHistoryEnabled(true);
        oneByOne.RecordHistory();
        batched.RecordHistory();

        arrange(oneByOne);
        {
            UICanvas::Batch batch(batched);
            arrange(batched);
            UICanvas::Batch inner(batched);
            inner.Finish();
            EXPECT_NE(FirstDifference(oneByOne, batched, oneByOne.GetViewRect()), "")
                << c.name << ": nothing is drawn before the outermost batch finishes";
            batch.Finish();
        }
        if (c.redrawViewAtEnd) {
            oneByOne.RedrawRect(oneByOne.GetViewRect());
            batched.RedrawRect(batched.GetViewRect());
        }

        EXPECT_EQ(FirstDifference(oneByOne, batched, oneByOne.GetViewRect()), "") << c.name;
        ASSERT_EQ(batched.CountPieces(), oneByOne.CountPieces()) << c.name;
        for (int32_t i = 0; i < batched.CountPieces(); ++i) {
            EXPECT_STREQ(batched.GetPiece(i)->GetName(), oneByOne.GetPiece(i)->GetName()) << c.name;
            EXPECT_EQ(batched.GetPiece(i)->GetCorners(), oneByOne.GetPiece(i)->GetCorners()) << c.name;
        }
        EXPECT_EQ(batched.CountLightbox(), oneByOne.CountLightbox()) << c.name;
        // The batch is one step of the history: undo goes back to before it.
        ASSERT_TRUE(batched.Undo()) << c.name;
        EXPECT_FALSE(batched.CanUndo()) << c.name;
        EXPECT_EQ(batched.CountPieces(), static_cast<int32_t>(std::size(kPieces))) << c.name;
    }
}

TEST(CanvasBatch, ABatchLeftByAnExceptionDropsWhatWaitedAndRendersAgainAfterwards) {
    UICanvas canvas(kViewWidth, kViewHeight, nullptr);
    Lay(canvas, false);
    try {
        UICanvas::Batch batch(canvas);
        canvas.ReturnToLightbox("p2");
        throw std::runtime_error("a step failed");
    } catch (const std::runtime_error&) {
    }
    // Not inside a batch any more: a redraw renders at once.
    canvas.RedrawRect(canvas.GetViewRect());
    UICanvas reference(kViewWidth, kViewHeight, nullptr);
    Lay(reference, false);
    reference.ReturnToLightbox("p2");
    EXPECT_EQ(FirstDifference(canvas, reference, canvas.GetViewRect()), "");
}

TEST(DragSteps, EveryStepShowsWhatRenderingWithoutTheDraggedPieceShows) {
    // A drag along, past the kept picture's margin, and back; over
    // rectangles the kept picture is copied, with a turned piece every step
    // renders.
    static const struct {
        const char* name;
        bool tilted;
    } kCases[] = {{"rectangles", false}, {"a turned piece", true}};
    constexpr int kSteps = 24;
    constexpr IntPoint kStep{5, 3};
    for (const auto& c : kCases) {
        UICanvas dragged(kViewWidth, kViewHeight, nullptr);
        Lay(dragged, c.tilted);
        const IntPoint grab = dragged.GetPiece(2)->GetBounds().Center();
        dragged.MouseDown(grab);
        ASSERT_STREQ(dragged.GetSelectedPiece()->GetName(), "p2") << c.name;
        IntPoint pointer = grab;
        for (int step = 0; step < 2 * kSteps; ++step) {
            pointer = pointer + (step < kSteps ? kStep : -kStep);
            dragged.MouseMove(pointer);
            const IntRect area = dragged.GetUpdateRect();

            UICanvas plain(kViewWidth, kViewHeight, nullptr);
            Lay(plain, c.tilted);
            plain.GetPiece(2)->MoveTo(dragged.GetPiece(2)->GetBounds().TopLeft());
            plain.SetSelectedIndex(2);
            plain.RedrawWithoutSelected(area);
            ASSERT_EQ(FirstDifference(dragged, plain, area), "") << c.name << ", step " << step;
            if (!c.tilted) {
                // Outside the step's area too: every pixel renders on its own.
                plain.RedrawWithoutSelected(plain.GetViewRect());
                ASSERT_EQ(FirstDifference(dragged, plain, plain.GetViewRect()), "")
                    << c.name << ", step " << step;
            }
        }
        dragged.MouseUp(pointer);
    }
}

}  // namespace
}  // namespace vl
