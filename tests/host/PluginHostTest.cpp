// The real host loading the real libvistaloom.so: the property list read
// from its resource table, and the selectors round trip with nothing left
// behind in the buffer suite, the suite registry or the handles.
#include <gtest/gtest.h>

#include "VLDescriptor.h"
#include "app/PluginLibrary.h"
#include "app/PluginRun.h"
#include "base/PluginGlobals.h"
#include "dialogs/DialogSuites.h"
#include "services/HostServices.h"

namespace vl::host {
namespace {

// Loads the plug-in library, sends it selectors and checks what the host still holds afterwards.
// The fixture's constructor registers the dialog suites before a PluginRun can call anything.
// Descriptors built by PrepareValues go in through Call, and Globals reads the plug-in's own
// record back through the run's data cell. The counters of the shared HostServices then show
// whether suites, buffers or descriptors are left over. Property lists are also parsed directly,
// from copies of the plug-in's resource bytes.
constexpr char kTwoPieces[] =
    "fWidth=400\tfHeight=300\tfFullName=%2Ftmp%2Fa.jpg\tfCorners= 0 0 400 0 400 300 0 300\t\n"
    "fWidth=400\tfHeight=300\tfFullName=%2Ftmp%2Fb.jpg\tfCorners= 300 0 700 0 700 300 300 300";

class PluginHostTest : public testing::Test {
protected:
    PluginHostTest() { RegisterDialogSuites(services_.Registry()); }

    static HostDescriptor PrepareValues(const char* pieceList) {
        HostDescriptor values;
        values.PutString(kVLKeyPieceList, pieceList);
        values.PutString(kVLKeyFolderPath, "%2Ftmp");
        return values;
    }
    // The data cell's value is a handle, not the record's address, so the handle table has to
    // resolve it. Use the reference only while the run lives, because its handles are gone
    // afterwards.
    PluginGlobals& Globals(const PluginRun& run) {
        return *reinterpret_cast<PluginGlobals*>(
            services_.Handles().Data(reinterpret_cast<VLHandle>(run.DataCell())));
    }
    // Live handles are not checked here, since a run that still exists keeps its record in one,
    // even after finish.
    void ExpectNothingLeft() {
        EXPECT_EQ(services_.Registry().Outstanding(), 0);
        EXPECT_EQ(services_.Buffers().LiveBlocks(), 0u);
        EXPECT_EQ(services_.LiveDescriptors(), 0u);
    }

