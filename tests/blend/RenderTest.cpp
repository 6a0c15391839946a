/*
 * Checks what rendering a canvas of pieces leaves in the picture, in the pieces' working rasters
 * and in the area reported as shown. The tests put pieces on a ShowingCanvas from the bottom up,
 * render an area and read pixels back; a fixture with two overlapping pieces serves the checks on
 * feathering, progress and partial areas. The last test compares a composition byte for byte with
 * a PAM file, which it first rewrites when golden updating is on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "BlendFixtures.h"
#include "base/TProgressIndicator.h"

namespace vl {
namespace {

using test::AddAt;
using test::Alpha;
using test::Filled;
using test::Picture;
using test::ShowingCanvas;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// Takes the column first, while SetPixel on a raster takes the row first.
uint32_t Pixel(const TImage& image, int32_t x, int32_t y) {
    return *image.PixelAddress(x, y);
}

TEST(Render, AreaMissingTheCanvasChangesNothing) {
    ShowingCanvas canvas(50, 40);
    AddAt(canvas, Filled(20, 20, kRed), "a", {10, 10});
    constexpr uint32_t kMarker = 0x12345678u;
    canvas.FillImageRect(kAllRect, kMarker);
    const int shownBefore = canvas.showCount;
    // The first area starts at column 60, right of the 50-pixel canvas; the second lies on the
    // canvas but has no width. Showing is asked for both times, yet showCount must not move.
    canvas.Render({60, 0, 100, 40}, true);
    canvas.Render({10, 10, 10, 30}, true);
    for (uint32_t pixel : Picture(canvas)) ASSERT_EQ(pixel, kMarker);
    EXPECT_EQ(canvas.showCount, shownBefore);
}

TEST(Render, SinglePieceKeepsTransparentWhiteAndFlattensPartialCover) {
    ShowingCanvas canvas(50, 40);
    HostPtr<TColorRaster> raster = Filled(20, 10, 0xFF102030u);
    raster->SetPixel(0, 0, 0x00000000u);  // transparent
    raster->SetPixel(0, 1, 0x80000000u);  // half-covered black
    TPiece* piece = AddAt(canvas, std::move(raster), "a", {10, 5});
    canvas.FillImageRect(kAllRect, 0);
    // The area ends inside the piece's columns 10 to 29 and reaches below the canvas, so the shown
    // rectangle must come back cut to 40 rows.
    canvas.Render({0, 0, 25, 100}, true);

    EXPECT_EQ(Pixel(canvas, 10, 5), kEmptyPixel);
    // Copied with alpha 128 over the empty picture, then each colour byte
    // mixed toward white by t = 127: (255 × 127) >> 8 = 126.
    EXPECT_EQ(Pixel(canvas, 11, 5), 0x807E7E7Eu);
    EXPECT_EQ(Pixel(canvas, 12, 5), 0xFF102030u);
    EXPECT_EQ(Pixel(canvas, 5, 5), kEmptyPixel);           // inside the area, off the piece
    EXPECT_EQ(Pixel(canvas, 26, 5), 0u);                   // outside the area: untouched
    EXPECT_EQ(Alpha(*piece->WorkingRaster(), 5, 5), 255);  // nothing to feather against
    EXPECT_EQ(canvas.shown, (IntRect{0, 0, 25, 40}));
}

// The upper piece (index 1) at (0, 10, 100, 90) has both right corners inside
// the lower one at (80, 0, 200, 100): with width 2 its mask across the overlap
// runs 255, 192, 128, 64, then 0.
class TwoPieces : public ::testing::Test {
protected:
    // The lower piece must be added first, since later pieces lie on top. The two share columns 80
    // to 99.
    void SetUp() override {
        canvas.SetFeatherWidth(2);
        lower = AddAt(canvas, Filled(120, 100, kRed), "lower", {80, 0});
        upper = AddAt(canvas, Filled(100, 80, kBlue), "upper", {0, 10});
    }

    ShowingCanvas canvas{200, 100};
    TPiece* lower = nullptr;
    TPiece* upper = nullptr;
};

// The upper piece starts at canvas column 0, so its raster columns equal canvas columns, while its
// row 0 is canvas row 10.
TEST_F(TwoPieces, OnlyTheUpperPieceIsFeatheredAndLiesOnTop) {
    canvas.Render(kAllRect, false);
    const TColorRaster& top = *upper->WorkingRaster();
    // In-between alphas come out one below the mask, 191 for 192, while 255 and 0 stay exact. Rows
    // 0, 40 and 79 show that the ramp spans the piece's full height.
    static const struct {
        int32_t column;
        uint8_t alpha;
    } kRamp[] = {{79, 255}, {80, 255}, {81, 191}, {82, 127}, {83, 63}, {84, 0}, {99, 0}};
    for (const auto& c : kRamp)
        for (int32_t row : {0, 40, 79})
            EXPECT_EQ(Alpha(top, c.column, row), c.alpha) << c.column << "," << row;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 120; ++x)
            ASSERT_EQ(Alpha(*lower->WorkingRaster(), x, y), 255) << x << "," << y;

    EXPECT_EQ(Pixel(canvas, 50, 50), kBlue);
    EXPECT_EQ(Pixel(canvas, 80, 50), kBlue);
    EXPECT_EQ(Pixel(canvas, 84, 50), kRed);
    EXPECT_EQ(Pixel(canvas, 90, 5), kRed);  // above the upper piece
    EXPECT_EQ(Pixel(canvas, 50, 5), kEmptyPixel);
    const uint32_t seam = Pixel(canvas, 82, 50);
    EXPECT_EQ(seam >> 24, 255u);
    EXPECT_GT(seam & 0xFF, 0u);          // some blue
    EXPECT_GT((seam >> 16) & 0xFF, 0u);  // some red
}

// Feathering applied on top of an earlier render's result would bring the 191 down to about 143
// (191 × 192 / 256).
TEST_F(TwoPieces, RenderingAgainNeverAccumulatesFeathering) {
    canvas.Render(kAllRect, false);
    const std::vector<uint32_t> first = Picture(canvas);
    canvas.Render(kAllRect, false);
    canvas.Render({70, 20, 90, 60}, false);
    EXPECT_EQ(Picture(canvas), first);
    EXPECT_EQ(Alpha(*upper->WorkingRaster(), 81, 40), 191);
}

TEST_F(TwoPieces, RendersOfOtherAreasLeaveTheFeatheringAsOneRenderMadeIt) {
    canvas.Render(kAllRect, false);
    // Areas that meet both pieces but not row 70 of the seam.
    canvas.Render({70, 20, 90, 40}, false);
    canvas.Render({0, 0, 200, 30}, false);
    // Raster row 60 is canvas row 70, below both partial areas, so these alphas must survive from
    // the first render.
    EXPECT_EQ(Alpha(*upper->WorkingRaster(), 81, 60), 191);
    EXPECT_EQ(Alpha(*upper->WorkingRaster(), 82, 60), 127);
}

TEST_F(TwoPieces, ProgressCountsThePairsAndThePieces) {
    // A third piece away from the others: no pair of its own.
    AddAt(canvas, Filled(10, 10, kRed), "apart", {0, 92});
    TProgressIndicator progress(nullptr, 0);
    canvas.Render(kAllRect, false, &progress);
    // One overlapping pair plus three pieces makes 4; counting every possible pair would give 6.
    EXPECT_EQ(progress.Total(), 1 + 3);
}

TEST_F(TwoPieces, APartialRenderUpdatesOnlyItsArea) {
    canvas.Render(kAllRect, false);
    const std::vector<uint32_t> full = Picture(canvas);
    canvas.FillImageRect(kAllRect, 0);
    // Straddles the seam's columns 80 to 84, so feathering cut by the area must still match the
    // full render.
    const IntRect area{75, 30, 95, 50};
    canvas.Render(area, true);
    EXPECT_EQ(canvas.shown, area);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const uint32_t expected = area.Contains(IntPoint{x, y}) ? full[y * 200 + x] : 0u;
            ASSERT_EQ(Pixel(canvas, x, y), expected) << x << "," << y;
        }
}

// A small composition of four pieces: two plain, one rotated and one in
// perspective, each a gradient with a distinct tint, overlapping one another.
// The picture is kept beside this test as a PAM file.
constexpr int32_t kGoldenWidth = 160;
constexpr int32_t kGoldenHeight = 120;
const char* const kGoldenPath = VISTALOOM_BLEND_TEST_DIR "/golden/render_composition.pam";

// Byte 0 (blue) grows with x, byte 1 (green) with y and byte 2 (red) along the diagonal. tint
// picks the byte to brighten and must be 0, 1 or 2.
HostPtr<TColorRaster> Gradient(int32_t width, int32_t height, int tint) {
    HostPtr<TColorRaster> raster(new TColorRaster({0, 0, width, height}));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t bytes[3] = {static_cast<uint32_t>(x * 255 / width),
                                 static_cast<uint32_t>(y * 255 / height),
                                 static_cast<uint32_t>((x + y) * 127 / (width + height))};
            // Lifts the tinted byte to 192 or more but keeps a gradient in it: 0 becomes 255 and
            // 200 becomes 205.
            bytes[tint] = 255 - bytes[tint] / 4;
            raster->SetPixel(y, x, 0xFF000000u | bytes[2] << 16 | bytes[1] << 8 | bytes[0]);
        }
    return raster;
}

// The order of adding is the stacking order, and the golden file depends on it as on the numbers
// here.
void BuildComposition(TCanvas& canvas) {
    AddAt(canvas, Gradient(70, 50, 0), "plain-a", {5, 5});
    AddAt(canvas, Gradient(60, 50, 1), "plain-b", {60, 20});
    TPiece* rotated = AddAt(canvas, Gradient(50, 40, 2), "rotated", {30, 50});
    rotated->Rotate(std::numbers::pi / 9);
    TPiece* perspective = AddAt(canvas, Gradient(50, 50, 1), "perspective", {0, 0});
    DoubleQuad corners;
    corners[0] = {95.5, 45.25};
    corners[1] = {150.0, 55.0};
    corners[2] = {145.75, 112.5};
    corners[3] = {100.0, 100.0};
    perspective->SetCorners(corners);
}

// Shifting makes the result independent of the machine's byte order: 0x80FF4020 gives FF, 40, 20,
// 80.
std::vector<uint8_t> PamBytes(const TImage& image) {
    std::vector<uint8_t> bytes;
    for (uint32_t pixel : Picture(image))
        for (int shift : {16, 8, 0, 24}) bytes.push_back(static_cast<uint8_t>(pixel >> shift));  // R, G, B, A
    return bytes;
}

// Pixels follow straight after the ENDHDR line. The stored header is compared as text, so another
// valid header for the same picture would fail.
std::string PamHeader(int32_t width, int32_t height) {
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
}

TEST(Render, CompositionMatchesTheGoldenPicture) {
    ShowingCanvas canvas(kGoldenWidth, kGoldenHeight);
    BuildComposition(canvas);
    canvas.Render(kAllRect, true);
    const std::string header = PamHeader(kGoldenWidth, kGoldenHeight);
    const std::vector<uint8_t> actual = PamBytes(canvas);

    if (test::UpdateGolden()) {
        FILE* out = std::fopen(kGoldenPath, "wb");
        ASSERT_NE(out, nullptr) << kGoldenPath;
        std::fwrite(header.data(), 1, header.size(), out);
        std::fwrite(actual.data(), 1, actual.size(), out);
        // Buffered data may be written out only here, so a full disk can show up as a failing
        // close.
        ASSERT_EQ(std::fclose(out), 0);
    }

    FILE* in = std::fopen(kGoldenPath, "rb");
    ASSERT_NE(in, nullptr) << "missing golden picture " << kGoldenPath;
    // The spare byte reveals a file that is too long: fread then returns one more than expected.
    std::vector<char> stored(header.size() + actual.size() + 1);
    const std::size_t read = std::fread(stored.data(), 1, stored.size(), in);
    // Closed before the assertions, which return from the test on failure.
    std::fclose(in);
    ASSERT_EQ(read, header.size() + actual.size()) << "golden picture has the wrong size";
    ASSERT_EQ(std::string(stored.data(), header.size()), header);
    int32_t differing = 0;
    // char may be signed, so a stored 200 would otherwise read as -56 and never match.
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (static_cast<uint8_t>(stored[header.size() + i]) != actual[i]) ++differing;
    EXPECT_EQ(differing, 0) << "bytes differing from the golden picture";
}

}  // namespace
}  // namespace vl
