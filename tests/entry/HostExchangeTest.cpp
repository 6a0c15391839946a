// The exchange with the host script through the real host services: photos
// become layers of the host's document, prepare reads the piece list from
// the host's descriptor, the work area is built from the document's layers,
// the pieces are placed at the host's corners, and start hands back the
// result text. Nothing may be left in the host's buffer pool afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "VLDescriptor.h"
#include "VLSupport.h"
#include "app/HostScript.h"
#include "app/PhotoLoader.h"
#include "base/PluginGlobals.h"
#include "base/THostContext.h"
#include "entry/HostParameters.h"
#include "model/MXChannelPort.h"
#include "model/MXPiece.h"
#include "model/ModelFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "services/HostDescriptor.h"
#include "services/HostDocument.h"
#include "services/HostServices.h"
#include "ui/RunCanvases.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Filled by position, so the order must follow the struct's members.
const SupportRoutines kSupport{InitializePILorvexDialogs, PIQuickZToCStringLen,
                               PIQuickZToCString,         VLIsKeyDown,
                               VLPeekKeyMessage,          VLRemoveKeyMessage};

// Stands in for the dialog manager's suites, which these runs never call
// (no dialog opens): acquiring them must only succeed.
const void* const kUncalledSuite[64] = {};

// One filter run's host side: services, document and parameter block.
class HostRun {
public:
    // Makes every suite in the table available, then puts the flattened input into a handle as the
    // plug-in's descriptor.
    explicit HostRun(const host::HostDescriptor& input) {
        for (int row = 0; row < kHostSuiteCount; ++row) {
            const HostSuiteRow& suite = SuiteRow(static_cast<HostSuite>(row));
            const void* offered = nullptr;
            // A trial acquire shows whether the real services offer the suite. It is released at
            // once, because a leftover acquisition would spoil the Outstanding() checks at the end
            // of the tests. Only a suite that is missing gets the placeholder, so real ones are
            // not replaced.
            if (services_.Registry().Acquire(suite.name, suite.version, &offered) == vlNoErr)
                services_.Registry().Release(suite.name, suite.version);
            else
                services_.Registry().Register(suite.name, suite.version, kUncalledSuite);
        }
        parameters_.descriptor = services_.Handles().NewWith(input.Flatten());
        // Keeps the input handle, so that a descriptor put in its place by the plug-in can be
        // recognised later.
        given_ = parameters_.descriptor;
    }
    ~HostRun() {
        // When the plug-in handed back a new descriptor there are two handles to dispose of. When
        // it did not, both members name the same handle, and the comparison keeps it from being
        // disposed of twice.
        if (parameters_.descriptor != given_) services_.Handles().Dispose(parameters_.descriptor);
        services_.Handles().Dispose(given_);
    }

    host::HostDocument& Document() { return document_; }
    host::HostServices& Services() { return services_; }
    // Call this after the layers have been added, as the tests do: the document is attached and
    // its description taken here. The reference is to a member, so it lasts as long as the run and
    // a second call refills the same record.
    const VLFilterRecord& Filter() {
        services_.SetDocument(&document_);
        filter_ = {services_.Registry().BasicSuite(), host::HandleTable::Procs(), &parameters_,
                   services_.DocumentDescription(), nullptr};
        return filter_;
    }
    // The descriptor the plug-in handed back; empty when it handed none.
    host::HostDescriptor Returned() {
        if (parameters_.descriptor == given_) return {};
        const auto* data = reinterpret_cast<const char*>(services_.Handles().Data(parameters_.descriptor));
        // The handle's size bounds the bytes, as flattened data may contain zeros. Bytes that do
        // not parse make value() throw, so they cannot pass for an empty descriptor.
        return host::HostDescriptor::Unflatten({data, services_.Handles().Size(parameters_.descriptor)})
            .value();
    }

private:
    host::HostServices services_;
    host::HostDocument document_;
    VLDescriptorParameters parameters_{};
    VLHandle given_ = nullptr;
    VLFilterRecord filter_{};
};

// The record of one run, initialised as the entry point does.
struct Globals {
    // The member initialiser sets result to 0 before this body runs, so InitializeGlobals receives
    // the address of a result that is already set.
    explicit Globals(const VLFilterRecord& filter) { InitializeGlobals(block, &result, filter); }
    // The record lives in raw storage, so launder is needed to get a valid pointer to it from the
    // byte array.
    PluginGlobals& operator*() { return *std::launder(reinterpret_cast<PluginGlobals*>(block)); }
    // No destructor runs for the record in this block. Each test must therefore release the run
    // itself, through ReleaseRun or a cancelled WriteStartResult, while the THostContext still
    // exists.
    alignas(PluginGlobals) unsigned char block[sizeof(PluginGlobals)];
    int16_t result = 0;
};

