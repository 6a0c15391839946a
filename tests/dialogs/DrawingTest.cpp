// Drawing in user items: the draw callback through the drawer and the pixel
// display (dim overlay and clipping included), drawers made for a window
// outside a draw callback, and the pixel display's refusals.
#include "DialogFixture.h"
#include "dialogs/DialogItem.h"

namespace vl::host::test {
namespace {

using DrawingTest = DialogTest;

// The alpha byte comes first, then red, green and blue, the same layout as Qt's QRgb, so screen
// pixels can be compared with it directly.
constexpr uint32_t kPicturePixel = 0xFF336699;  // red 0x33, green 0x66, blue 0x99
constexpr int32_t kPictureWidth = 4;
constexpr int32_t kPictureHeight = 3;
// The pixel under the dim overlay: each byte p becomes p + (255 - p) * 128 / 255.
const QRgb kDimmedPixel = qRgb(51 + 204 * 128 / 255, 102 + 153 * 128 / 255, 153 + 102 * 128 / 255);

// A 4 by 3 test picture that carries its own pixels, mask and descriptions. overlay points to
// veil, and map points to pixels and overlay, all inside the same object, so a Picture must be
// used where it was built: a copy would still point into the original.
struct Picture {
    uint32_t pixels[kPictureHeight][kPictureWidth];
    // The elements not listed are zero, so two pixels of the top row are dimmed and the other ten
    // keep their colour.
    uint8_t veil[kPictureHeight][kPictureWidth] = {{1, 1, 0, 0}};  // the first two pixels dimmed
    VLPixelOverlay overlay{nullptr, &veil[0][0], kPictureWidth,         1, 255, 255,
                           255,     128,         vlOverlayAlgorithmTint};
    // The steps are in bytes: 4 * 4 = 16 from row to row, 4 from pixel to pixel and 1 from one
    // colour byte to the next. The bounds run top, left, bottom, right with the last two
    // exclusive.
    VLPixelMap map{vlPixelMapVersion,
                   VLHostRect{0, 0, kPictureHeight, kPictureWidth},
                   vlImageModeRGB,
                   kPictureWidth * 4,
                   4,
                   1,
                   &pixels[0][0],
                   &overlay};
    Picture() {
        for (auto& row : pixels)
            for (uint32_t& pixel : row) pixel = kPicturePixel;
        pixels[0][2] = 0xFF00FF00;  // green, to see where a clipped part lands
    }
};

int gDraws = 0;
// Set inside the draw callback and checked after the run.
VLErr gReleaseInDraw = vlNoErr;

// Paints in layers, so order matters: black over everything, the red frame on its edge, then the
// picture twice on top. The black ground is what the test looks for wherever a picture must not
// reach.
void DrawCanvas(VLDMItemRef item, VLDMDrawerRef drawer) {
    ++gDraws;
    VLHostRect local{};
    Dm().item->GetLocalRect(item, &local);
    Dm().drawer->SetColorIndex(drawer, vlDMColorBlack);
    Dm().drawer->FillRect(drawer, &local);
    Dm().drawer->SetColorIndex(drawer, vlDMColorRed);
    Dm().drawer->FrameRect(drawer, &local);
    // Static, so it is built at the first draw and kept. The overlay taken off for the second
    // picture therefore has to be put back, or the next draw would show the first one undimmed.
    static Picture picture;
    void* port = nullptr;
    Dm().drawer->GetPlatformPort(drawer, &port);
    const VLHostRect whole{0, 0, kPictureHeight, kPictureWidth};
    Dm().display->DisplayPixels(&picture.map, &whole, 10, 10, port);
    // A source reaching outside the picture: only its inside is drawn, where it falls.
    const VLHostRect clipped{-2, 2, 2, 10};
    picture.map.overlay = nullptr;
    // The source's top left corner, column 2 and row -2, goes to (30, 30). Column c and row r of
    // the picture therefore land at (30 + c - 2, 30 + r + 2): the green pixel at column 2, row 0
    // goes to (30, 32). Only columns 2 to 3 and rows 0 to 1 lie inside the picture.
    Dm().display->DisplayPixels(&picture.map, &clipped, 30, 30, port);
    picture.map.overlay = &picture.overlay;
    gReleaseInDraw = Dm().drawer->Release(drawer);
}

TEST_F(DrawingTest, DrawCallbackShowsDrawerShapesAndThePixelDisplayWithItsDimOverlay) {
    gDraws = 0;
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMItemRef canvas = Item(dialog, kCanvas);
        Dm().item->SetDrawProc(canvas, DrawCanvas);
        Dm().item->Invalidate(canvas, nullptr);
        // Read after the invalidation, so draws made while the dialog was being shown do not
        // count. The two updates then show that Update paints before it returns, and only when
        // something is invalid.
        const int before = gDraws;
        Dm().item->Update(canvas);
        EXPECT_EQ(gDraws, before + 1);  // drawn at once
        Dm().item->Update(canvas);
        EXPECT_EQ(gDraws, before + 1);  // nothing left to draw

        const QImage shot = Screenshot(dialog);
        const QPoint origin = LiveItem(dialog, kCanvas).Bounds().topLeft();
        const QSize size = LiveItem(dialog, kCanvas).Bounds().size();
        // Turns points of the canvas into points of the window's picture, so the numbers below
        // match those used in DrawCanvas.
        const auto at = [&](int x, int y) { return shot.pixel(origin + QPoint(x, y)); };
        EXPECT_EQ(at(0, 0), qRgb(255, 0, 0));
        // The far corner is at size - 1: the frame lies inside the local rectangle, not around it.
        EXPECT_EQ(at(size.width() - 1, size.height() - 1), qRgb(255, 0, 0));
        EXPECT_EQ(at(1, 1), qRgb(0, 0, 0));
        // With the integer division the dimmed colour is (153, 178, 204); for red, 204 * 128 / 255
        // is 102, and 51 + 102 = 153.
        EXPECT_EQ(at(10, 10), kDimmedPixel);
        EXPECT_EQ(at(11, 10), kDimmedPixel);
        // The last column of the picture, past the two dimmed pixels at 10 and 11 and the green
        // one at 12.
        EXPECT_EQ(at(13, 10), QRgb(kPicturePixel));
        EXPECT_EQ(at(13, 12), QRgb(kPicturePixel));
        EXPECT_EQ(at(14, 10), qRgb(0, 0, 0));  // right of the picture
        // The clipped source: its picture part (2, 0) lands two rows down.
        EXPECT_EQ(at(30, 32), qRgb(0, 255, 0));
        // Column 3, row 1 of the picture, the last one inside the source. The next two checks are
        // just outside: y 31 would be row -1 and x 32 would be column 4.
        EXPECT_EQ(at(31, 33), QRgb(kPicturePixel));
        EXPECT_EQ(at(30, 31), qRgb(0, 0, 0));
        EXPECT_EQ(at(32, 32), qRgb(0, 0, 0));
    });
    EXPECT_EQ(gReleaseInDraw, vlParamErr);  // a draw callback's drawer is not the plug-in's
}

