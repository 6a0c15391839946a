// Records to pieces and back, on a work area without a dialog: placing the
// pieces where the host's corners put them, and collecting the results.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "base/PluginGlobals.h"
#include "entry/PieceListText.h"
#include "entry/ResultCollection.h"
#include "model/MXPiece.h"
#include "model/ModelFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "ui/RunCanvases.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

using test::Opaque;
using test::Quad;

// Drives two opposite steps against real UICanvas objects: PlacePiecesFromRecords turns MXPiece
// records into placed, linked or set-aside pieces, and CollectResults writes the canvas geometry
// back into the records. Records and pieces are joined by name, the last component of a record's
// full name against the piece's own name, so a test must give both sides matching names. The
// collecting tests hand canvas and records to a PluginGlobals and check the outcome as result
// text, which pins the number format as well.
DoubleQuad Rect(double left, double top, double right, double bottom) {
    return Quad(left, top, right, top, right, bottom, left, bottom);
}

// Copies at most one unit less than the capacity and writes no terminator, since u16string::copy
// adds none. The name ends properly only because a fresh record's fullName is zero-filled, so
// reusing a record for a shorter name would leave the old tail.
void Name(MXPiece& record, const char16_t* fullName) {
    std::u16string text(fullName);
    text.copy(record.fullName, MXPiece::kFullNameCapacity - 1);
}

// A work area whose pieces of 40 x 30 wait in the lightbox list, one per
// name, as the dialog's start-up leaves them.
void AddWaiting(UICanvas& work, std::initializer_list<const char*> names) {
    for (const char* name : names) work.AddPiece(Opaque(40, 30), name, {});
    work.ReturnAll();
}

TEST(PlacePiecesFromRecords, LinksPlacesAndSendsUnconnectedAndUnmappablePiecesToTheLightbox) {
    UICanvas work(800, 600, nullptr);
    AddWaiting(work, {"a", "b", "c", "d", "e"});
    static const struct {
        const char16_t* name;
        // connectedTo holds a layerID, not an index: 2 in d's record means b, and 4 in e's means
        // d. A record that holds its own layerID is a vanishing point.
        int32_t layer, connectedTo;
        DoubleQuad corners;
    } kRecords[] = {
        {u"C:\\p\\a", 1, 1, Rect(10, 10, 50, 40)},                  // its own vanishing point
        {u"C:\\p\\b", 2, 1, Quad(50, 10, 90, 14, 90, 36, 50, 40)},  // warped onto a
        {u"C:\\p\\c", 3, -1, Rect(100, 100, 140, 130)},             // unconnected: lightbox
        {u"C:\\p\\d", 4, 2, Rect(0, 0, 1000, 1000)},                // cannot be mapped
        {u"C:\\p\\e", 5, 4, Rect(200, 200, 240, 230)},              // attached to d
    };
    MXPiece records[5];
    for (int i = 0; i < 5; ++i) {
        Name(records[i], kRecords[i].name);
        records[i].layerID = kRecords[i].layer;
        records[i].connectedTo = kRecords[i].connectedTo;
        records[i].corners = kRecords[i].corners;
    }
    // For d the call would have to stretch 40 x 30 to 1000 x 1000, 25 times the width. It gives d
    // up and, with it, e, which hangs on d, and notes both in the records.
    work.PlacePiecesFromRecords(records, 5);

    // An assertion, not an expectation: the lines below dereference pieces 0 and 1.
    ASSERT_EQ(work.CountPieces(), 2);
    TPiece* a = work.GetPiece(0);
    TPiece* b = work.GetPiece(1);
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_TRUE(a->IsVanishingPoint());
    EXPECT_EQ(b->GetWarpTo(), a);
    // The slanted edges of b bring this about: its left side is 30 high and its right side only
    // 22. The next test links rectangles and stays in normal mode.
    EXPECT_EQ(work.GetMode(), TCanvas::kModePerspective);
    // Compared relative to a's first corner because placing also moves the whole group to the
    // middle of the view. Less a's (10, 10), b's record corner (90, 14) becomes (80, 4).
    EXPECT_EQ(b->GetCorners().Offset(-a->GetCorner(0)), Quad(40, 0, 80, 4, 80, 26, 40, 30));
    EXPECT_EQ(work.GetPiecesBounds().Center(), work.GetViewRect().Center());

    ASSERT_EQ(work.CountLightbox(), 3);
    EXPECT_STREQ(work.LightboxPiece(0)->GetName(), "c");
    EXPECT_STREQ(work.LightboxPiece(1)->GetName(), "d");
    EXPECT_STREQ(work.LightboxPiece(2)->GetName(), "e");
    // The link was 2 on the way in; the record itself is rewritten, so it agrees with the piece
    // now lying in the lightbox.
    EXPECT_EQ(records[3].connectedTo, -1);
    EXPECT_EQ(records[4].connectedTo, -1) << "a piece attached to an unmappable one goes with it";
    EXPECT_EQ(work.LightboxPiece(1)->GetBounds().Width(), 40) << "the unmappable piece is put back";
}