// Builds one record of the piece list as name=value fields, each ended by a tab. The path is
// percent-encoded because the reader decodes it. Corners are x y pairs with a leading space,
// clockwise from the top left. No newline is added, so callers put one between records.
std::string Line(int32_t width, int32_t height, int32_t layer, int32_t connectedTo, const std::string& path,
                 const char* corners) {
    return "fWidth=" + std::to_string(width) + "\tfHeight=" + std::to_string(height) +
           "\tfDepth=8\tfLayerID=" + std::to_string(layer) + "\tfConnectedTo=" + std::to_string(connectedTo) +
           "\tfFullName=" + host::PercentEncode(path) + "\tfCorners=" + corners + "\t";
}

TEST(HostExchange, PhotosToResultText) {
    const fs::path set = fs::path(VISTALOOM_PHOTOS_DIR) / "hill";
    if (!fs::exists(set)) GTEST_SKIP() << "no photo set at " << set;
    const std::string first = (set / "1.JPG").string(), second = (set / "2.JPG").string(),
                      third = (set / "3.JPG").string();
    // 1 is its own vanishing point, 2 is linked to it, 3 is linked to nothing
    // and goes to the strip with the host's corners kept.
    host::HostDescriptor input;
    // Photo 2's corners are its 400 x 300 frame moved by 300, 10. Photo 3's corners form no
    // rectangle, so finding them unchanged in the result shows they were passed through and not
    // computed.
    input.PutString(kVLKeyPieceList, Line(400, 300, 1, 1, first, " 0 0 400 0 400 300 0 300") + "\n" +
                                         Line(400, 300, 2, 1, second, " 300 10 700 10 700 310 300 310") +
                                         "\n" + Line(400, 300, 3, -1, third, " 1.5 2.25 3 4 5 6 7 8") + "\n");
    input.PutString(kVLKeyFolderPath, host::PercentEncode(set.string()));
    HostRun run(input);
    // The loading order gives the layers their numbers, so it must match the fLayerID values 1, 2
    // and 3 in the piece list.
    for (const std::string& path : {first, second, third})
        host::LoadPhoto(path, {30000, 30000}, run.Document());
    const VLFilterRecord& filter = run.Filter();
    {
        // Declared before the globals so that it outlives them. Its suites are given back at the
        // end of this block, which is why Outstanding() is checked only after it.
        const THostContext context(*filter.basicSuite, &filter, kSupport);
        Globals globals(filter);
        ReadPieceParameters(*globals);
        ASSERT_EQ((*globals).pieceCount, 3);
        EXPECT_EQ(NarrowName((*globals).folderPath), set.string().c_str());
        const MXChannelPort port(*filter.document, context.ChannelPorts());
        BuildCanvasFromRecords(*globals, port, 900, 500);
        // Photos of 400 x 300 are read at full size, so reduced and full-size pixels are the same
        // in this test.
        EXPECT_EQ((*globals).reduction, 0);
        EXPECT_EQ((*globals).imageScale, 1.0);
        UICanvas& work = *(*globals).canvas;
        ASSERT_EQ(work.CountPieces(), 3);
        // The second piece is offset by 75, 50 and keeps its size: 475 - 75 = 400 wide and 350 -
        // 50 = 300 high.
        EXPECT_EQ(work.GetPiece(1)->GetBounds(), (IntRect{75, 50, 475, 350})) << "cascaded";
        // Photo 2's top-left pixel as the document's level 0 holds it, blue first.
        const uint8_t* pixel = work.GetPiece(1)->SourceRaster()->PixelAddress(0, 0);
        // The channel's enum value doubles as its byte offset in the pixel. Layer index 1 is photo
        // 2, as the document counts from 0 while fLayerID counts from 1.
        for (const host::Channel channel : {host::Channel::kBlue, host::Channel::kGreen, host::Channel::kRed})
            EXPECT_EQ(pixel[static_cast<int>(channel)], run.Document().Level(1, channel, 0).Row(0)[0]);
        EXPECT_EQ(pixel[3], 255);

        // Empties the work area first, so the count below covers only what the records place. It
        // drops from 3 to 2 because photo 3, connected to -1, stays out.
        work.ReturnAll();
        work.PlacePiecesFromRecords((*globals).pieces, (*globals).pieceCount);
        ASSERT_EQ(work.CountPieces(), 2);
        // Must come before ReleaseRun, since the result text is made from the pieces that
        // ReleaseRun frees.
        WriteStartResult(*globals, true);
        EXPECT_EQ(globals.result, 0);
        ReleaseRun(*globals);
    }
    EXPECT_EQ(run.Services().Buffers().LiveBlocks(), 0u);
    EXPECT_EQ(run.Services().Registry().Outstanding(), 0);
    const host::HostDescriptor returned = run.Returned();
    EXPECT_EQ(returned.Integer(kVLKeyResultCode), 0);
    ASSERT_NE(returned.String(kVLKeyResultText), nullptr);
    // Each corner value is a space followed by a number with three decimals, padded to six
    // characters: 0 gives two spaces before 0.000, while 10 and 400 get one. Records are separated
    // by a tab and a newline, and the last one ends without either.
    EXPECT_EQ(
        *returned.String(kVLKeyResultText),
        "fName=1.JPG\tfUsed=true\tfCorners=  0.000  0.000 400.000  0.000 400.000 300.000  0.000 300.000\t\n"
        "fName=2.JPG\tfUsed=true\tfCorners= 300.000 10.000 700.000 10.000 700.000 310.000 300.000 310.000\t\n"
        "fName=3.JPG\tfUsed=false\tfCorners=  1.500  2.250  3.000  4.000  5.000  6.000  7.000  8.000");
}

