// Reading layers through a fake channel-ports suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ModelFixtures.h"
#include "VLTypes.h"
#include "model/MXChannelPort.h"
#include "model/MXPiece.h"
#include "raster/TColorRaster.h"

namespace vl {
namespace {

// A channel of the fake host: pixel (x, y) at level L holds
// base + x + 2 * y (low byte), in level coordinates.
struct FakeChannel {
    int32_t width, height;
    uint8_t base;
};

// The suite's functions get no host object, so their settings are static and shared by all tests.
// A test that changes one affects later tests unless SetUp restores it.
struct FakeHost {
    static inline int32_t levels = 4;
    static inline VLErr readFailure = vlNoErr;
    static inline int32_t reads = 0;

    // A port is just the address of a FakeChannel, so the channel has to outlive each read through
    // it.
    static FakeChannel* Of(VLChannelPort port) { return reinterpret_cast<FakeChannel*>(port); }
    static VLErr CountLevels(VLChannelPort, int32_t* count) {
        *count = levels;
        return vlNoErr;
    }
    static VLErr GetLevelRect(VLChannelPort, int32_t, const VLHostRect* source, int32_t level,
                              VLHostRect* rect) {
        // Valid levels run from 0 to levels - 1. Top and left round down, bottom and right round
        // up, so a partly covered pixel still counts: a width of 33 at level 1 gives (33 + 1) >> 1
        // = 17.
        if (level >= levels) return vlParamErr;
        *rect = {source->top >> level, source->left >> level, (source->bottom + (1 << level) - 1) >> level,
                 (source->right + (1 << level) - 1) >> level};
        return vlNoErr;
    }
    static VLErr ReadPixels(VLChannelPort port, int32_t, const VLHostRect* rect,
                            const VLPixelMemoryDescription* to) {
        ++reads;
        if (readFailure != vlNoErr) return readFailure;
        const FakeChannel& c = *Of(port);
        // The rectangle's top left pixel goes to the first byte of data, whatever its coordinates.
        // rowBits is in bits, hence the division by 8, and pixels within a row lie one byte apart.
        auto* out = static_cast<uint8_t*>(to->data);
        for (int32_t y = rect->top; y < rect->bottom; ++y)
            for (int32_t x = rect->left; x < rect->right; ++x)
                out[(y - rect->top) * (to->rowBits / 8) + (x - rect->left)] =
                    static_cast<uint8_t>(c.base + x + 2 * y);
        return vlNoErr;
    }
};

const VLChannelPortsSuite kPorts{FakeHost::CountLevels, FakeHost::GetLevelRect, FakeHost::ReadPixels};

// One layer with three colour channels and a transparency channel.
struct FakeLayer {
    FakeChannel blue{64, 32, 10}, green{64, 32, 20}, red{64, 32, 30}, alpha{64, 32, 90};
    // The channels link blue to green to red, with transparency outside that chain. These members
    // point into their own object, so a copied FakeLayer would still refer to the channels of the
    // one it was copied from.
    VLChannelDescription cRed{nullptr, reinterpret_cast<VLChannelPort>(&red), 8};
    VLChannelDescription cGreen{&cRed, reinterpret_cast<VLChannelPort>(&green), 8};
    VLChannelDescription cBlue{&cGreen, reinterpret_cast<VLChannelPort>(&blue), 8};
    VLChannelDescription cAlpha{nullptr, reinterpret_cast<VLChannelPort>(&alpha), 8};
    VLLayerDescription layer;
    FakeLayer(const char* name, uint8_t flags, uint8_t shade) {
        // One shade for all three colours lets a test tell from any colour byte which layer was
        // read. Transparency keeps its base of 90.
        blue.base = green.base = red.base = shade;
        layer = {nullptr, &cBlue, &cAlpha, name, flags};
    }
};

MXPiece Record(const char* name, int32_t width, int32_t height) {
    MXPiece record;
    // Widens each char to one UTF-16 unit, which suits the plain ASCII names used here. The length
    // is not checked against fullName.
    const std::u16string n(name, name + std::char_traits<char>::length(name));
    std::copy(n.begin(), n.end(), record.fullName);
    record.width = width;
    record.height = height;
    return record;
}

class MXChannelPortTest : public testing::Test {
protected:
    void SetUp() override {
        FakeHost::readFailure = vlNoErr;
        // The search order is hidden, first, second. All three share one name, so only the flags
        // and the order decide which is read, and the shades 200, 50 and 100 show it.
        hidden.layer.next = &first.layer;
        first.layer.next = &second.layer;
        document = {&hidden.layer, &first.cBlue};
    }
    FakeLayer hidden{"a.jpg", 0, 200}, first{"a.jpg", vlLayerFlagOffered, 50},
        second{"a.jpg", vlLayerFlagOffered, 100};
    VLDocumentDescription document{};
};

TEST_F(MXChannelPortTest, WholeLayerFillsTheLevelRectangleOpaque) {
    MXChannelPort port(document, kPorts);
    EXPECT_EQ(port.CountLevels(), 4);
    // The record holds a full path while the layer is called just "a.jpg", so the match must rest
    // on the last part of the path.
    const MXPiece record = Record("C:\\pics\\a.jpg", 64, 32);
    for (int32_t level : {0, 1, 2}) {
        HostPtr<TColorRaster> raster = port.ReadLayer(record, level, false);
        EXPECT_EQ(raster->GetBounds(), (IntRect{0, 0, 64 >> level, 32 >> level})) << level;
        // The first offered layer of the name, not the hidden one before it.
        const uint8_t* p = raster->PixelAddress(3, 1);
        EXPECT_EQ(p[0], 50 + 3 + 2) << level;
        EXPECT_EQ(p[1], 50 + 3 + 2) << level;
        bool opaque = true;
        for (int32_t y = 0; y < raster->Height(); ++y)
            for (int32_t x = 0; x < raster->Width(); ++x)
                opaque = opaque && raster->PixelAddress(x, y)[3] == 255;
        EXPECT_TRUE(opaque) << level;
    }
}

TEST_F(MXChannelPortTest, TransparencyComesFromTheLayersOwnChannel) {
    MXChannelPort port(document, kPorts);
    HostPtr<TColorRaster> raster = port.ReadLayer(Record("a.jpg", 64, 32), 0, true);
    // Base 90 plus x = 4 plus twice y = 2 gives 98; an opaque fill would give 255.
    EXPECT_EQ(raster->PixelAddress(4, 2)[3], 90 + 4 + 4);
}

TEST_F(MXChannelPortTest, ColumnRangeGivesASlicedRaster) {
    MXChannelPort port(document, kPorts);
    // The range is half open: columns 16 to 23 are stored, 8 to a row. The bounds stay those of
    // the whole layer, and pixels are still addressed by their full column number.
    HostPtr<TColorRaster> raster = port.ReadLayer(Record("a.jpg", 64, 32), 0, false, {16, 24});
    EXPECT_EQ(raster->GetBounds(), (IntRect{0, 0, 64, 32}));
    EXPECT_EQ(raster->StoredLeft(), 16);
    EXPECT_EQ(raster->RowLength(), 8);
    EXPECT_EQ(raster->PixelAddress(16, 0)[0], 50 + 16);
    EXPECT_EQ(raster->PixelAddress(23, 3)[2], 50 + 23 + 6);
}

TEST_F(MXChannelPortTest, ClipAndColumnsAreGivenInCanvasCoordinates) {
    // The record's corners put the layer at (100, 50) on the canvas: a clip
    // rectangle there reads layer pixels from (10, 10), and a column range
    // with transparency is moved by the corners' left as well.
    MXPiece record = Record("a.jpg", 64, 32);
    for (int k = 0; k < 4; ++k) record.corners[k] = DoublePoint(IntRect{100, 50, 164, 82}.Corner(k));
    MXChannelPort port(document, kPorts);

    // Less the layer's corner (100, 50), the clip becomes {10, 10, 30, 20}. Pixel (0, 0) of the
    // raster is then layer pixel (10, 10), with the value 50 + 10 + 2 * 10 = 80.
    HostPtr<TColorRaster> clipped = port.ReadLayer(record, 0, false, kAllColumns, {110, 60, 130, 70});
    EXPECT_EQ(clipped->GetBounds(), (IntRect{10, 10, 30, 20}));
    EXPECT_EQ(clipped->PixelAddress(0, 0)[0], 50 + 10 + 20);

    HostPtr<TColorRaster> slice = port.ReadLayer(record, 0, true, {120, 126}, {110, 60, 130, 70});
    EXPECT_EQ(slice->StoredLeft(), 10) << "columns 20 to 26 of the layer, local 10 to 16";
    EXPECT_EQ(slice->RowLength(), 6);
    // Local column 10 is layer column 20 and row 0 is layer row 10, so colour is 50 + 20 + 20 and
    // transparency 90 + 20 + 20.
    EXPECT_EQ(slice->PixelAddress(10, 0)[0], 50 + 20 + 20);
    EXPECT_EQ(slice->PixelAddress(10, 0)[3], 90 + 20 + 20);
}

TEST_F(MXChannelPortTest, UnknownNamesAndHostFailuresAreThrownAsCodes) {
    MXChannelPort port(document, kPorts);
    static const struct {
        const char* name;
        VLErr readFailure;
        long expected;
    } kCases[] = {
        {"b.jpg", vlNoErr, vlParamErr}, {"", vlNoErr, vlParamErr}, {"a.jpg", vlMemFullErr, vlMemFullErr}};
    // An unknown or empty name gives vlParamErr, while a failure inside ReadPixels must come out
    // with the host's own code unchanged.
    for (const auto& c : kCases) {
        FakeHost::readFailure = c.readFailure;
        const long code = test::ThrownCode([&] { port.ReadLayer(Record(c.name, 64, 32), 0, false); });
        EXPECT_EQ(code, c.expected) << c.name;
    }
    FakeHost::readFailure = vlNoErr;
    // With first no longer offered, the search lands on second. Asking for transparency it does
    // not have must fail rather than yield an opaque raster.
    second.layer.transparency = nullptr;
    first.layer.flags = 0;  // only the layer without transparency is offered now
    const long code = test::ThrownCode([&] { port.ReadLayer(Record("a.jpg", 64, 32), 0, true); });
    EXPECT_EQ(code, vlParamErr);
}

TEST(CornerBounds, FloorsAndCeilingsWithinSixteenBits) {
    MXPiece record;
    record.corners[0] = {-1.5, 2.2};
    record.corners[1] = {10.1, 2.0};
    record.corners[2] = {10.0, 7.01};
    // This corner lies far outside on both axes and is limited to 32767 and -32767. The other
    // sides come from -1.5 rounded down to -2 and 7.01 rounded up to 8.
    record.corners[3] = {1e9, -1e9};
    EXPECT_EQ(CornerBounds(record), (IntRect{-2, -32767, 32767, 8}));
}

}  // namespace
}  // namespace vl
