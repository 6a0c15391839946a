/*
 * Checks TImage pixel by pixel: sizing, filling, scrolling, copying rasters in, laying them over
 * by alpha and flattening onto a colour. The small tests compare with results written out by hand,
 * while the last two compare with PlainOver and PlainFlattened, which work out the same blends one
 * byte at a time. TImage changes its pixels in place, so those two tests and the scroll test read
 * the old pixels before they call it. Rectangles are left, top, right, bottom with right and
 * bottom excluded, and a raster's bounds place it in picture coordinates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/TColorRaster.h"
#include "raster/TImage.h"
#include "raster/TMonoRaster.h"

namespace vl {
namespace {

// Every pixel holds a value naming its position.
void FillByPosition(TImage& image) {
    // Values stay distinct up to a width of 256, as x fills the low byte and y the next: (3, 2)
    // holds 0xFF000203.
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) *image.PixelAddress(x, y) = 0xFF000000u | (y << 8) | x;
}

std::vector<uint32_t> Pixels(const TImage& image) {
    // Reading the whole picture through one pointer needs rows that follow each other without
    // padding. The first test checks this: with a width of 4, (3, 1) is element 1 · 4 + 3 = 7.
    const uint32_t* first = image.PixelAddress(0, 0);
    return std::vector<uint32_t>(first, first + image.Width() * image.Height());
}

TEST(TImage, StartsEmptyAndResizesOnlyWhenTheSizeChanges) {
    TImage image(4, 3);
    EXPECT_EQ(image.GetViewRect(), (IntRect{0, 0, 4, 3}));
    for (uint32_t p : Pixels(image)) EXPECT_EQ(p, kEmptyPixel);
    EXPECT_EQ(image.RowAddress(2), image.PixelAddress(0, 2));
    EXPECT_EQ(image.PixelAddress(3, 1) - image.PixelAddress(0, 0), 7);

    *image.PixelAddress(1, 1) = 0x12345678u;
    image.SetViewRect({10, 20, 14, 23});  // same size: bounds at the origin, pixels kept
    EXPECT_EQ(image.GetViewRect(), (IntRect{0, 0, 4, 3}));
    EXPECT_EQ(*image.PixelAddress(1, 1), 0x12345678u);
    // 4 x 3 and 6 x 2 both hold 12 pixels, so comparing pixel counts alone would miss this change
    // of size.
    image.SetViewRect({0, 0, 6, 2});
    EXPECT_EQ(image.GetViewRect(), (IntRect{0, 0, 6, 2}));
    EXPECT_FALSE(image.GetFlag());
    image.SetViewRect({0, 0, 0, 0});
    EXPECT_TRUE(image.GetViewRect().IsEmpty());
    image.Clear();
    image.FillImageRect(kAllRect, 0);  // nothing to fill, nothing written
}

TEST(TImage, FillImageRectStaysInsideThePicture) {
    TImage image(4, 4);
    // Cut to the picture this is {2, 0, 4, 2}, four pixels.
    image.FillImageRect({2, -3, 9, 2}, 0xFF0000FFu);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(*image.PixelAddress(x, y), (x >= 2 && y < 2) ? 0xFF0000FFu : kEmptyPixel)
                << x << "," << y;
}

TEST(TImage, ScrollRectMovesOverlappingPixelsInEitherDirection) {
    static const struct {
        IntRect rect;
        IntPoint offset;
    } kCases[] = {
        {{1, 1, 7, 5}, {2, 1}},  {{1, 1, 7, 5}, {-2, -1}},   {{0, 0, 8, 6}, {0, 3}}, {{0, 0, 8, 6}, {-3, 0}},
        {{0, 0, 8, 6}, {1, -2}}, {{-5, -5, 20, 20}, {3, 2}}, {{0, 0, 8, 6}, {9, 0}},
    };
    for (const auto& c : kCases) {
        TImage image(8, 6);
        FillByPosition(image);
        const std::vector<uint32_t> before = Pixels(image);
        image.ScrollRect(c.rect, c.offset);
        const IntRect bounds = image.GetViewRect();
        // The rectangle is cut both before and after the move. {1, 1, 7, 5} moved by (2, 1)
        // becomes {3, 2, 9, 6} and is cut to {3, 2, 8, 6}; a move by (9, 0) leaves nothing, so the
        // whole picture must stay as it was.
        const IntRect to = c.rect.Intersect(bounds).Offset(c.offset).Intersect(bounds);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool moved = to.Contains(IntPoint{x, y});
                // A moved pixel takes the old value found one offset back: with (2, 1), pixel (3,
                // 2) expects element 1 · 8 + 1, the old (1, 1). Pixels outside the target keep
                // their value, including those the move left behind.
                const uint32_t want =
                    moved ? before[static_cast<std::size_t>((y - c.offset.y) * 8 + (x - c.offset.x))]
                          : before[static_cast<std::size_t>(y * 8 + x)];
                ASSERT_EQ(*image.PixelAddress(x, y), want)
                    << "offset " << c.offset.x << "," << c.offset.y << " at " << x << "," << y;
            }
    }
}

TEST(TImage, DrawRasterCopiesTheOverlap) {
    TImage image(5, 4);
    TColorRaster colour({-2, -1, 2, 2});  // reaches out of the picture
    // The top byte is the column plus one and the low byte the row, so a copied value tells which
    // raster pixel it came from.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            colour.SetPixel(y, x, 0x01000000u * (x + 1) + static_cast<uint32_t>(y));
    image.DrawRaster(colour);
    EXPECT_EQ(*image.PixelAddress(0, 0), 0x03000001u);  // raster (2, 1), alpha copied unchanged
    EXPECT_EQ(*image.PixelAddress(1, 1), 0x04000002u);
    EXPECT_EQ(*image.PixelAddress(2, 0), kEmptyPixel);

    TMonoRaster grey({3, 2, 6, 5});
    std::memset(grey.Data(), 0x40, 9);
    // The part and the raster's bounds share only {3, 2, 4, 3}, a single pixel.
    image.DrawRasterPart(grey, {0, 0, 4, 3});
    EXPECT_EQ(*image.PixelAddress(3, 2), 0xFF404040u);
    EXPECT_EQ(*image.PixelAddress(4, 2), kEmptyPixel) << "outside the part";
    EXPECT_EQ(*image.PixelAddress(3, 3), kEmptyPixel);

    // An explicit copy to another place; a source reaching past the raster is cut.
    image.CopyRaster(colour, {2, 0, 9, 1}, {0, 3, 1, 4});
    EXPECT_EQ(*image.PixelAddress(0, 3), 0x03000000u);
    // The target is one pixel wide, yet two are written: the extent comes from the source, whose
    // right edge 9 is cut to the raster's width 4, leaving columns 2 and 3.
    EXPECT_EQ(*image.PixelAddress(1, 3), 0x04000000u);
    EXPECT_EQ(*image.PixelAddress(2, 3), kEmptyPixel);
    image.CopyRaster(colour, {0, 0, 2, 2}, {});  // empty target: nothing
    // Had the empty target been taken as a position at the origin, raster pixel (0, 0) would have
    // put 0x01000000 here.
    EXPECT_EQ(*image.PixelAddress(0, 0), 0x03000001u);
}

TEST(TImage, CompositeRasterLaysPixelsOverByAlpha) {
    static const struct {
        uint32_t picture, source, result;
    } kCases[] = {
        {kEmptyPixel, 0x80102030u, 0x80102030u},  // empty picture: colour copied, alpha taken
        {kEmptyPixel, 0x00102030u, kEmptyPixel},  // transparent source leaves it
        {0xFF000000u, 0x00102030u, 0xFF000000u},
        {0x40000000u, 0xFF102030u, 0xFF102030u},  // opaque source replaces, alpha 255
        {0x40FF00FFu, 0x80FF00FFu, 0xFFFF00FFu},  // equal bytes stay
        {0x400000FFu, 0x80FF0000u, 0xFF7F007Fu},  // 0 + 255·128 >> 8 and 255 − 255·128 >> 8
    };
    for (const auto& c : kCases) {
        TImage image(2, 1);
        *image.PixelAddress(1, 0) = c.picture;
        // The raster covers only the right pixel, so the left one shows whether anything is
        // written outside its bounds.
        TColorRaster raster({1, 0, 2, 1});
        raster.SetPixel(0, 0, c.source);
        image.PasteRaster(raster);
        EXPECT_EQ(*image.PixelAddress(1, 0), c.result) << std::hex << c.picture << " " << c.source;
        EXPECT_EQ(*image.PixelAddress(0, 0), kEmptyPixel);
    }
    // CompositeRect limits the overlap; a one-byte raster is opaque grey.
    TImage image(3, 1);
    TMonoRaster grey({0, 0, 3, 1});
    std::memset(grey.Data(), 9, 3);
    image.CompositeRect(grey, {1, 0, 2, 1});
    EXPECT_EQ(*image.PixelAddress(0, 0), kEmptyPixel);
    EXPECT_EQ(*image.PixelAddress(1, 0), 0xFF090909u);
    EXPECT_EQ(*image.PixelAddress(2, 0), kEmptyPixel);
}

TEST(TImage, FlattenOnColourBlendsOnlyPartlyTransparentPixels) {
    static const struct {
        uint32_t pixel, colour, result;
    } kCases[] = {
        {0x00000000u, 0xFFFFFFFFu, 0x00000000u},  // transparent stays
        {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u},  // opaque stays
        {0x80000000u, 0xFFFFFFFFu, 0x807E7E7Eu},  // t = 127: 255 × 127 >> 8 = 126
        {0x01FF0010u, 0x000000FFu, 0x010100FDu},  // t = 254, toward the colour's own bytes
    };
    for (const auto& c : kCases) {
        TImage image(2, 1);
        *image.PixelAddress(0, 0) = c.pixel;
        *image.PixelAddress(1, 0) = c.pixel;
        image.FlattenOnColour({-4, 0, 1, 9}, c.colour);
        EXPECT_EQ(*image.PixelAddress(0, 0), c.result) << std::hex << c.pixel;
        EXPECT_EQ(*image.PixelAddress(1, 0), c.pixel) << "outside the rectangle";
    }
}

// The "over" and flattening rules read plainly, one byte at a time.
uint32_t PlainOver(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    // This test comes before the one for an empty picture, so a transparent source never brings
    // its colour bytes into a transparent pixel.
    if (a == 0) return d;
    if ((d >> 24) == 0) return s;
    // The blend below cannot reach the source at alpha 255: from 0 toward 255 it gives 255 · 255
    // >> 8 = 254. An opaque source therefore has to be copied.
    if (a == 255) return s;
    // A partly transparent source over any picture pixel whose alpha is not 0 gives an opaque
    // result, even where the picture's alpha is 1.
    uint32_t out = 0xFF000000u;
    for (int i = 0; i < 24; i += 8) {
        const int32_t db = static_cast<int32_t>((d >> i) & 0xFF), sb = static_cast<int32_t>((s >> i) & 0xFF);
        // The difference is signed and the shift rounds down, so at alpha 128 going from 0 to 255
        // adds 127, but going from 255 to 0 subtracts 128. Unsigned bytes would break the downward
        // case.
        out |= static_cast<uint32_t>((db + (((sb - db) * static_cast<int32_t>(a)) >> 8)) & 0xFF) << i;
    }
    return out;
}

uint32_t PlainFlattened(uint32_t p, uint32_t colour) {
    const int32_t a = static_cast<int32_t>(p >> 24);
    if (a == 0 || a == 255) return p;
    // The pixel keeps its own alpha, and the alpha of the colour is not used.
    uint32_t out = p & 0xFF000000u;
    for (int i = 0; i < 24; i += 8) {
        const int32_t pb = static_cast<int32_t>((p >> i) & 0xFF),
                      cb = static_cast<int32_t>((colour >> i) & 0xFF);
        // The weight is what the pixel lacks in alpha. For 0x01FF0010 toward 0x000000FF it is 254:
        // the low byte becomes 16 + (239 · 254 >> 8) = 253.
        out |= static_cast<uint32_t>((pb + (((cb - pb) * (255 - a)) >> 8)) & 0xFF) << i;
    }
    return out;
}

// Alpha in runs of 0, of 255 and of anything, so that groups of pixels that
// are all opaque, all transparent and mixed all occur, at every offset.
uint32_t RandomPixel(std::mt19937& random, int32_t x, int32_t y) {
    const uint32_t colour = random() & 0xFFFFFFu;
    // Runs are three pixels wide and move by one run each row; half of them get a random alpha. At
    // y = 0, x = 4 gives 4 / 3 = 1, an opaque pixel.
    switch ((x / 3 + y) % 4) {
        case 0:
            return colour;
        case 1:
            return colour | 0xFF000000u;
        default:
            return colour | (random() & 0xFF000000u);
    }
}

// Every source alpha against every picture byte, on a picture that is empty,
// nearly transparent or opaque: the four-pixel groups mix as single pixels do.
TEST(TImage, CompositingEqualsThePlainRuleForEveryAlphaAndByte) {
    constexpr int32_t kBytes = 256;
    for (const uint32_t pictureAlpha : {0x00000000u, 0x01000000u, 0xFF000000u}) {
        TImage image(kBytes, kBytes);
        TColorRaster raster({0, 0, kBytes, kBytes});
        for (int32_t a = 0; a < kBytes; ++a)
            for (int32_t x = 0; x < kBytes; ++x) {
                const auto byte = static_cast<uint32_t>(x);
                *image.PixelAddress(x, a) = pictureAlpha | byte << 16 | (255 - byte) << 8 | (byte * 7 & 0xFF);
                // SetPixel takes the row first, PixelAddress the column. The raster is square, so
                // swapped arguments would stay in range and silently exchange alpha and byte.
                // Multiplying by an odd number modulo 256 reaches every byte once, so each channel
                // still runs through all values in a row.
                raster.SetPixel(
                    a, x,
                    static_cast<uint32_t>(a) << 24 | (byte * 13 & 0xFF) << 16 | byte << 8 | (255 - byte));
            }
        std::vector<uint32_t> expected;
        for (int32_t a = 0; a < kBytes; ++a)
            for (int32_t x = 0; x < kBytes; ++x) {
                uint32_t source;
                std::memcpy(&source, raster.PixelAddress(x, a), 4);
                expected.push_back(PlainOver(*image.PixelAddress(x, a), source));
            }
        image.PasteRaster(raster);
        for (int32_t a = 0; a < kBytes; ++a)
            for (int32_t x = 0; x < kBytes; ++x)
                ASSERT_EQ(*image.PixelAddress(x, a), expected[static_cast<std::size_t>(a * kBytes + x)])
                    << "alpha " << a << " byte " << x << " picture alpha " << (pictureAlpha >> 24);
    }
}

TEST(TImage, CompositingAndFlatteningEqualThePlainRulesOnRandomPixels) {
    // A fixed seed repeats the same pixels on each run, so a failure can be reproduced.
    std::mt19937 random(3);
    // Neither 37 nor the 33 columns the raster covers divide by four, so each row has one pixel
    // beyond the last whole group.
    constexpr int32_t kWidth = 37, kHeight = 9;
    TImage image(kWidth, kHeight);
    std::vector<uint32_t> expected(static_cast<std::size_t>(kWidth) * kHeight);
    // The picture's runs count from x + 1 and the raster pixel above counts from x + 2, so their
    // edges fall on different columns.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) *image.PixelAddress(x, y) = RandomPixel(random, x + 1, y);
    // Placed at an odd offset and clipped by the picture on two sides.
    TColorRaster raster({-2, 1, 33, 12});
    for (int32_t y = 0; y < raster.Height(); ++y)
        for (int32_t x = 0; x < raster.Width(); ++x) raster.SetPixel(y, x, RandomPixel(random, x, y));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t want = *image.PixelAddress(x, y);
            // The raster covers columns 0 to 32 from row 1 down. Picture (0, 1) lies under raster
            // (2, 0), hence x + 2 and y - 1 below.
            if (raster.GetBounds().Contains(IntPoint{x, y})) {
                uint32_t source;
                std::memcpy(&source, raster.PixelAddress(x + 2, y - 1), 4);
                want = PlainOver(want, source);
            }
            // Flattening is applied to uncovered pixels too, as the call below takes in the whole
            // picture, and after the paste, in the same order as the calls.
            expected[static_cast<std::size_t>(y * kWidth + x)] = PlainFlattened(want, 0xFFFFFFFFu);
        }
    image.PasteRaster(raster);
    image.FlattenOnColour(kAllRect, 0xFFFFFFFFu);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(*image.PixelAddress(x, y), expected[static_cast<std::size_t>(y * kWidth + x)])
                << std::hex << "at " << std::dec << x << "," << y;
}

}  // namespace
}  // namespace vl
