// The suites as the plug-in reaches them: through the basic suite, by name
// and version, as C function tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VLChannelPorts.h"
#include "VLDescriptor.h"
#include "VLSuites.h"
#include "VLSupport.h"
#include "services/HostDocument.h"
#include "services/HostServices.h"

namespace vl::host {
namespace {

// Calls the host's suites through their function tables and compares the results with the state
// that HostServices reports. Acquire fetches a table from the basic suite and records its name and
// version; TearDown releases one use for each record and expects none outstanding. A test
// therefore never releases a suite itself. The channel port tests build on the same fixture and
// add a small document with known pixels, which they read back through the ports.
class SuitesTest : public testing::Test {
protected:
    template <class Suite>
    const Suite* Acquire(const char* name, int32_t version) {
        const void* suite = nullptr;
        EXPECT_EQ(services_.Registry().BasicSuite()->AcquireSuite(name, version, &suite), vlNoErr) << name;
        // Only the pointer to the name is kept, so the string must last until TearDown; literals
        // and static tables do.
        acquired_.push_back({name, version});
        return static_cast<const Suite*>(suite);
    }
    void TearDown() override {
        for (const auto& [name, version] : acquired_)
            EXPECT_EQ(services_.Registry().BasicSuite()->ReleaseSuite(name, version), vlNoErr) << name;
        EXPECT_EQ(services_.Registry().Outstanding(), 0);
    }