// Draws with no draw callback at all, through a drawer made for the window of the canvas.
// Coordinates count from the canvas's top left corner, and the picture is taken only after
// Release, which is what brings the drawing to the screen.
TEST_F(DrawingTest, DrawerMadeForAWindowReachesTheScreenAtItsRelease) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMWindowRef window = nullptr;
        ASSERT_EQ(Dm().item->GetWindow(Item(dialog, kCanvas), &window), vlNoErr);
        VLDMDrawerRef drawer = nullptr;
        ASSERT_EQ(Dm().drawer->CreateForWindow(window, &drawer), vlNoErr);
        // Channels run from 0 to 65535, so this is full green and blue, read back as (0, 255,
        // 255).
        Dm().drawer->SetColorRGB(drawer, 0, 65535, 65535);
        // Right and bottom are exclusive: pixels 20 to 29 are filled, which the checks at 29 and
        // 30 pin down.
        const VLHostRect square{20, 20, 30, 30};
        Dm().drawer->FillRect(drawer, &square);
        // Points give the horizontal value first, unlike rectangles, which begin with the top. The
        // edge pixels at y 5 and x 60 are themselves drawn.
        const VLHostPoint triangle[] = {{40, 5}, {60, 5}, {60, 25}};
        Dm().drawer->SetColorIndex(drawer, vlDMColorRed);
        Dm().drawer->FramePolygon(drawer, triangle, 3);
        ASSERT_EQ(Dm().drawer->Release(drawer), vlNoErr);
        EXPECT_EQ(Dm().drawer->Release(drawer), vlParamErr);  // released already

        const QImage shot = Screenshot(dialog);
        const QPoint origin = LiveItem(dialog, kCanvas).Bounds().topLeft();
        EXPECT_EQ(shot.pixel(origin + QPoint(25, 25)), qRgb(0, 255, 255));
        EXPECT_EQ(shot.pixel(origin + QPoint(29, 29)), qRgb(0, 255, 255));
        EXPECT_NE(shot.pixel(origin + QPoint(30, 30)), qRgb(0, 255, 255));
        EXPECT_EQ(shot.pixel(origin + QPoint(50, 5)), qRgb(255, 0, 0));   // the polygon's top edge
        EXPECT_EQ(shot.pixel(origin + QPoint(60, 15)), qRgb(255, 0, 0));  // its right edge
    });
}

