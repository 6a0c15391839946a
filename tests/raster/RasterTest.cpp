/*
 * Checks the raster classes: grey and colour pixels, their sliced variants that store only some
 * columns, conversion between formats, fills, the cache of halved levels, and the run-length code
 * for alpha. Rectangles passed to the rasters are in a common canvas frame, while pixel access
 * counts from the raster's own corner, so many expected values depend on converting between the
 * two. Colour pixels are compared as 32-bit values whose low byte comes first in memory and whose
 * high byte is alpha. The last test refuses chosen allocations and expects the out-of-memory code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "raster/TColorRaster.h"
#include "raster/TMonoRaster.h"
#include "raster/TSlicedColorRaster.h"
#include "raster/TSlicedMonoRaster.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

// Reads four bytes, so it suits colour rasters only. It takes column then row, while SetPixel and
// SetGrey take row then column. The copy through memcpy avoids reading a byte buffer through a
// uint32_t pointer.
uint32_t PixelAt(const TRaster& r, int32_t x, int32_t y) {
    uint32_t value;
    std::memcpy(&value, r.PixelAddress(x, y), 4);
    return value;
}

// The length is a pixel count used as a byte count, which covers the whole buffer only at one byte
// a pixel.
void FillMono(TRaster& r, uint8_t value) {
    std::memset(r.Data(), value, static_cast<std::size_t>(r.StoredPixelCount()));
}

// Every pixel of a colour raster gets a value that encodes its position.
void FillByPosition(TColorRaster& r) {
    // Row and column get a byte each, so positions stay distinct up to 256 columns; alpha is 255.
    for (int32_t y = 0; y < r.Height(); ++y)
        for (int32_t x = 0; x < r.Width(); ++x) r.SetPixel(y, x, 0xFF000000u | (y << 8) | x);
}

TEST(Raster, FloorLog2AndLevelCounts) {
    // Zero and negative inputs give 0 rather than an error, which lets an empty raster still count
    // one level.
    static const struct {
        int32_t v, log2;
    } kLogs[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {1023, 9}, {1024, 10}, {-5, 0}};
    for (const auto& c : kLogs) EXPECT_EQ(FloorLog2(c.v), c.log2) << c.v;

    // The count is FloorLog2 of the longer side plus 1: 1000 gives 9 + 1 = 10, and a height of
    // 1024 gives 10 + 1 = 11.
    static const struct {
        IntRect bounds;
        int32_t levels;
    } kRasters[] = {
        {{0, 0, 1, 1}, 1},
        {{0, 0, 1000, 10}, 10},
        {{5, 7, 15, 1031}, 11},  // height decides
        {{0, 0, 0, 0}, 1},
    };
    for (const auto& c : kRasters) {
        TRaster r(c.bounds, 1);
        EXPECT_EQ(r.LevelCount(), c.levels) << c.bounds.Width() << "x" << c.bounds.Height();
    }
    // A slice counts its stored width.
    TSlicedMonoRaster slice({0, 0, 1000, 10}, 0, 16);
    // The 16 stored columns give 4 + 1 = 5; the full width of 1000 would give 10.
    EXPECT_EQ(slice.LevelCount(), 5);
}

TEST(Raster, LuminanceTruncatesEachProduct) {
    // White shows the loss from cutting each product: 28.05, 150.45 and 76.5 become 28 + 150 + 76
    // = 254, not 255.
    static const struct {
        uint8_t b0, b1, b2, grey;
    } kCases[] = {
        {255, 255, 255, 254},
        {100, 100, 100, 100},
        {10, 10, 10, 9},  // 1.1 + 5.9 + 3.0: a rounded sum would
                          // give 10
        {255, 0, 0, 28},
        {0, 255, 0, 150},
        {0, 0, 255, 76},
        {0, 0, 0, 0},
    };
    TColorRaster colour({0, 0, 7, 1});
    for (int32_t i = 0; i < 7; ++i) {
        const auto& c = kCases[i];
        // The alpha of 0x5A must not reach the grey value.
        colour.SetPixel(0, i, c.b0 | c.b1 << 8 | c.b2 << 16 | 0x5Au << 24);
    }
    TMonoRaster grey(colour);
    for (int32_t i = 0; i < 7; ++i) {
        const auto& c = kCases[i];
        // The single-pixel function and the converting constructor must agree, so both are held to
        // the same table.
        EXPECT_EQ(Luminance(colour.PixelAddress(i, 0)), c.grey)
            << int(c.b0) << "," << int(c.b1) << "," << int(c.b2);
        EXPECT_EQ(*grey.PixelAddress(i, 0), c.grey) << i;
    }
}

TEST(Raster, LuminanceRunsMatchTheDoubleRuleOnEveryByte) {
    // Every byte value in every channel, over a run whose length is not a
    // multiple of any block size, starting at an odd pixel.
    constexpr int32_t kCount = 256 * 3 + 13;
    // One extra pixel lets the run begin at pixel 1, four bytes into the row.
    TColorRaster colour({0, 0, kCount + 1, 1});
    for (int32_t i = 0; i <= kCount; ++i) {
        // The factors 7 and 13 are odd, so each channel passes through all 256 values in every
        // block of 256 pixels. Adding i / 256 changes how the channels are paired from block to
        // block.
        const uint32_t b = static_cast<uint32_t>(i & 0xFF);
        colour.SetPixel(0, i,
                        b | ((b * 7 + 3) & 0xFF) << 8 | ((b * 13 + i / 256) & 0xFF) << 16 | 0xFFu << 24);
    }
    uint8_t grey[kCount];
    LuminanceRun(colour.PixelAddress(1, 0), grey, kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        const uint8_t* p = colour.PixelAddress(i + 1, 0);
        // The products are cut one by one before the sum, in double precision; one cut after the
        // sum would give a larger grey for many pixels.
        const int expected =
            static_cast<int>(p[0] * 0.11) + static_cast<int>(p[1] * 0.59) + static_cast<int>(p[2] * 0.30);
        ASSERT_EQ(grey[i], expected) << "pixel " << i;
    }
}

TEST(Raster, CopyFromTakesTheClippedOverlapByPosition) {
    static const struct {
        IntRect dest, source, clip;
        IntRect copied;  // in the common frame; empty when nothing changes
    } kCases[] = {
        {{0, 0, 10, 10}, {5, 3, 20, 20}, kAllRect, {5, 3, 10, 10}},
        {{0, 0, 10, 10}, {-4, -4, 4, 4}, kAllRect, {0, 0, 4, 4}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {2, 2, 5, 8}, {2, 2, 5, 8}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, kAllRect, {}},  // touching edges only
        {{0, 0, 10, 10}, {30, 30, 40, 40}, kAllRect, {}},
    };
    for (const auto& c : kCases) {
        // The background of 1 differs from every value that should be copied, since those start at
        // 100, so untouched pixels are recognisable.
        TMonoRaster dest(c.dest);
        FillMono(dest, 1);
        TMonoRaster source(c.source);
        for (int32_t y = 0; y < source.Height(); ++y)
            for (int32_t x = 0; x < source.Width(); ++x)
                *source.PixelAddress(x, y) =
                    static_cast<uint8_t>(100 + (x + c.source.left) + 3 * (y + c.source.top));
        dest.CopyFrom(source, c.clip);
        // The loop runs in canvas coordinates, as the source pattern and the copied rectangle do;
        // only the pixel access subtracts the destination's corner. A copy that ignored either
        // raster's origin would therefore show shifted values.
        for (int32_t y = c.dest.top; y < c.dest.bottom; ++y) {
            for (int32_t x = c.dest.left; x < c.dest.right; ++x) {
                const bool inside = c.copied.Contains(IntPoint{x, y});
                const int expected = inside ? 100 + x + 3 * y : 1;
                ASSERT_EQ(*dest.PixelAddress(x - c.dest.left, y - c.dest.top), expected)
                    << "at " << x << "," << y << " source " << c.source.left << "," << c.source.top;
            }
        }
    }
}

TEST(Raster, CopyFromConvertsFormats) {
    TMonoRaster grey({0, 0, 2, 1});
    *grey.PixelAddress(0, 0) = 77;
    *grey.PixelAddress(1, 0) = 0;
    TColorRaster colour({0, 0, 2, 1});
    // Grey to colour repeats the value in the three colour bytes and sets alpha to 255, also where
    // the grey is 0.
    colour.CopyFrom(grey);
    EXPECT_EQ(PixelAt(colour, 0, 0), 0xFF4D4D4Du);  // 77, 77, 77, 255
    EXPECT_EQ(PixelAt(colour, 1, 0), 0xFF000000u);

    colour.SetPixel(0, 1, 0x00646464u);  // (100, 100, 100), alpha ignored
    TMonoRaster back({0, 0, 2, 1});
    back.CopyFrom(colour);
    // Grey 77 does not survive the round trip: 8.47, 45.43 and 23.1 are each cut, which leaves 76.
    EXPECT_EQ(*back.PixelAddress(0, 0), 76);  // 8 + 45 + 23
    EXPECT_EQ(*back.PixelAddress(1, 0), 100);

    // The constructor from a rectangle keeps only the covered part.
    TMonoRaster part(colour, {1, -5, 9, 9});
    // The requested rectangle is cut to the source's bounds and stays in canvas coordinates, so
    // local pixel 0 of the part is column 1 of the source.
    EXPECT_EQ(part.GetBounds(), (IntRect{1, 0, 2, 1}));
    EXPECT_EQ(*part.PixelAddress(0, 0), 100);
}

TEST(Raster, FillRectClipsAndWritesLittleEndianBytes) {
    TColorRaster colour({10, 10, 14, 13});
    colour.FillRect(0, kAllRect);
    // The rectangle is in canvas coordinates: cut to (12, 10, 14, 12), it covers local columns 2
    // and 3 of rows 0 and 1.
    colour.FillRect(0x11223344u, {12, 0, 100, 12});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(colour, x, y), (x >= 2 && y < 2) ? 0x11223344u : 0u) << x << "," << y;
    // The lowest byte of the value lies first in memory.
    EXPECT_EQ(colour.PixelAddress(2, 0)[0], 0x44);

    TMonoRaster mono({0, 0, 3, 3});
    // A one-byte raster takes only the low byte of the value, here 0xCD.
    mono.FillRect(0xABCDu, kAllRect);
    mono.FillRect(0x01u, {1, 1, 2, 2});
    EXPECT_EQ(*mono.PixelAddress(0, 0), 0xCD);
    EXPECT_EQ(*mono.PixelAddress(1, 1), 0x01);
    mono.FillRect(0x07u, {5, 5, 9, 9});  // outside: nothing
    EXPECT_EQ(*mono.PixelAddress(2, 2), 0xCD);
}

TEST(Raster, FillAlphaAndScaleValues) {
    TColorRaster colour({0, 0, 2, 2});
    colour.FillRect(0x10203040u, kAllRect);
    // Only the high byte changes; the colour 0x203040 stays.
    colour.FillAlpha(255);
    EXPECT_EQ(PixelAt(colour, 1, 1), 0xFF203040u);

    // The factor becomes the integer trunc(256 f) first, and the product is shifted down by 8: for
    // 0.5 that is 255 × 128 >> 8 = 127, and for 0.999 it is 255 × 255 >> 8 = 254.
    static const struct {
        double factor;
        uint8_t in, out;
    } kScales[] = {
        {0.5, 255, 127},   {0.5, 1, 0},     {1.0, 255, 255},
        {1.0, 13, 13},     {2.0, 200, 144},  // 400 wraps to its low byte: no saturation
        {0.999, 255, 254},                   // trunc(0.999 × 256) = 255
    };
    for (const auto& c : kScales) {
        TColorRaster r({0, 0, 1, 1});
        r.SetGrey(0, 0, c.in);
        r.ScaleValues(c.factor);
        // SetGrey put the same byte in all four places, alpha included, so multiplying by
        // 0x01010101 builds the expected pixel.
        EXPECT_EQ(PixelAt(r, 0, 0), c.out * 0x01010101u) << c.factor << " " << int(c.in);  // alpha included
    }
    // Every byte value, in a raster long enough to be scaled in groups, with
    // a tail left over: each byte becomes the low byte of b trunc(256 f) >> 8.
    constexpr int32_t kPixels = 67;
    for (const double factor : {0.0, 0.25, 0.5, 0.999, 1.0, 2.0}) {
        TColorRaster r({0, 0, kPixels, 1});
        auto* bytes = r.PixelAddress(0, 0);
        // The row has 268 bytes, so the index runs through every byte value once and then starts
        // again.
        for (int32_t i = 0; i < 4 * kPixels; ++i) bytes[i] = static_cast<uint8_t>(i);
        r.ScaleValues(factor);
        // Computed in 64 bits as the reference: 0.25 gives 64, and 0.999 gives 255 because 255.744
        // is cut.
        const auto k = static_cast<int64_t>(factor * 256);
        for (int32_t i = 0; i < 4 * kPixels; ++i)
            ASSERT_EQ(bytes[i], static_cast<uint8_t>(((i & 0xFF) * k) >> 8)) << factor << " byte " << i;
    }
}

TEST(Raster, LevelCacheAveragesTwoByTwoBlocks) {
    // 5 × 3: the odd last column and row are not used on the way up.
    TMonoRaster r({7, 9, 12, 12});
    // The value 200 in the last column and row would raise the averages if either were used.
    const uint8_t pixels[3][5] = {{0, 4, 8, 12, 200}, {4, 8, 12, 16, 200}, {200, 200, 200, 200, 200}};
    for (int32_t y = 0; y < 3; ++y) std::memcpy(r.PixelAddress(0, y), pixels[y], 5);
    // Level 0 is the raster's own pixel memory, not a copy.
    EXPECT_EQ(r.LevelPixelAddress(3, 1, 0), r.PixelAddress(3, 1));
    EXPECT_EQ(*r.LevelPixelAddress(0, 0, 1), 4);  // (0 + 4 + 4 + 8) >> 2
    EXPECT_EQ(*r.LevelPixelAddress(1, 0, 1), 12);
    EXPECT_EQ(r.LevelRowLength(1), 2);
    EXPECT_EQ(r.LevelHeight(1), 1);
    // Level 2 is 1 × 1; the single row pairs with itself.
    EXPECT_EQ(*r.LevelPixelAddress(0, 0, 2), 8);
    // Levels above the top are the top level.
    EXPECT_EQ(*r.LevelPixelAddress(0, 0, 9), 8);

    HostPtr<TRaster> level = r.LevelAsRaster(1);
    ASSERT_TRUE(level);
    // The new raster starts at (0, 0), although its source lies at (7, 9).
    EXPECT_EQ(level->GetBounds(), (IntRect{0, 0, 2, 1}));
    EXPECT_EQ(level->BytesPerPixel(), 1);
    EXPECT_EQ(level->PixelAddress(1, 0)[0], 12);

    TRaster plain({0, 0, 4, 4}, 1);
    // The plain base class yields an empty pointer, so callers must test the result.
    EXPECT_FALSE(plain.LevelAsRaster(1));

    // Dropped levels give their memory back and come again from the pixels
    // as they are now.
    const std::size_t blocks = test::TestMemory::Instance().LiveBlocks();
    r.DropLevels();
    EXPECT_LT(test::TestMemory::Instance().LiveBlocks(), blocks);
    *r.PixelAddress(0, 0) = 16;
    // The level is averaged again after the drop; a kept one would still give 4.
    EXPECT_EQ(*r.LevelPixelAddress(0, 0, 1), 8);  // (16 + 4 + 4 + 8) >> 2
}

TEST(Raster, LevelCacheOfColourAndOfOnePixelWideRasters) {
    TColorRaster colour({0, 0, 2, 2});
    colour.SetPixel(0, 0, 0x00000004u);
    colour.SetPixel(0, 1, 0x04000008u);
    colour.SetPixel(1, 0, 0x08000010u);
    colour.SetPixel(1, 1, 0xFF00FF20u);
    HostPtr<TRaster> level = colour.LevelAsRaster(1);
    // The sums are 60, 255, 0 and 267 from the low byte up, which give 0x0F, 0x3F, 0x00 and 0x42.
    // The alpha sum exceeds 255, so the addition needs more than eight bits.
    EXPECT_EQ(PixelAt(*level, 0, 0), 0x42003F0Fu);  // each byte averaged on its own

    TMonoRaster column({0, 0, 1, 4});
    const uint8_t values[4] = {10, 20, 30, 41};
    for (int32_t y = 0; y < 4; ++y) *column.PixelAddress(0, y) = values[y];
    EXPECT_EQ(*column.LevelPixelAddress(0, 0, 1), 15);  // (10 + 10 + 20 + 20) >> 2
    // With one column, each pixel counts twice: (30 + 30 + 41 + 41) >> 2 = 142 >> 2 = 35.
    EXPECT_EQ(*column.LevelPixelAddress(0, 1, 1), 35);
    EXPECT_EQ(*column.LevelPixelAddress(0, 0, 2), 25);
}

TEST(Raster, CoverageAndEqualize) {
    TMonoRaster r({0, 0, 4, 1});
    const uint8_t values[4] = {0, 10, 20, 20};
    std::memcpy(r.Data(), values, 4);
    // Three of the four pixels are not 0.
    EXPECT_DOUBLE_EQ(r.CoverageFraction(), 0.75);
    r.Equalize();
    // cumulative / 4 × 255: 1/4 → 63, 2/4 → 127, 4/4 → 255.
    EXPECT_EQ(r.Data()[0], 63);
    EXPECT_EQ(r.Data()[1], 127);
    EXPECT_EQ(r.Data()[2], 255);

    TMonoRaster constant({0, 0, 3, 3});
    FillMono(constant, 42);
    // With a single value the cumulative share is already 9/9, so the whole raster becomes 255
    // whatever the value was.
    constant.Equalize();
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(constant.Data()[i], 255) << i;

    TMonoRaster empty({0, 0, 0, 5});
    // No pixels means 0 / 0, reported as NaN; callers that compare the fraction must expect that.
    EXPECT_TRUE(std::isnan(empty.CoverageFraction()));
    empty.Equalize();  // nothing to do, nothing read
}

TEST(Raster, SetChannelAndAddAlphaWorkOnTheOverlap) {
    TColorRaster colour({0, 0, 3, 1});
    colour.FillRect(0x80000000u, kAllRect);
    TMonoRaster mono({1, 0, 5, 1});
    FillMono(mono, 0x7F);
    // Channels count down from the high byte: 0 is alpha and 3 is the first byte in memory. An
    // index of 4 changes nothing.
    static const struct {
        int32_t channel;
        uint32_t expected;
    } kChannels[] = {
        {0, 0x7F000000u}, {1, 0x807F0000u}, {2, 0x80007F00u}, {3, 0x8000007Fu}, {4, 0x80000000u}};
    for (const auto& c : kChannels) {
        // The fill undoes the previous channel's change, so each round starts from the same
        // pixels.
        colour.FillRect(0x80000000u, kAllRect);
        colour.SetChannel(c.channel, mono);
        EXPECT_EQ(PixelAt(colour, 0, 0), 0x80000000u) << "outside the overlap, channel " << c.channel;
        EXPECT_EQ(PixelAt(colour, 2, 0), c.expected) << "channel " << c.channel;
    }

    // This raster covers canvas columns -1 to 1, so only columns 0 and 1 of the colour raster get
    // an addition: 0x80 + 0x90 stops at 0xFF, and 0x0A + 0x90 is 0x9A.
    TColorRaster other({-1, 0, 2, 1});
    other.FillRect(0x90000000u, kAllRect);
    colour.FillRect(0x0A000000u, kAllRect);
    colour.SetPixel(0, 0, 0x80000000u);
    colour.AddAlpha(other);
    EXPECT_EQ(PixelAt(colour, 0, 0), 0xFF000000u);  // saturates
    EXPECT_EQ(PixelAt(colour, 1, 0), 0x9A000000u);
    EXPECT_EQ(PixelAt(colour, 2, 0), 0x0A000000u);  // not overlapped
}

TEST(Raster, EncodeAlphaCutsRunsOfAtMost255) {
    static const struct {
        const char* name;
        int32_t width;
        // Pixel x gets alpha alphaOf(x).
        uint8_t (*alphaOf)(int32_t);
        // The code is a list of pairs, run length minus 1 and then alpha. 600 equal pixels split
        // into 255 + 255 + 90, written as 254, 254 and 89.
        std::vector<uint8_t> code;
    } kCases[] = {
        {"600 opaque", 600, [](int32_t) -> uint8_t { return 255; }, {254, 255, 254, 255, 89, 255}},
        {"changes", 5, [](int32_t x) -> uint8_t { return x < 2 ? 0 : (x < 4 ? 9 : 0); }, {1, 0, 1, 9, 0, 0}},
        {"255 exactly", 255, [](int32_t) -> uint8_t { return 3; }, {254, 3}},
        // Changes inside a group of four pixels that are compared at once.
        {"change mid-group",
         13,
         [](int32_t x) -> uint8_t { return x < 6 ? 255 : (x < 11 ? 9 : 255); },
         {5, 255, 4, 9, 1, 255}},
    };
    for (const auto& c : kCases) {
        TColorRaster r({0, 0, c.width, 1});
        for (int32_t x = 0; x < c.width; ++x)
            r.SetPixel(0, x, static_cast<uint32_t>(c.alphaOf(x)) << 24 | 0x123456);
        HostBuffer code = r.EncodeAlpha();
        ASSERT_EQ(code.size(), c.code.size()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(code.data(), code.data() + code.size()), c.code) << c.name;
    }
}

TEST(Raster, DecodeAlphaRestoresInsideTheRectangleOnly) {
    TColorRaster picture({10, 20, 40, 30});  // 30 × 10, rows wrap inside runs
    // Alpha takes the values 0, 100 and 200. The last two pixels of a row have the same alpha as
    // the first seven of the next, so a run of nine crosses each row end.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 30; ++x)
            picture.SetPixel(y, x, static_cast<uint32_t>((x / 7 + y) % 3 * 100) << 24 | (x * 0x030507u + y));
    HostBuffer code = picture.EncodeAlpha();
    // Keeps the alpha values for comparison, because the loop below overwrites those in the
    // picture.
    HostPtr<TMonoRaster> original = picture.ExtractAlpha();

    static const IntRect kRects[] = {kAllRect, {15, 22, 31, 27}, {0, 0, 12, 100}, {50, 50, 60, 60}};
    for (const IntRect& rect : kRects) {
        // 7 is none of the encoded values, so a pixel that was not decoded is told apart from one
        // that was.
        picture.FillAlpha(7);
        // Pixels outside the rectangle still use up their share of the runs; otherwise the alpha
        // inside it would be shifted.
        picture.DecodeAlpha(rect, code.data(), code.size());
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                // The rectangle is in canvas coordinates, so the picture's corner (10, 20) is
                // added to the local position.
                const bool inside = rect.Contains(IntPoint{x + 10, y + 20});
                ASSERT_EQ(picture.PixelAddress(x, y)[3], inside ? *original->PixelAddress(x, y) : 7)
                    << x << "," << y << " rect " << rect.left << "," << rect.top;
                uint32_t colour;
                std::memcpy(&colour, picture.PixelAddress(x, y), 4);
                ASSERT_EQ(colour & 0xFFFFFFu, (x * 0x030507u + y) & 0xFFFFFFu)
                    << "colour kept at " << x << "," << y;
            }
    }
    // A code with a dangling odd byte decodes its whole pairs only; a code
    // longer than the picture stops at its end.
    const uint8_t longCode[] = {255, 1, 255, 2, 9};
    // A length byte of 255 means 256 pixels, although the encoder's runs stop at 255. The first
    // pair fills pixels 0 to 255, and the second the remaining 44 of the 300.
    picture.DecodeAlpha(kAllRect, longCode, sizeof longCode);
    EXPECT_EQ(picture.PixelAddress(0, 0)[3], 1);
    EXPECT_EQ(picture.PixelAddress(29, 9)[3], 2);
}

TEST(Raster, SetPixelSetGreyAndCheckerboard) {
    TColorRaster r({0, 0, 2, 2});
    r.SetGrey(1, 0, 0x33);
    // Row 1, column 0 of SetGrey is x = 0, y = 1 here.
    EXPECT_EQ(PixelAt(r, 0, 1), 0x33333333u);
    r.SetPixel(5, 5, 1);  // outside: ignored
    r.SetPixel(-1, 0, 1);

    // The raster is resized from 2 × 2 to 8 × 8. A square is black where the sum of its column and
    // row numbers is even, so the one at the corner is black.
    r.MakeCheckerboard(8, 4);
    EXPECT_EQ(r.GetBounds(), (IntRect{0, 0, 8, 8}));
    static const struct {
        int32_t x, y;
        uint32_t colour;
    } kProbes[] = {{0, 0, kOpaqueBlack}, {3, 3, kOpaqueBlack}, {4, 0, kOpaqueWhite}, {7, 3, kOpaqueWhite},
                   {0, 4, kOpaqueWhite}, {3, 7, kOpaqueWhite}, {4, 4, kOpaqueBlack}, {7, 7, kOpaqueBlack}};
    for (const auto& p : kProbes) EXPECT_EQ(PixelAt(r, p.x, p.y), p.colour) << p.x << "," << p.y;

    // Same size: bounds stay; pixels beyond the last whole square keep theirs.
    TColorRaster odd({3, 3, 13, 13});
    odd.FillRect(0x12345678u, kAllRect);
    // Only two whole squares of 4 fit into 10 pixels, so columns and rows 8 and 9 are left alone.
    odd.MakeCheckerboard(10, 4);
    EXPECT_EQ(odd.GetBounds(), (IntRect{3, 3, 13, 13}));
    EXPECT_EQ(PixelAt(odd, 7, 7), kOpaqueBlack);
    EXPECT_EQ(PixelAt(odd, 8, 0), 0x12345678u);
    EXPECT_EQ(PixelAt(odd, 0, 9), 0x12345678u);
}

TEST(Raster, ExtractAlphaAndNewMask) {
    TColorRaster r({4, 5, 7, 6});
    FillByPosition(r);
    r.SetPixel(0, 1, 0x3F000000u);
    HostPtr<TMonoRaster> alpha = r.ExtractAlpha();
    // The alpha raster keeps the canvas position, so it can be used together with its source by
    // position.
    EXPECT_EQ(alpha->GetBounds(), r.GetBounds());
    EXPECT_EQ(alpha->Data()[0], 255);
    EXPECT_EQ(alpha->Data()[1], 0x3F);

    HostPtr<TRaster> mask = r.NewMask({0, 0, 3, 2});
    EXPECT_EQ(mask->BytesPerPixel(), 1);
    EXPECT_EQ(mask->GetBounds(), (IntRect{0, 0, 3, 2}));
    EXPECT_EQ(mask->RowLength(), 3);
}

TEST(SlicedRaster, StoresOnlyItsColumns) {
    // The column range is in canvas coordinates, while start and end count from the left of the
    // bounds. The range 5 to 20 is cut to 10 to 20 and, less the left edge 10, becomes 0 to 10.
    static const struct {
        IntRect bounds;
        int32_t x0, x1;
        int32_t start, end;
    } kCases[] = {
        {{10, 0, 30, 5}, 5, 20, 0, 10},   // range starts left of bounds
        {{10, 0, 30, 5}, 15, 40, 5, 20},  // ends right of bounds
        {{10, 0, 30, 5}, 12, 18, 2, 8},
        {{-10, 3, 10, 5}, -4, 0, 6, 10},
    };
    for (const auto& c : kCases) {
        TSlicedColorRaster slice(c.bounds, c.x0, c.x1);
        EXPECT_EQ(slice.SliceStart(), c.start) << c.x0;
        EXPECT_EQ(slice.SliceEnd(), c.end) << c.x0;
        EXPECT_EQ(slice.SliceWidth(), c.end - c.start);
        EXPECT_EQ(slice.RowLength(), c.end - c.start);
        EXPECT_EQ(slice.StoredPixelCount(), (c.end - c.start) * c.bounds.Height());
        // Column numbers are those of the full raster although the buffer begins at the slice
        // start, so a column outside the slice has no storage behind it.
        EXPECT_EQ(slice.PixelAddress(c.start, 0), slice.Data());
        // Rows follow each other at the stored width, four bytes a pixel, not at the width of the
        // bounds.
        EXPECT_EQ(slice.PixelAddress(c.start, 1), slice.Data() + 4 * (c.end - c.start));
        EXPECT_EQ(slice.ClampToStoredLeft(0), c.start);
        EXPECT_EQ(slice.ClampToStoredRight(slice.Width()), c.end);
        EXPECT_EQ(slice.ClampToStoredLeft(c.start + 1), c.start + 1);
        TSlicedMonoRaster mono(c.bounds, c.x0, c.x1);
        EXPECT_EQ(mono.PixelAddress(c.start, 1), mono.Data() + (c.end - c.start));
    }
    TColorRaster plain({0, 0, 4, 4});
    // A raster that is not sliced returns the column unchanged, even outside its bounds; the clamp
    // is no bounds check.
    EXPECT_EQ(plain.ClampToStoredLeft(-3), -3);
    EXPECT_EQ(plain.ClampToStoredRight(9), 9);
}

TEST(SlicedRaster, CopiesTouchOnlyStoredColumnsAndSomeOperationsDoNothing) {
    // Stores columns 3, 4 and 5.
    TSlicedColorRaster slice({0, 0, 10, 2}, 3, 6);
    std::memset(slice.Data(), 0, static_cast<std::size_t>(slice.StoredPixelCount()) * 4);
    TColorRaster source({0, 0, 10, 2});
    FillByPosition(source);
    slice.CopyFrom(source);
    EXPECT_EQ(PixelAt(slice, 3, 0), PixelAt(source, 3, 0));
    EXPECT_EQ(PixelAt(slice, 5, 1), PixelAt(source, 5, 1));

    // A slice as source: only its stored columns reach the destination.
    TColorRaster dest({0, 0, 10, 2});
    dest.FillRect(0, kAllRect);
    // The probes at columns 2 and 6 lie just outside the slice on either side, and must keep the 0
    // of the fill.
    dest.CopyFrom(slice);
    EXPECT_EQ(PixelAt(dest, 2, 0), 0u);
    EXPECT_EQ(PixelAt(dest, 4, 0), PixelAt(source, 4, 0));
    EXPECT_EQ(PixelAt(dest, 6, 0), 0u);

    // This pixel holds 0xFF000104, so a fill with 0 or a scaling by 0.5 would change it.
    const uint32_t before = PixelAt(slice, 4, 1);
    slice.FillRect(0, kAllRect);
    slice.ScaleValues(0.5);
    slice.SetBounds({0, 0, 3, 3});
    EXPECT_EQ(PixelAt(slice, 4, 1), before);
    EXPECT_EQ(slice.GetBounds(), (IntRect{0, 0, 10, 2}));
    slice.FillAlpha(9);  // the colour slice fills alpha
    EXPECT_EQ(slice.PixelAddress(4, 1)[3], 9);

    TSlicedMonoRaster monoSlice({0, 0, 10, 2}, 3, 6);
    monoSlice.FillAlpha(0);
    monoSlice.CopyFrom(source);
    // The copied blue-like low byte 4 gives trunc(0.44) = 0, so an alpha fill that wrote 9 into
    // the grey buffer would show.
    const uint8_t grey = *monoSlice.PixelAddress(4, 0);
    monoSlice.FillAlpha(9);  // the mono slice ignores it
    EXPECT_EQ(*monoSlice.PixelAddress(4, 0), grey);

    HostPtr<TRaster> mask = slice.NewMask({2, 0, 8, 2});
    // The mask of a slice must itself be a slice, which the cast checks; it stores the same canvas
    // columns, renumbered from the mask's own left edge.
    auto* monoMask = dynamic_cast<TSlicedMonoRaster*>(mask.get());
    ASSERT_NE(monoMask, nullptr);
    EXPECT_EQ(monoMask->SliceStart(), 1);  // absolute columns 3..5 of (2, 0, 8, 2)
    EXPECT_EQ(monoMask->SliceEnd(), 4);
}

TEST(Raster, FailedAllocationLeavesNothingBehind) {
    // The object, then its buffer.
    for (uint64_t nth = 1; nth <= 2; ++nth) {
        // When the second allocation is refused, the object's memory has already been obtained, so
        // the failure comes from inside the constructor.
        const long code = test::CodeWithRefusal(nth, [] {
            HostPtr<TColorRaster> r(new TColorRaster({0, 0, 64, 64}));
        });
        EXPECT_EQ(code, kOutOfMemory) << "allocation " << nth;
    }
    TColorRaster source({0, 0, 8, 8});
    source.FillRect(0, kAllRect);
    // The level buffer.
    EXPECT_EQ(test::CodeWithRefusal(2, [&] { source.LevelPixelAddress(0, 0, 1); }), kOutOfMemory);
    // After the failed attempt the levels must be built anew, up to level 2, rather than taken
    // from an unfinished cache.
    EXPECT_EQ(*source.LevelPixelAddress(0, 0, 2), 0);  // the cache recovers
}

}  // namespace
}  // namespace vl