    HostServices services_;
    std::vector<std::pair<const char*, int32_t>> acquired_;
};

TEST_F(SuitesTest, EveryNonDialogSuiteOfTheCallIsOffered) {
    // The names and versions are written out, so a change to a header's constant does not change
    // what is asked for here.
    static const struct {
        const char* name;
        int32_t version;
    } kSuites[] = {
        {"KR Plug-ins Suite", 4},
        {"4f1c2a60-9b3e-4d7a-a2c5-7e0b1d9f3a11", 3},
        {"4f1c2a61-9b3e-4d7a-a2c5-7e0b1d9f3a11", 2},
        {"4f1c2a62-9b3e-4d7a-a2c5-7e0b1d9f3a11", 3},
        {"8d27e5b4-0c6a-4e19-b3f8-52a9c4d61e07", 1},
        {"Marvix GetFileList Suite for Plug-ins", 6},
        {"Marvix GetPath Suite for Plug-ins", 1},
        {"Marvix Handle Suite for Plug-ins", 1},
        {"Marvix ChannelPorts Suite for Plug-ins", 3},
        {"Marvix Buffer Suite for Plug-ins", 1},
        {"Marvix Progress Suite for Plug-ins", 1},
        {"CV ZString Suite", 1},
        {"OS Direct LorvexView Suite", 4},
    };
    for (const auto& suite : kSuites)
        EXPECT_NE(Acquire<void>(suite.name, suite.version), nullptr) << suite.name;
}

TEST_F(SuitesTest, BufferSuiteCountsAndFails) {
    const auto* buffers = Acquire<VLBufferSuite>(kVLBufferSuiteName, kVLBufferSuiteVersion);
    void* block = buffers->New(nullptr, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(services_.Buffers().LiveBytes(), 64u);
    // Counting starts at this call: the block of 64 bytes made earlier does not count, and the
    // very next New fails.
    services_.Buffers().FailRequest(1);
    // A value other than zero shows that a failed New does write the granted size.
    size_t granted = 99;
    EXPECT_EQ(buffers->New(&granted, 8), nullptr);
    EXPECT_EQ(granted, 0u);
    // Dispose takes the address of the pointer and sets the pointer to null, which is why the
    // second call below sees a null block.
    buffers->Dispose(&block);
    EXPECT_EQ(block, nullptr);
    buffers->Dispose(&block);  // a null block does nothing
    EXPECT_EQ(services_.Buffers().LiveBlocks(), 0u);
}

TEST_F(SuitesTest, DescriptorsTravelThroughHandles) {
    const auto* descriptors = Acquire<VLDescriptorSuite>(kVLDescriptorSuiteName, kVLDescriptorSuiteVersion);
    VLDescriptorRef out = nullptr;
    ASSERT_EQ(descriptors->Make(&out), vlNoErr);
    EXPECT_EQ(descriptors->PutString(out, kVLKeyResultText, "fName=a.jpg\tfUsed=true"), vlNoErr);
    EXPECT_EQ(descriptors->PutInteger(out, kVLKeyResultCode, -128), vlNoErr);
    VLHandle handle = nullptr;
    ASSERT_EQ(descriptors->ToHandle(out, &handle), vlNoErr);
    // The descriptor is freed before the handle is read, which shows that the handle carries the
    // values by itself.
    EXPECT_EQ(descriptors->Free(out), vlNoErr);

    VLDescriptorRef in = nullptr;
    ASSERT_EQ(descriptors->FromHandle(handle, &in), vlNoErr);
    int32_t has = 0;
    EXPECT_EQ(descriptors->HasKey(in, kVLKeyResultCode, &has), vlNoErr);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(descriptors->HasKey(in, kVLKeyPieceList, &has), vlNoErr);
    EXPECT_EQ(has, 0);
    int32_t length = 0;
    EXPECT_EQ(descriptors->GetStringLength(in, kVLKeyResultText, &length), vlNoErr);
    // The length leaves out the terminator: 11 characters, a tab and 10 more make 22. A buffer of
    // 23 bytes is therefore just enough and one of 22 is refused.
    EXPECT_EQ(length, 22);
    EXPECT_EQ(descriptors->GetStringLength(in, kVLKeyResultCode, &length), vlParamErr) << "an integer";

    char exact[23];
    EXPECT_EQ(descriptors->GetString(in, kVLKeyResultText, exact, sizeof exact), vlNoErr);
    EXPECT_STREQ(exact, "fName=a.jpg\tfUsed=true");
    char small[22];
    // Filled beforehand, so that the empty string below can only come from the refused call.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(descriptors->GetString(in, kVLKeyResultText, small, sizeof small), vlParamErr)
        << "one byte short of the terminator";
    EXPECT_STREQ(small, "");
    EXPECT_EQ(descriptors->GetString(in, kVLKeyFolderPath, exact, sizeof exact), vlParamErr);
    EXPECT_EQ(descriptors->Free(in), vlNoErr);
    // The variable still holds the old reference after Free, and the host must refuse it rather
    // than use it.
    EXPECT_EQ(descriptors->HasKey(in, kVLKeyResultCode, &has), vlParamErr) << "a freed descriptor";
    EXPECT_EQ(services_.LiveDescriptors(), 0u);

    EXPECT_EQ(descriptors->FromHandle(nullptr, &in), vlParamErr);
    VLHandle junk = services_.Handles().NewWith("not a descriptor");
    EXPECT_EQ(descriptors->FromHandle(junk, &in), vlParamErr);
    services_.Handles().Dispose(junk);
    // FromHandle does not consume the handle, so the caller still has to dispose of it.
    services_.Handles().Dispose(handle);
    EXPECT_EQ(services_.Handles().LiveHandles(), 0u);
}

TEST_F(SuitesTest, TextConversionToUtf8) {
    const auto* text = Acquire<VLTextSuite>(kVLTextSuiteName, kVLTextSuiteVersion);
    // Covers one, two, three and four byte sequences. A surrogate without its partner becomes
    // U+FFFD, the bytes EF BF BD, and the text after it is kept.
    static const struct {
        std::u16string utf16;
        const char* utf8;
    } kCases[] = {
        {u"a.jpg", "a.jpg"},
        {u"caf\u00e9 \u6771\u4eac.png", "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC.png"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    };
    for (const auto& c : kCases) {
        const auto* units = reinterpret_cast<const uint16_t*>(c.utf16.c_str());
        int32_t length = -1;
        // With no buffer and a size of 0 the call only reports the length, without the terminator.
        EXPECT_EQ(text->ConvertToNarrow(units, nullptr, 0, &length), vlNoErr);
        EXPECT_EQ(length, int32_t(std::strlen(c.utf8))) << c.utf8;
        char buffer[32];
        EXPECT_EQ(text->ConvertToNarrow(units, buffer, sizeof buffer, nullptr), vlNoErr);
        EXPECT_STREQ(buffer, c.utf8);
        // A size equal to the length is one byte short: "a.jpg" has length 5 but needs 6. The call
        // fails and leaves an empty string, not a cut one.
        EXPECT_EQ(text->ConvertToNarrow(units, buffer, length, nullptr), vlParamErr)
            << "no room for the terminator";
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(SuitesTest, ProgressTextNeedsAHostString) {
    const auto* strings = Acquire<VLZStringSuite>(kVLZStringSuiteName, kVLZStringSuiteVersion);
    const auto* progress = Acquire<VLProgressSuite>(kVLProgressSuiteName, kVLProgressSuiteVersion);
    VLZString text = nullptr;
    // The length decides how much is taken, so 7 keeps only "Loading" from the longer text.
    ASSERT_EQ(strings->Make("Loading pieces...", 7, &text), vlNoErr);
    EXPECT_EQ(*services_.FindString(text), "Loading");
    EXPECT_EQ(progress->ProgressText(text), vlNoErr);
    EXPECT_EQ(progress->Done(nullptr, 1), vlNoErr);
    EXPECT_EQ(progress->Done(nullptr, 0), vlParamErr);
    EXPECT_EQ(strings->Release(text), vlNoErr);
    // The variable keeps its old value after Release, so the host has to notice that the string no
    // longer exists.
    EXPECT_EQ(progress->ProgressText(text), vlParamErr) << "a released string";
    EXPECT_EQ(strings->Make(nullptr, 3, &text), vlParamErr);
    EXPECT_EQ(services_.LiveStrings(), 0u);
}

TEST(SupportRoutinesTest, LocalisedTextIsTheDefaultAfterTheEqualsSign) {
    // Text that starts with "$$$" gives what follows its first equals sign, so "x=y" keeps its own
    // sign, and gives nothing if there is no sign. Other text comes back whole.
    static const struct {
        const char* key;
        const char* text;
    } kCases[] = {
        {"$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/LoadPieces=Loading pieces...", "Loading pieces..."},
        {"$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/EmptyString=", ""},
        {"$$$/A/B=x=y", "x=y"},
        {"$$$/NoDefault", ""},
        {"plain text", "plain text"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PIQuickZToCStringLen(c.key), int32_t(std::strlen(c.text))) << c.key;
        char buffer[64];
        EXPECT_EQ(PIQuickZToCString(c.key, buffer, sizeof buffer), vlNoErr) << c.key;
        EXPECT_STREQ(buffer, c.text);
    }
    // "four" needs five bytes with its terminator. The old content shows that the refused call
    // empties the buffer.
    char tiny[4] = "abc";
    EXPECT_EQ(PIQuickZToCString("$$$/A=four", tiny, sizeof tiny), vlParamErr);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(PIQuickZToCStringLen(nullptr), 0);
}

// A document of two layers: "a.png" 5 x 3 with alpha, "b.jpg" 4 x 4 without.
class ChannelPortsTest : public SuitesTest {
protected:
    void SetUp() override {
        document_.AddLayer("a.png", 5, 3, true);
        document_.AddLayer("b.jpg", 4, 4, false);
        for (int c = 0; c < 4; ++c) {
            ChannelPlane& plane = document_.Plane(0, Channel(c));
            // Each channel gets its own range of values. With 15 pixels in the layer, channel 0
            // holds 0 to 14, channel 1 50 to 64, channel 2 100 to 114 and channel 3 150 to 164, so
            // a mixed-up channel or position shows in the value.
            for (std::size_t i = 0; i < plane.pixels.size(); ++i) plane.pixels[i] = uint8_t(c * 50 + i);
        }
        services_.SetDocument(&document_);
        ports_ = Acquire<VLChannelPortsSuite>(kVLChannelPortsSuiteName, kVLChannelPortsSuiteVersion);
    }

    // The index must be below the number of layers, because the walk along the list does not look
    // for its end.
    const VLLayerDescription& Layer(int index) const {
        const VLLayerDescription* layer = services_.DocumentDescription()->layers;
        while (index-- > 0) layer = layer->next;
        return *layer;
    }

    HostDocument document_;
    const VLChannelPortsSuite* ports_ = nullptr;
};

TEST_F(ChannelPortsTest, DescribesLayersInDocumentOrder) {
    const VLLayerDescription& a = Layer(0);
    EXPECT_STREQ(a.name, "a.png");
    EXPECT_EQ(a.flags & vlLayerFlagOffered, vlLayerFlagOffered);
    ASSERT_NE(a.transparency, nullptr);
    int channels = 0;
    for (const VLChannelDescription* c = a.compositeChannels; c; c = c->next, ++channels)
        EXPECT_EQ(c->depth, 8);
    // Alpha is not among the composite channels; it is reached through the layer's transparency
    // instead.
    EXPECT_EQ(channels, 3);
    const VLLayerDescription& b = Layer(1);
    EXPECT_STREQ(b.name, "b.jpg");
    EXPECT_EQ(b.transparency, nullptr);
    EXPECT_EQ(b.next, nullptr);
    int32_t count = 0;
    EXPECT_EQ(ports_->CountLevels(services_.DocumentDescription()->compositeChannels->port, &count), vlNoErr);
    EXPECT_EQ(count, 4);  // 5 -> 3 -> 2 -> 1
}

TEST_F(ChannelPortsTest, WholeLayerReadsFillTheLevelRectangle) {
    const VLChannelDescription* blue = Layer(0).compositeChannels;
    for (int32_t level = 0; level < 4; ++level) {
        VLHostRect rect{};
        // The order is top, left, bottom, right, so this is the whole layer, 3 rows of 5 pixels.
        // GetLevelRect turns it into the matching rectangle of each level.
        const VLHostRect whole{0, 0, 3, 5};
        ASSERT_EQ(ports_->GetLevelRect(blue->port, 0, &whole, level, &rect), vlNoErr);
        const ChannelPlane& plane = document_.Level(0, Channel::kBlue, level);
        EXPECT_EQ(rect.right - rect.left, plane.width) << "level " << level;
        EXPECT_EQ(rect.bottom - rect.top, plane.height) << "level " << level;
        std::vector<uint8_t> pixels(std::size_t(plane.width * plane.height), 0xEE);
        // Row and pixel distances are in bits: here a row takes its width times 8, with no gaps,
        // so the result can be compared with the plane directly.
        const VLPixelMemoryDescription memory{pixels.data(), plane.width * 8, 8, 0, 8};
        ASSERT_EQ(ports_->ReadPixelsFromLevel(blue->port, level, &rect, &memory), vlNoErr)
            << "level " << level;
        EXPECT_EQ(pixels, plane.pixels) << "level " << level;
    }
}

TEST_F(ChannelPortsTest, ReadsInterleavedIntoAPixelOfFourBytes) {
    // Blue, green, red and alpha of the rectangle (rows 1..3, columns 2..4)
    // into bytes 0 to 3 of each pixel, as the plug-in's colour raster holds them.
    const VLHostRect rect{1, 2, 3, 4};
    std::vector<uint8_t> pixels(2 * 2 * 4, 0);
    int channel = 0;
    const VLLayerDescription& a = Layer(0);
    for (const VLChannelDescription* c = a.compositeChannels; c; c = c->next, ++channel) {
        // All channels share one buffer and differ only in their bit offset, 0, 8 and 16, with 24
        // for alpha below. A row of two pixels takes 64 bits.
        const VLPixelMemoryDescription memory{pixels.data(), 2 * 32, 32, channel * 8, 8};
        ASSERT_EQ(ports_->ReadPixelsFromLevel(c->port, 0, &rect, &memory), vlNoErr);
    }
    const VLPixelMemoryDescription alpha{pixels.data(), 2 * 32, 32, 24, 8};
    ASSERT_EQ(ports_->ReadPixelsFromLevel(a.transparency->port, 0, &rect, &alpha), vlNoErr);
    // This is index 7, so the first pixel must hold 7, 57, 107 and 157. The last one, a row down
    // and a column on, has index 13 and alpha 163.
    const std::size_t first = 1 * 5 + 2;  // row 1, column 2 of a 5-wide layer
    EXPECT_EQ(pixels[0], uint8_t(first));
    EXPECT_EQ(pixels[1], uint8_t(50 + first));
    EXPECT_EQ(pixels[2], uint8_t(100 + first));
    EXPECT_EQ(pixels[3], uint8_t(150 + first));
    EXPECT_EQ(pixels[3 * 4 + 3], uint8_t(150 + first + 5 + 1)) << "last pixel's alpha";
}

TEST_F(ChannelPortsTest, RefusesWhatCannotBeRead) {
    const VLChannelPort blue = Layer(0).compositeChannels->port;
    const VLChannelPort composite = services_.DocumentDescription()->compositeChannels->port;
    uint8_t pixels[64] = {};
    const VLPixelMemoryDescription good{pixels, 5 * 8, 8, 0, 8};
    // Each case departs from a valid read in one respect. In the overlapping case, for example,
    // five pixels need 40 bits but the rows are only 32 bits apart.
    static const struct {
        const char* what;
        VLHostRect rect;
        int32_t level;
        VLPixelMemoryDescription memory;
    } kCases[] = {
        {"beyond the right edge", {0, 0, 3, 6}, 0, good},
        {"empty", {1, 1, 1, 3}, 0, good},
        {"negative", {-1, 0, 2, 2}, 0, good},
        {"level not offered", {0, 0, 1, 1}, 4, good},
        {"16-bit destination", {0, 0, 1, 1}, 0, {pixels, 5 * 16, 16, 0, 16}},
        {"rows overlapping", {0, 0, 2, 5}, 0, {pixels, 4 * 8, 8, 0, 8}},
        {"bit offset inside a byte", {0, 0, 1, 1}, 0, {pixels, 8, 8, 3, 8}},
        {"no memory", {0, 0, 1, 1}, 0, {nullptr, 8, 8, 0, 8}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ports_->ReadPixelsFromLevel(blue, c.level, &c.rect, &c.memory), vlParamErr) << c.what;
    const VLHostRect one{0, 0, 1, 1};
    // The composite's port can be asked for its levels, as another test does, but its pixels
    // cannot be read.
    EXPECT_EQ(ports_->ReadPixelsFromLevel(composite, 0, &one, &good), vlParamErr) << "the composite";
    EXPECT_EQ(ports_->ReadPixelsFromLevel(nullptr, 0, &one, &good), vlParamErr);
    // Gives a non-null address that the host never handed out as a port.
    int dummy = 0;
    EXPECT_EQ(ports_->ReadPixelsFromLevel(reinterpret_cast<VLChannelPort>(&dummy), 0, &one, &good),
              vlParamErr);
    VLHostRect out{};
    EXPECT_EQ(ports_->GetLevelRect(blue, 0, &one, 4, &out), vlParamErr);
}

}  // namespace
}  // namespace vl::host