TEST(HostExchange, LargeLayersAreReadReducedAndReturnedAtFullSize) {
    // Two layers of 2400 x 1800: read at reduction 2 (600 x 450), placed by
    // corners in those reduced pixels, returned in full-size pixels.
    host::HostDescriptor input;
    // No files exist at these paths. The layers are made by hand below under the same names, in
    // the same order as the records.
    input.PutString(kVLKeyPieceList,
                    Line(2400, 1800, 1, 1, "/p/wide1.png", " 0 0 600 0 600 450 0 450") + "\n" +
                        Line(2400, 1800, 2, 1, "/p/wide2.png", " 500 20 1100 20 1100 470 500 470"));
    input.PutString(kVLKeyFolderPath, "/p");
    HostRun run(input);
    for (const char* name : {"wide1.png", "wide2.png"}) {
        const int layer = run.Document().AddLayer(name, 2400, 1800, false);
        for (const host::Channel channel :
             {host::Channel::kBlue, host::Channel::kGreen, host::Channel::kRed}) {
            // Fills every channel with a diagonal ramp that wraps at 256: at x = 2399, y = 0 the
            // sum is 299, stored as 43.
            host::ChannelPlane& plane = run.Document().Plane(layer, channel);
            for (int32_t y = 0; y < plane.height; ++y)
                for (int32_t x = 0; x < plane.width; ++x)
                    plane.Row(y)[x] = static_cast<uint8_t>(x / 8 + y / 8);
        }
    }
    const VLFilterRecord& filter = run.Filter();
    {
        const THostContext context(*filter.basicSuite, &filter, kSupport);
        Globals globals(filter);
        ReadPieceParameters(*globals);
        const MXChannelPort port(*filter.document, context.ChannelPorts());
        BuildCanvasFromRecords(*globals, port, 900, 500);
        // Each reduction step halves the size, so two steps take 2400 x 1800 to 600 x 450, a scale
        // of 0.25. One step would leave 1200 x 900, more than the 900 and 500 passed in.
        EXPECT_EQ((*globals).reduction, 2);
        EXPECT_EQ((*globals).imageScale, 0.25);
        UICanvas& work = *(*globals).canvas;
        EXPECT_EQ(work.GetPiece(0)->GetBounds(), (IntRect{0, 0, 600, 450}));
        work.ReturnAll();
        work.PlacePiecesFromRecords((*globals).pieces, (*globals).pieceCount);
        WriteStartResult(*globals, true);
        // The inverse of the image scale, 1 / 0.25, which takes reduced pixels back to full-size
        // ones.
        EXPECT_EQ((*globals).outputScale, 4.0);
        ReleaseRun(*globals);
    }
    EXPECT_EQ(run.Services().Buffers().LiveBlocks(), 0u);
    const host::HostDescriptor returned = run.Returned();
    ASSERT_NE(returned.String(kVLKeyResultText), nullptr);
    // Every corner is multiplied by 4: the second layer's 500, 20 becomes 2000, 80 and its 1100,
    // 470 becomes 4400, 1880.
    EXPECT_EQ(*returned.String(kVLKeyResultText),
              "fName=wide1.png\tfUsed=true\tfCorners=  0.000  0.000 2400.000  0.000 2400.000 1800.000  0.000 "
              "1800.000\t\n"
              "fName=wide2.png\tfUsed=true\tfCorners= 2000.000 80.000 4400.000 80.000 4400.000 1880.000 "
              "2000.000 1880.000");
}