TEST(PlacePiecesFromRecords, FlatLinksStayInNormalModeAndDuplicateNamesJoinTheFirstRecord) {
    UICanvas work(800, 600, nullptr);
    AddWaiting(work, {"a", "b"});
    MXPiece records[3];
    const char16_t* names[] = {u"a", u"b", u"b"};
    for (int i = 0; i < 3; ++i) {
        Name(records[i], names[i]);
        records[i].layerID = i + 1;
        // The third record repeats b but is unconnected. If it were matched to the piece already
        // taken by the second record, b would end in the lightbox.
        records[i].connectedTo = i == 2 ? -1 : 1;
        records[i].corners = Rect(10 + 50 * i, 10, 50 + 50 * i, 40);
    }
    work.PlacePiecesFromRecords(records, 3);
    ASSERT_EQ(work.CountPieces(), 2) << "the second record of b finds no piece of its own to send away";
    EXPECT_EQ(work.GetMode(), TCanvas::kModeNormal);
    EXPECT_EQ(work.GetPiece(1)->GetWarpTo(), work.GetPiece(0));
}

TEST(PlacePiecesFromRecords, NoPlacedPieceLeavesTheCanvasWhereItWas) {
    UICanvas work(800, 600, nullptr);
    AddWaiting(work, {"a"});
    // A default record has connectedTo -1, so its piece stays in the lightbox and there are no
    // placed bounds to centre.
    MXPiece record;
    Name(record, u"a");
    work.PlacePiecesFromRecords(&record, 1);
    EXPECT_EQ(work.CountPieces(), 0);
    EXPECT_EQ(work.CountLightbox(), 1);
}

TEST(CollectResults, CornersInFullSizePixelsFromTheCompositionsTopLeft) {
    PluginGlobals globals{};
    // Two halvings and a view scale of 0.5 give an output scale of 4 / 0.5 = 8. So b, lying (10,
    // 20) from a, is reported at (80, 160), and a width of 40 as 320.
    globals.reduction = 2;
    globals.canvas = new UICanvas(800, 600, &globals);
    globals.canvas->SetViewScale(0.5);
    globals.pieceCount = 3;
    globals.pieces = new MXPiece[3];
    Name(globals.pieces[0], u"C:\\pics\\a.jpg");
    Name(globals.pieces[1], u"C:\\pics\\b.jpg");
    Name(globals.pieces[2], u"C:\\pics\\c.jpg");
    // Distinct values that must come back unchanged: c ends in the lightbox, and an unused record
    // keeps the corners it arrived with.
    globals.pieces[2].corners = Quad(1, 2, 3, 4, 5, 6, 7, 8.25);
    globals.canvas->AddPiece(Opaque(40, 30), "a.jpg", {})->MoveTo({100, 100});
    globals.canvas->AddPiece(Opaque(40, 30), "b.jpg", {})->MoveTo({110, 120});
    globals.canvas->AddPiece(Opaque(40, 30), "c.jpg", {});
    globals.canvas->ReturnToLightbox("c.jpg");

    CollectResults(globals);
    EXPECT_EQ(globals.outputScale, 8.0);
    EXPECT_EQ(
        std::string(piece_list::BuildResultText(globals.pieces, globals.pieceCount).c_str()),
        "fName=a.jpg\tfUsed=true\tfCorners=  0.000  0.000 320.000  0.000 320.000 240.000  0.000 240.000\t\n"
        "fName=b.jpg\tfUsed=true\tfCorners= 80.000 160.000 400.000 160.000 400.000 400.000 80.000 400.000\t\n"
        "fName=c.jpg\tfUsed=false\tfCorners=  1.000  2.000  3.000  4.000  5.000  6.000  7.000  8.250");
    // The canvas and the record array were made with new and are handed over through globals; the
    // test deletes neither itself.
    ReleaseRun(globals);
}