    PluginLibrary plugin_{VISTALOOM_PLUGIN_PATH};
    HostServices services_;
};

TEST_F(PluginHostTest, PropertyListNamesThePlugInAndItsEntryPoint) {
    const PluginProperties& properties = plugin_.Properties();
    EXPECT_EQ(properties.name, "VistaloomUI...");
    EXPECT_EQ(properties.category, "**Hidden**");
    EXPECT_EQ(properties.versionMajor, 1);
    EXPECT_EQ(properties.versionMinor, 0);
    EXPECT_EQ(properties.entryPoint, "VISTALOOM_UI");
    EXPECT_EQ(properties.maxWidth, 2000000);
    EXPECT_EQ(properties.maxHeight, 2000000);
    EXPECT_NE(VLFindResource(plugin_.Resources(), kVLResourceTerminology, vlPropertyListResourceNumber),
              nullptr);
    EXPECT_NE(VLFindResource(plugin_.Resources(), kVLResourceDialogTemplate, vlLayoutDialogTemplateNumber),
              nullptr);
}

TEST_F(PluginHostTest, DamagedPropertyListsAreRefused) {
    const VLResource* list =
        VLFindResource(plugin_.Resources(), kVLResourcePropertyList, vlPropertyListResourceNumber);
    ASSERT_NE(list, nullptr);
    const auto* begin = static_cast<const uint8_t*>(list->data);
    const std::vector<uint8_t> bytes(begin, begin + list->size);
    // Every list cut off before its final padding is refused, none is read
    // past its end.
    constexpr std::size_t kMaxPadding = 3;
    // A cut that removes only padding is not tried. For a list of 100 bytes the last size would be
    // 96, as 96 + 3 is still below 100.
    for (std::size_t size = 0; size + kMaxPadding < bytes.size(); size += 3)
        EXPECT_THROW(ParsePropertyList({bytes.data(), size}), PluginError) << size;

    // The first property is the kind: its vendor, key, length and value.
    constexpr std::size_t kHeader = 8, kKindValue = kHeader + 12;
    // Each entry overwrites one byte of a fresh copy. The length of the first property starts at
    // byte 16 and its value at byte 20.
    static const struct {
        const char* name;
        std::size_t at;
        uint8_t value;
    } kDamages[] = {
        {"unknown format version", 0, 7},
        {"another kind of module", kKindValue, 'X'},
        {"length beyond the list", kHeader + 8, 0xFF},
    };
    for (const auto& damage : kDamages) {
        std::vector<uint8_t> damaged = bytes;
        damaged[damage.at] = damage.value;
        EXPECT_THROW(ParsePropertyList(damaged), PluginError) << damage.name;
    }
}

TEST_F(PluginHostTest, SecondPrepareStartsFromInitialValues) {
    {
        PluginRun run(plugin_, services_, &plugin_);
        const HostDescriptor two = PrepareValues(kTwoPieces);
        ASSERT_EQ(run.Call(vlSelectorPrepare, &two), vlNoErr);
        EXPECT_EQ(Globals(run).pieceCount, 2);
        // What a finished run may leave in the record.
        Globals(run).outputScale = 4.0;
        Globals(run).perspective = true;
        Globals(run).snapToImage = true;
        const HostDescriptor one = PrepareValues("fWidth=10\tfHeight=10\tfFullName=c.jpg");
        // No finish comes between the two prepares, so a buffer block lost by the second one would
        // show in the count at the end.
        ASSERT_EQ(run.Call(vlSelectorPrepare, &one), vlNoErr);
        const PluginGlobals& globals = Globals(run);
        EXPECT_EQ(globals.pieceCount, 1);
        EXPECT_EQ(globals.outputScale, 1.0);
        EXPECT_FALSE(globals.perspective || globals.snapToImage || globals.keepAsLayers);
        EXPECT_EQ(globals.compositionFile[0], '\0');
        EXPECT_EQ(run.Call(vlSelectorFinish), vlNoErr);
        EXPECT_EQ(Globals(run).pieces, nullptr);
    }
    ExpectNothingLeft();
    EXPECT_EQ(services_.Handles().LiveHandles(), 0u);
}

TEST_F(PluginHostTest, EveryFailedAllocationDuringPrepareIsOutOfMemoryWithoutLeaks) {
    const HostDescriptor values = PrepareValues(kTwoPieces);
    // Each pass fails one later request. If prepare made five requests, passes 1 to 5 would run
    // out of memory and pass 6 would succeed and end the loop.
    for (uint64_t nth = 1;; ++nth) {
        PluginRun run(plugin_, services_, &plugin_);
        services_.Buffers().FailRequest(nth);
        const int16_t result = run.Call(vlSelectorPrepare, &values);
        // Failing is switched off first, so that a request not yet reached cannot fail during
        // finish.
        services_.Buffers().FailRequest(0);
        EXPECT_EQ(run.Call(vlSelectorFinish), vlNoErr);
        ExpectNothingLeft();
        if (result == vlNoErr) break;
        ASSERT_EQ(result, vlMemFullErr) << "request " << nth;
        // Bounds the loop in case prepare never succeeds.
        ASSERT_LT(nth, 1000u);
    }
}

TEST_F(PluginHostTest, UnknownSelectorIsRefusedAndReleasesItsSuites) {
    PluginRun run(plugin_, services_, &plugin_);
    EXPECT_EQ(run.Call(7), vlParamErr);
    // No finish was sent, so the refused call itself must have returned its suites.
    ExpectNothingLeft();
}

}  // namespace
}  // namespace vl::host