// No canvas is built here, so this also covers a cancel that comes before there is a work area.
TEST(HostExchange, CancelledStartReturnsOnlyTheCode) {
    host::HostDescriptor input;
    input.PutString(kVLKeyPieceList, "fWidth=40\tfHeight=30\tfFullName=a.jpg\t");
    input.PutString(kVLKeyFolderPath, "/tmp");
    HostRun run(input);
    const VLFilterRecord& filter = run.Filter();
    {
        const THostContext context(*filter.basicSuite, &filter, kSupport);
        Globals globals(filter);
        ReadPieceParameters(*globals);
        // Passing false reports the cancel and releases the run as well, so no ReleaseRun follows.
        WriteStartResult(*globals, false);
        EXPECT_EQ(globals.result, vlUserCanceledErr);
        EXPECT_EQ((*globals).pieces, nullptr) << "the run is released";
    }
    EXPECT_EQ(run.Services().Buffers().LiveBlocks(), 0u);
    const host::HostDescriptor returned = run.Returned();
    EXPECT_EQ(returned.Integer(kVLKeyResultCode), vlUserCanceledErr);
    // The text key must be absent, not present with an empty string.
    EXPECT_FALSE(returned.HasKey(kVLKeyResultText));
}

// Reading is all or nothing: a missing required string or an overlong path must leave no pieces
// and no folder behind, even when the other inputs were good.
TEST(HostExchange, PrepareStoresThePathsOrRefusesThemWhole) {
    // One character over the limit: 300 is refused, while the last row shows that 299 still fits.
    const std::string longPath(300, 'p');
    static const std::string kList = "fFullName=a.jpg\t\nfFullName=b.jpg\t";
    const struct {
        const char* what;
        bool withList, withFolder;
        // An empty string here means the key is left out of the descriptor, which is allowed for
        // these two paths but not for the piece list or the folder.
        std::string composition, recent;
        long error;
    } kCases[] = {
        {"all four", true, true, "/home/u/My%20Work/pan%C3%B6.vlm", "/home/u/r%20x.vlm", 0},
        {"no piece list", false, true, "", "", vlParamErr},
        {"no folder", true, false, "", "", vlParamErr},
        {"composition path too long", true, true, longPath, "", vlParamErr},
        {"recent path too long", true, true, "", longPath, vlParamErr},
        {"longest paths that fit", true, true, std::string(299, 'c'), std::string(299, 'r'), 0},
    };
    for (const auto& c : kCases) {
        host::HostDescriptor input;
        if (c.withList) input.PutString(kVLKeyPieceList, kList);
        if (c.withFolder) input.PutString(kVLKeyFolderPath, "/home/u/My%20Photos");
        if (!c.composition.empty()) input.PutString(kVLKeyCompositionFile, c.composition);
        if (!c.recent.empty()) input.PutString(kVLKeyRecentFile, c.recent);
        HostRun run(input);
        const VLFilterRecord& filter = run.Filter();
        {
            const THostContext context(*filter.basicSuite, &filter, kSupport);
            Globals globals(filter);
            // Gives the code thrown by the read, or 0 when it returns normally, so one comparison
            // serves both kinds of row.
            const long error = test::ThrownCode([&] { ReadPieceParameters(*globals); });
            EXPECT_EQ(error, c.error) << c.what;
            const PluginGlobals& g = *globals;
            if (error != 0) {
                EXPECT_EQ(g.pieceCount, 0) << c.what;
                EXPECT_EQ(g.pieces, nullptr) << c.what;
                EXPECT_EQ(g.folderPath[0], 0) << c.what;
            } else {
                EXPECT_EQ(g.pieceCount, 2) << c.what;
                EXPECT_EQ(NarrowName(g.folderPath), "/home/u/My Photos") << c.what;
                // Picks out the row with the longest paths. They contain no percent signs, so
                // decoding leaves them as they were and they can be compared whole.
                if (c.recent.size() == 299) {
                    EXPECT_EQ(std::string(g.compositionFile), c.composition) << c.what;
                    EXPECT_EQ(std::string(g.recentCompositionFile), c.recent) << c.what;
                } else {
                    // The composition path is decoded, %20 to a space and %C3%B6 to two UTF-8
                    // bytes, while the recent path keeps its %20.
                    EXPECT_STREQ(g.compositionFile, "/home/u/My Work/pan\xC3\xB6.vlm") << c.what;
                    EXPECT_STREQ(g.recentCompositionFile, "/home/u/r%20x.vlm") << "kept as given";
                }
            }
            // Runs after a refused read too, so it must cope with a record that has no pieces.
            ReleaseRun(*globals);
        }
        EXPECT_EQ(run.Services().Buffers().LiveBlocks(), 0u) << c.what;
        EXPECT_EQ(run.Services().Registry().Outstanding(), 0) << c.what;
    }
}

}  // namespace
}  // namespace vl