TEST(CollectResults, CornersSpanThePhotosOwnSizeWhenItIsNoMultipleOfTheReduction) {
    // The reduced raster rounds the size up; the corners do not.
    static const struct {
        int32_t reduction, width, height;
        bool rotated;
        const char* corners;
    } kCases[] = {
        {2, 400, 300, false, "  0.000  0.000 400.000  0.000 400.000 300.000  0.000 300.000"},
        {1, 2000, 1329, false, "  0.000  0.000 2000.000  0.000 2000.000 1329.000  0.000 1329.000"},
        {3, 6000, 3987, false, "  0.000  0.000 6000.000  0.000 6000.000 3987.000  0.000 3987.000"},
        // Half a turn: the photo's corner 0 lies at the far end of the raster's.
        {1, 2000, 1329, true, " 2000.000 1330.000  0.000 1330.000  0.000  1.000 2000.000  1.000"},
    };
    for (const auto& c : kCases) {
        PluginGlobals globals{};
        globals.reduction = c.reduction;
        globals.canvas = new UICanvas(800, 600, &globals);
        globals.pieceCount = 1;
        globals.pieces = new MXPiece[1];
        Name(globals.pieces[0], u"a.jpg");
        globals.pieces[0].width = c.width;
        globals.pieces[0].height = c.height;
        // Rounding up makes the raster cover the whole photo: 1329 rows at step 2 give 665, which
        // scales back to 1330. The expected corners still span 1329, and after half a turn the
        // spare row lies at the top, hence y from 1 to 1330.
        const int32_t step = 1 << c.reduction;
        TPiece* piece = globals.canvas->AddPiece(
            Opaque((c.width + step - 1) / step, (c.height + step - 1) / step), "a.jpg", {});
        if (c.rotated) piece->Rotate(std::numbers::pi);
        CollectResults(globals);
        EXPECT_EQ(std::string(piece_list::BuildResultText(globals.pieces, 1).c_str()),
                  std::string("fName=a.jpg\tfUsed=true\tfCorners=") + c.corners)
            << c.width << " x " << c.height << (c.rotated ? " turned" : "");
        ReleaseRun(globals);
    }
}

TEST(CollectResults, ResultsBeginAtTheCornersNotAtAResamplingBorder) {
    PluginGlobals globals{};
    globals.canvas = new UICanvas(800, 600, &globals);
    globals.pieceCount = 1;
    globals.pieces = new MXPiece[1];
    Name(globals.pieces[0], u"a.jpg");
    TPiece* piece = globals.canvas->AddPiece(Opaque(40, 30), "a.jpg", {});
    // Rebuilt away from the origin, the working raster gets a border above
    // the corners.
    piece->SetCorners(Rect(100.5, 100, 140.5, 130));
    // Makes sure the border exists: the raster starts one row above the corners' top of 100.
    // Without it the zero origin expected below would prove nothing.
    EXPECT_EQ(piece->GetBounds().top, 99);

    CollectResults(globals);
    EXPECT_EQ(std::string(piece_list::BuildResultText(globals.pieces, globals.pieceCount).c_str()),
              "fName=a.jpg\tfUsed=true\tfCorners=  0.000  0.000 40.000  0.000 40.000 30.000  0.000 30.000");
    ReleaseRun(globals);
}

}  // namespace
}  // namespace vl