void DrawBlue(VLDMItemRef item, VLDMDrawerRef drawer) {
    VLHostRect local{};
    Dm().item->GetLocalRect(item, &local);
    Dm().drawer->SetColorRGB(drawer, 0, 0, 65535);
    Dm().drawer->FillRect(drawer, &local);
}

// The callback's blue is painted first, then a separate drawer adds only a red outline. The blue
// at (20, 20) and (50, 50) must survive, so releasing that drawer may not replace the pixels it
// did not draw with older or empty content.
TEST_F(DrawingTest, OutlineDrawnAfterAScreenRepaintKeepsWhatTheCallbackDrewAroundIt) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        Spin(20);  // the window is on the screen: repaints go straight there
        VLDMItemRef canvas = Item(dialog, kCanvas);
        Dm().item->SetDrawProc(canvas, DrawBlue);
        // Update paints only what is invalid, so without this the new callback might not run
        // before the outline is drawn.
        Dm().item->Invalidate(canvas, nullptr);
        Dm().item->Update(canvas);
        VLDMWindowRef window = nullptr;
        Dm().item->GetWindow(canvas, &window);
        VLDMDrawerRef drawer = nullptr;
        Dm().drawer->CreateForWindow(window, &drawer);
        const VLHostRect outline{10, 10, 30, 30};
        Dm().drawer->SetColorIndex(drawer, vlDMColorRed);
        Dm().drawer->FrameRect(drawer, &outline);
        Dm().drawer->Release(drawer);
        const QImage shot = Screenshot(dialog);
        const QPoint origin = LiveItem(dialog, kCanvas).Bounds().topLeft();
        EXPECT_EQ(shot.pixel(origin + QPoint(10, 10)), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(origin + QPoint(20, 20)), qRgb(0, 0, 255));  // inside the outline
        EXPECT_EQ(shot.pixel(origin + QPoint(50, 50)), qRgb(0, 0, 255));
    });
}

// The drawer and its port stay valid through all the cases, so each refusal comes from the
// argument that was changed. Row bytes, for example, are 15 where four pixels of 4 bytes need 16.
TEST_F(DrawingTest, PixelDisplayRefusesBadMapsAndDrawsNothing) {
    Run(nullptr, [](VLDMDialogRef dialog) {
        VLDMWindowRef window = nullptr;
        Dm().item->GetWindow(Item(dialog, kCanvas), &window);
        VLDMDrawerRef drawer = nullptr;
        Dm().drawer->CreateForWindow(window, &drawer);
        void* port = nullptr;
        Dm().drawer->GetPlatformPort(drawer, &port);
        const VLHostRect whole{0, 0, kPictureHeight, kPictureWidth};
        const struct {
            const char* name;
            void (*spoil)(Picture&);
        } kCases[] = {
            {"version", [](Picture& p) { p.map.version = 1; }},
            {"image mode", [](Picture& p) { p.map.imageMode = 1; }},
            {"column bytes", [](Picture& p) { p.map.colBytes = 3; }},
            {"plane bytes", [](Picture& p) { p.map.planeBytes = 4; }},
            {"row bytes below the width", [](Picture& p) { p.map.rowBytes = kPictureWidth * 4 - 1; }},
            {"null pixels", [](Picture& p) { p.map.baseAddr = nullptr; }},
            {"overlay without data", [](Picture& p) { p.overlay.data = nullptr; }},
            {"overlay algorithm", [](Picture& p) { p.overlay.algorithm = 7; }},
        };
        for (const auto& c : kCases) {
            // A fresh picture for each case, so that one defect does not carry over and hide the
            // next.
            Picture picture;
            c.spoil(picture);
            EXPECT_EQ(Dm().display->DisplayPixels(&picture.map, &whole, 0, 0, port), vlParamErr) << c.name;
        }
        Picture good;
        // A pointer that is not null but leads to no drawer: DisplayPixels has to recognise its
        // own ports, not just test for null.
        int notADrawer = 0;
        EXPECT_EQ(Dm().display->DisplayPixels(&good.map, &whole, 0, 0, &notADrawer), vlParamErr);
        EXPECT_EQ(Dm().display->DisplayPixels(&good.map, nullptr, 0, 0, port), vlParamErr);
        // The counterpart to the refusals: the unspoiled map with the same rectangle and port is
        // accepted.
        EXPECT_EQ(Dm().display->DisplayPixels(&good.map, &whole, 0, 0, port), vlNoErr);
        // Last, because port was obtained from this drawer and is used up to the line before.
        Dm().drawer->Release(drawer);
    });
}

}  // namespace
}  // namespace vl::host::test
