// Writing and reading composition files on a work area without a dialog.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "model/CompositionFile.h"
#include "model/ModelFixtures.h"
#include "model/TPiece.h"
#include "raster/TColorRaster.h"
#include "support/TestMemory.h"
#include "ui/UICanvas.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// Exercises how a UICanvas saves its pieces as composition text and how it reads such text back,
// with no dialog involved. A test gets an empty temporary folder and builds work areas whose three
// pieces start in the lightbox; reading moves pieces from there to the canvas, and saving lists
// the placed ones. Failures arrive as TException, which the helpers turn into a plain message or a
// code to compare. A derived fixture starts from three placed pieces and an older file, makes the
// save fail in different ways and checks that the older file survives.
constexpr int32_t kPieceWidth = 40;
constexpr int32_t kPieceHeight = 30;

using test::Opaque;

// Widens byte by byte, so it suits ASCII only: a multi-byte UTF-8 character would become several
// units. The inner cast stops sign extension, which would turn byte 0xE9 into 0xFFE9 instead of
// 0x00E9.
HostU16String Wide(const std::string& utf8) {
    HostU16String out;
    for (char c : utf8) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// Reads in binary so that line ends and bytes compare exactly. A path that cannot be opened gives
// "", the same as an empty file. On a FIFO it blocks until the writer closes its end.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The message of the TException that action throws ("" when none).
template <class Action>
std::string MessageOf(Action action) {
    // Only TException is caught; another exception type passes through to the test framework.
    try {
        action();
    } catch (const TException& e) {
        // Building a std::string from a null pointer is undefined, so a null message becomes "",
        // which callers cannot tell from no exception at all.
        return e.GetMessage() ? e.GetMessage() : "";
    }
    return "";
}

// Runs action in a child process that holds no privileges over the files of
// this one (it enters a user namespace of its own) and returns the message
// it caught; nothing when the system offers no such namespace.
template <class Action>
std::optional<std::string> MessageWithoutPrivileges(Action action) {
    // The pipe carries the message back, because the forked child works on its own copy of memory
    // and nothing it changes there reaches this process. Changes to files are shared, so the
    // parent can check the folder afterwards.
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Done in the child because entering a user namespace cannot be undone for the caller and
        // is refused to a process with several threads; a forked child starts with one. Leaving
        // through _exit skips the exit handlers and stream flushing inherited from the parent, so
        // no test output appears twice.
        if (::unshare(CLONE_NEWUSER) != 0) ::_exit(1);
        const std::string message = MessageOf(action);
        // An empty message writes 0 bytes and counts as sent, so an action that does not throw
        // yields "" and not an empty optional.
        const bool sent =
            ::write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[256];
    // Ends at end of file, which comes only once every write end is closed, so the parent has to
    // close its own copy first. Reading comes before waitpid because a child blocked on a full
    // pipe would never exit.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    // The failed fork is tested first: waitpid with -1 would wait for an arbitrary child. A
    // nonzero exit status covers both a refused namespace and an incomplete write.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return message;
}

// Gives each test its own folder and the plugin globals that its work areas point to. Work areas
// made inside a test are destroyed with it, before the fixture and its globals.
class CompositionFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // finished name is copied to folder_ only after it succeeded.
        std::string pattern = (fs::path(testing::TempDir()) / "vlmXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Saved files show this value as IMAGEREDUCTION 0.500000, and reading converts coordinates
        // from the file's own scale to this one.
        globals_.imageScale = 0.5;
    }
    // Write permission is restored first, in case a test ended while the folder was read-only;
    // without it an ordinary user could not delete the entries.
    void TearDown() override {
        ::chmod(folder_.c_str(), 0755);
        fs::remove_all(folder_);
    }

    // A work area holding pieces of 40 x 30 named a.jpg, b.jpg and c.jpg, all
    // waiting in the lightbox list; full names lie in the test folder.
    HostPtr<UICanvas> Workspace() {
        // AddPiece puts the pieces on the canvas, and ReturnAll then moves them to the lightbox,
        // so a new work area counts 0 placed and 3 waiting pieces. The full names matter when
        // saving, which compares their folder with that of the file.
        HostPtr<UICanvas> work(new UICanvas(800, 600, &globals_));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            TPiece* piece = work->AddPiece(Opaque(kPieceWidth, kPieceHeight), name, {});
            piece->SetFullName(Wide(folder_ + "/" + name).c_str());
        }
        work->ReturnAll();
        return work;
    }

    std::string Path(const char* name) const { return folder_ + "/" + name; }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is returned. An existing file of that name is truncated.
    std::string WriteText(const char* name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    // Entries of the folder other than the given file.
    int OtherEntries(const std::string& keep) const {
        // Paths are compared as spelled, without resolving links, so keep should come from Path or
        // WriteText. A symbolic link counts as an entry of its own.
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path() != keep) ++count;
        return count;
    }

    // Has no trailing slash; Path and Workspace add the separator.
    std::string folder_;
    PluginGlobals globals_{};
};

TEST_F(CompositionFileTest, WritesTheExactLayoutWithNamesRelativeToItsFolder) {
    auto work = Workspace();
    work->TakeFromLightbox("a.jpg");
    work->TakeFromLightbox("b.jpg");
    work->TakeFromLightbox("c.jpg");
    TPiece* a = work->FindPiece("a.jpg");
    TPiece* b = work->FindPiece("b.jpg");
    TPiece* c = work->FindPiece("c.jpg");
    a->MoveTo({10, 20});
    a->SetWarpTo(a);
    // The accented letter is one UTF-16 unit here and the two bytes C3 A9 in the expected text, so
    // names are stored as UTF-8.
    b->SetFullName(u"C:\\elsewhere\\b\u00E9.jpg");
    b->Scale(2.0, true);  // its working raster gains a border of 2 around the corners
    b->MoveTo({100, 5});
    b->SetWarpTo(a);
    c->SetFullName(Wide(folder_ + "/sub/c.jpg").c_str());
    c->MoveTo({-7, 300});

    const std::string path = Path("layout.vlm");
    work->WriteComposition(path.c_str());
    // For b, LOCATION is the corner of the raster with its border, and the corners lie 2 further
    // in: 100 + 2 = 102 and 5 + 2 = 7. The far corner adds the doubled size, 102 + 2 * 40 = 182
    // and 7 + 2 * 30 = 67. Lines appear only where they say something: a and c have no SCALE, c
    // has no WARPTO, and no piece has a rotation to write.
    EXPECT_EQ(
        Slurp(path),
        "VISPIECES 3\nVISSCALE 1.000000\nIMAGEREDUCTION 0.500000\n"
        "PIECE\n PATH <a.jpg>\n WARPTO <a.jpg>\n LOCATION 10 20\n"
        " CORNER 10 20\n CORNER 50 20\n CORNER 50 50\n CORNER 10 50\nENDPIECE\n"
        "PIECE\n PATH <C:\\elsewhere\\b\xC3\xA9.jpg>\n WARPTO <a.jpg>\n SCALE 2.000000\n LOCATION 100 5\n"
        " CORNER 102 7\n CORNER 182 7\n CORNER 182 67\n CORNER 102 67\nENDPIECE\n"
        "PIECE\n PATH <" +
            folder_ +
            "/sub/c.jpg>\n LOCATION -7 300\n"
            " CORNER -7 300\n CORNER 33 300\n CORNER 33 330\n CORNER -7 330\nENDPIECE\n");
    EXPECT_EQ(OtherEntries(path), 0) << "no temporary file is left";
}

// Covers three kinds of geometry in one file: a vanishing point, a rotated and scaled piece, and a
// warped one tied to the first.
TEST_F(CompositionFileTest, RoundTripPlacesEveryPieceWhereItWas) {
    auto work = Workspace();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) work->TakeFromLightbox(name);
    TPiece* a = work->FindPiece("a.jpg");
    TPiece* b = work->FindPiece("b.jpg");
    TPiece* c = work->FindPiece("c.jpg");
    a->MoveTo({200, 200});
    a->SetWarpTo(a);
    b->MoveTo({260, 180});
    b->Rotate(0.3);
    b->Scale(1.5, true);
    c->SetCorners(test::Quad(150, 260, 200, 262, 198, 300, 151, 296));  // a trapezoid
    c->SetWarpTo(a);
    work->SetMode(TCanvas::kModePerspective);

    // Reading centres the composition again: compare every corner relative
    // to the first piece's first corner.
    struct Placement {
        DoubleQuad corners;
        double rotation, scale;
        bool warped;
    };
    // Index i means the same piece before and after only because reading restores the file's
    // order. For piece 0 the first corner is always (0, 0), so there the comparison checks shape
    // but not position.
    auto capture = [&](int i) {
        const TPiece& p = *work->GetPiece(i);
        Placement placement{p.GetCorners().Offset(-work->GetPiece(0)->GetCorner(0)), p.GetRotation(),
                            p.GetScale(), p.IsWarped()};
        return placement;
    };
    // Taken before the pieces are reset, since the placement is gone from the canvas afterwards.
    Placement before[3];
    for (int i = 0; i < 3; ++i) before[i] = capture(i);
    const std::string path = Path("round.vlm");
    work->WriteComposition(path.c_str());

    work->ResetPieces();
    // Leaves perspective mode, so that finding it again after the read proves that reading
    // switched to it.
    work->SetMode(TCanvas::kModeNormal);
    ASSERT_EQ(work->CountPieces(), 0);
    work->ReadComposition(path.c_str());

    ASSERT_EQ(work->CountPieces(), 3);
    EXPECT_EQ(work->CountLightbox(), 0);
    EXPECT_EQ(work->GetMode(), TCanvas::kModePerspective);
    for (int i = 0; i < 3; ++i) {
        const Placement after = capture(i);
        SCOPED_TRACE(work->GetPiece(i)->GetName());
        for (int k = 0; k < 4; ++k) {
            // A tolerance is needed because the values pass through decimal text and the
            // composition is shifted as a whole.
            EXPECT_NEAR(after.corners[k].x, before[i].corners[k].x, 1e-6);
            EXPECT_NEAR(after.corners[k].y, before[i].corners[k].y, 1e-6);
        }
        EXPECT_NEAR(after.rotation, before[i].rotation, 1e-6);
        EXPECT_NEAR(after.scale, before[i].scale, 1e-6);
        EXPECT_EQ(after.warped, before[i].warped);
    }
    EXPECT_TRUE(work->FindPiece("a.jpg")->IsVanishingPoint());
    EXPECT_EQ(work->FindPiece("b.jpg")->GetWarpTo(), nullptr);
    EXPECT_EQ(work->FindPiece("c.jpg")->GetWarpTo(), work->FindPiece("a.jpg"));
}

// Pieces waiting in the lightbox are not part of the composition, so the count written is 0
// although three exist.
TEST_F(CompositionFileTest, EmptyCanvasWritesTheHeaderAndReadsBackEmpty) {
    auto work = Workspace();
    const std::string path = Path("empty.vlm");
    work->WriteComposition(path.c_str());
    EXPECT_EQ(Slurp(path), "VISPIECES 0\nVISSCALE 1.000000\nIMAGEREDUCTION 0.500000\n");
    // Set on purpose before the read: a file without warped pieces has to bring the canvas back to
    // normal mode.
    work->SetMode(TCanvas::kModePerspective);
    work->ReadComposition(path.c_str());
    EXPECT_EQ(work->CountPieces(), 0);
    EXPECT_EQ(work->CountLightbox(), 3);
    EXPECT_EQ(work->GetMode(), TCanvas::kModeNormal);
}

// The file also announces nine pieces and holds two, which shows that the VISPIECES count is not
// enforced.
TEST_F(CompositionFileTest, ReadingScalesByTheImageScalesAndKeepsLocationWithoutCorners) {
    // Written at image scale 0.25, read at 0.5: every coordinate doubles. The
    // drive path and the bare name both find their lightbox piece; the last
    // line lacks its line feed and CR LF ends the others.
    const std::string path =
        WriteText("scaled.vlm",
                  "VISPIECES 9\r\nVISSCALE 0.5\r\nIMAGEREDUCTION 0.25\r\n"
                  "PIECE\r\n PATH <C:\\pics\\a.jpg>\r\n LOCATION 10 20\r\n"
                  " CORNER 10 20\r\n CORNER 50 20\r\n CORNER 50 50\r\n CORNER 10 50\r\nENDPIECE\r\n"
                  "PIECE\n PATH <b.jpg>\n LOCATION 60 21\nENDPIECE");
    auto work = Workspace();
    work->ReadComposition(path.c_str());
    ASSERT_EQ(work->CountPieces(), 2);
    EXPECT_EQ(work->GetViewScale(), 0.5) << "the view scale is taken as it stands";
    const TPiece& a = *work->GetPiece(0);
    const TPiece& b = *work->GetPiece(1);
    EXPECT_STREQ(a.GetName(), "a.jpg");
    EXPECT_STREQ(b.GetName(), "b.jpg");
    // The written size is 50 - 10 = 40 by 50 - 20 = 30, and the factor 0.5 / 0.25 = 2 makes it 80
    // by 60.
    EXPECT_EQ(a.GetCorner(2) - a.GetCorner(0), (DoublePoint{80, 60}));
    // Measured relative to a because centring shifts both pieces alike: the LOCATION values differ
    // by (50, 1), doubled to (100, 2).
    EXPECT_EQ(DoublePoint(b.GetBounds().TopLeft()) - a.GetCorner(0), (DoublePoint{100, 2}));
    EXPECT_FALSE(b.IsTransformed()) << "no CORNER lines: the piece keeps its LOCATION placement";
    EXPECT_EQ(work->GetMode(), TCanvas::kModeNormal);
    EXPECT_EQ(work->GetPiecesBounds().Center(), work->GetViewRect().Center()) << "centred after reading";
}

// The pieces the file does not name still have to match the zoom of the work area, or they would
// have the wrong size when placed later.
TEST_F(CompositionFileTest, PhotosLeftInTheLightboxTakeTheFilesViewScale) {
    const std::string path = WriteText("half.vlm",
                                       "VISPIECES 1\nVISSCALE 0.5\nIMAGEREDUCTION 1\n"
                                       "PIECE\n PATH <a.jpg>\n LOCATION 0 0\n CORNER 0 0\n CORNER 20 0\n"
                                       " CORNER 20 15\n CORNER 0 15\nENDPIECE\n");
    auto work = Workspace();
    work->ReadComposition(path.c_str());
    ASSERT_EQ(work->CountLightbox(), 2);
    for (int32_t i = 0; i < work->CountLightbox(); ++i) {
        const TPiece& left = *work->LightboxPiece(i);
        // The integer division is exact here: 40 / 2 = 20 and 30 / 2 = 15. The file's
        // IMAGEREDUCTION of 1 does not enter into it.
        EXPECT_EQ(left.GetCorner(2) - left.GetCorner(0), (DoublePoint{kPieceWidth / 2, kPieceHeight / 2}))
            << left.GetName();
        EXPECT_EQ(left.GetScale(), 0.5) << left.GetName();
    }
}

// Piece b's left edge is 30 long and its right edge 20, so it is no parallelogram and counts as
// warped. The header line at the end is accepted because no piece is open at that point.
TEST_F(CompositionFileTest, WarpToItselfMakesAVanishingPointAndWarpedPiecesSwitchToPerspective) {
    const std::string path = WriteText("warp.vlm",
                                       "PIECE\n PATH <a.jpg>\n WARPTO <a.jpg>\nENDPIECE\n"
                                       "PIECE\n PATH <b.jpg>\n WARPTO <a.jpg>\n"
                                       " CORNER 0 0\n CORNER 40 5\n CORNER 40 25\n CORNER 0 30\nENDPIECE\n"
                                       "VISPIECES 2\n");
    auto work = Workspace();
    work->ReadComposition(path.c_str());
    ASSERT_EQ(work->CountPieces(), 2);
    EXPECT_TRUE(work->GetPiece(0)->IsVanishingPoint());
    EXPECT_EQ(work->GetPiece(1)->GetWarpTo(), work->GetPiece(0));
    EXPECT_EQ(work->GetMode(), TCanvas::kModePerspective);
}

TEST_F(CompositionFileTest, MalformedFilesNameTheLineAndTheFault) {
    // Each text breaks one rule, and the whole message is compared. A complete set of corners is
    // judged at ENDPIECE, so coinciding, crossed or mirrored corners are reported there, while a
    // coordinate out of range is reported on its own line. The accepted order is 0 0, 40 0, 40 30,
    // 0 30; the same points taken the other way round are refused.
    static const struct {
        const char* text;
        int line;
        const char* reason;
    } kCases[] = {
        {"PIECES\n", 1, "Bad keyword"},
        {"# comment\n\n   \nBOGUS 1\n", 4, "Bad keyword"},
        {"PIECE\nPIECE\n", 2, "Spurious Piece"},
        {"PATH <a.jpg>\n", 1, "Path outside of piece"},
        {"PIECE\n PATH <a.jpg>\n PATH <b.jpg>\n", 3, "Piece already started"},
        {"PIECE\n PATH a.jpg\n", 2, "Missing path delimiter"},
        {"PIECE\n PATH <a.jpg\n", 2, "Missing path delimiter"},
        {"PIECE\n PATH <zz.jpg>\n", 2, "Missing piece! (zz.jpg is none of the photos)"},
        {"PIECE\n PATH <a.jpg>\nENDPIECE\nPIECE\n PATH <a.jpg>\n", 5,
         "Missing piece! (a.jpg is placed twice)"},
        {"LOCATION 1 2\n", 1, "Bounds not in a piece"},
        {"PIECE\n LOCATION 1 2\n", 2, "Must have path first"},
        {"PIECE\n PATH <a.jpg>\n LOCATION 1 x\n", 3, "Error reading parameters"},
        {"ROTATE 1\n", 1, "Rotate outside of piece"},
        {"PIECE\n ROTATE 1\n", 2, "Must have path first"},
        {"PIECE\n PATH <a.jpg>\n ROTATE nan\n", 3, "Error reading float num"},
        {"SCALE 1\n", 1, "Scale outside of piece"},
        {"PIECE\n SCALE 2\n", 2, "Must have path first"},
        {"PIECE\n PATH <a.jpg>\n SCALE 0\n", 3, "Value out of range"},
        {"WARPTO <a.jpg>\n", 1, "Warp to outside of piece"},
        {"PIECE\n WARPTO <a.jpg>\n", 2, "Must have path first"},
        {"PIECE\n PATH <a.jpg>\n WARPTO <zz.jpg>\n", 3,
         "Warp to piece missing (zz.jpg is none of the photos)"},
        {"CORNER 1 2\n", 1, "Corner not in a piece"},
        {"PIECE\n PATH <a.jpg>\n CORNER 1\n", 3, "Error reading float point"},
        {"PIECE\n PATH <a.jpg>\n CORNER 0 0\n CORNER 40 0\n CORNER 40 30\n CORNER 0 30\n CORNER 5 5\n", 7,
         "Too many corners"},
        {"PIECE\n PATH <a.jpg>\n CORNER 0 0\n CORNER 40 0\n CORNER 40 30\nENDPIECE\n", 6, "Corner missing"},
        {"ENDPIECE\n", 1, "End piece before begin piece"},
        {"PIECE\nENDPIECE\n", 2, "No piece read"},
        {"PIECE\n IMAGEREDUCTION 1\n", 2, "Must be in header"},
        {"IMAGEREDUCTION 0\n", 1, "Bad image reduction"},
        {"IMAGEREDUCTION 1e-320\n", 1, "Bad image reduction"},
        {"VISPIECES many\n", 1, "Error reading parameter"},
        {"PIECE\n VISPIECES 1\n", 2, "Spurious Header"},
        {"VISSCALE\n", 1, "Error reading float num"},
        {"PIECE\n VISSCALE 1\n", 2, "Spurious Header"},
        {"VISSCALE -1\n", 1, "Value out of range"},
        // The view scale is a zoom of the work area, 1/8 to 1.
        {"VISSCALE 1e308\n", 1, "Value out of range"},
        {"VISSCALE 1e-300\n", 1, "Value out of range"},
        {"PIECE\n PATH <a.jpg>\n CORNER 0 0\n CORNER 0 0\n CORNER 40 30\n CORNER 0 30\nENDPIECE\n", 7,
         "Value out of range"},
        {"PIECE\n PATH <a.jpg>\n CORNER 0 0\n CORNER 40 30\n CORNER 40 0\n CORNER 0 30\nENDPIECE\n", 7,
         "Value out of range"},
        {"PIECE\n PATH <a.jpg>\n CORNER 0 0\n CORNER 0 30\n CORNER 40 30\n CORNER 40 0\nENDPIECE\n", 7,
         "Value out of range"},
        {"PIECE\n PATH <a.jpg>\n CORNER 1e300 0\n", 3, "Value out of range"},
        {"PIECE\n PATH <a.jpg>\n LOCATION 1 2\n\n", 4, "Missing end of piece"},
        {"PIECE\n", 1, "Missing end of piece"},
    };
    for (const auto& c : kCases) {
        const std::string path = WriteText("bad.vlm", c.text);
        // A new work area for each case, because a failed read may already have placed pieces: the
        // text that uses a.jpg twice completes the first one.
        auto work = Workspace();
        const std::string expected =
            "Error reading file " + path + " on line " + std::to_string(c.line) + ": " + c.reason;
        EXPECT_EQ(MessageOf([&] { work->ReadComposition(path.c_str()); }), expected) << c.text;
        // A piece leaves the lightbox while it is being read, so the sum shows that an error at
        // any stage puts it in one of the two lists.
        EXPECT_EQ(work->CountPieces() + work->CountLightbox(), 3) << "no piece is lost: " << c.text;
    }
}

TEST_F(CompositionFileTest, AByteOrderMarkAtTheStartIsSkipped) {
    const std::string path =
        WriteText("marked.vlm", "\xEF\xBB\xBFVISPIECES 1\nPIECE\n PATH <a.jpg>\n LOCATION 5 5\nENDPIECE\n");
    auto work = Workspace();
    EXPECT_EQ(MessageOf([&] { work->ReadComposition(path.c_str()); }), "");
    EXPECT_EQ(work->CountPieces(), 1);
}

TEST_F(CompositionFileTest, OverlongLineIsAnErrorNotAnOverrun) {
    const std::string path = WriteText(
        "long.vlm", "VISPIECES 1\n# " + std::string(1021, 'x') + "\n" + "# " + std::string(1022, 'x') + "\n");
    auto work = Workspace();
    EXPECT_EQ(MessageOf([&] { work->ReadComposition(path.c_str()); }),
              "Error reading file " + path + " on line 3: Line too long");
}

// ENDPIECE is the point at which a piece is kept. Piece a has reached it; b already has its path
// and location when the bad corner stops the read, so it goes back and waits beside c.
TEST_F(CompositionFileTest, FailureKeepsPlacedPiecesAndReturnsTheUnfinishedOne) {
    const std::string path = WriteText("partial.vlm",
                                       "PIECE\n PATH <a.jpg>\n LOCATION 5 5\nENDPIECE\n"
                                       "PIECE\n PATH <b.jpg>\n LOCATION 50 5\n CORNER oops\n");
    auto work = Workspace();
    EXPECT_NE(MessageOf([&] { work->ReadComposition(path.c_str()); }), "");
    ASSERT_EQ(work->CountPieces(), 1);
    EXPECT_STREQ(work->GetPiece(0)->GetName(), "a.jpg");
    EXPECT_NE(work->FindInStrip("b.jpg"), nullptr);
    EXPECT_EQ(work->CountLightbox(), 2);
}

// Refuses the first allocation of a read, then the second, and so on until a read succeeds, so
// each point of failure is visited once. The text uses warp targets, rotation and corners to reach
// many of the reader's steps.
TEST_F(CompositionFileTest, EveryRefusedAllocationWhileReadingLosesNoPiece) {
    const std::string path = WriteText("three.vlm",
                                       "VISPIECES 3\nPIECE\n PATH <a.jpg>\n WARPTO <a.jpg>\nENDPIECE\n"
                                       "PIECE\n PATH <b.jpg>\n ROTATE 0.2\n LOCATION 50 0\n"
                                       " CORNER 50 0\n CORNER 90 8\n CORNER 84 38\n CORNER 44 30\nENDPIECE\n"
                                       "PIECE\n PATH <c.jpg>\n WARPTO <a.jpg>\n LOCATION 0 40\nENDPIECE\n");
    int refused = 0;
    for (std::uint64_t nth = 1;; ++nth) {
        // Built anew each round, because a partial read may leave pieces placed, and outside the
        // action, so that only the read itself meets a refusal.
        auto work = Workspace();
        const long code = test::CodeWithRefusal(nth, [&] { work->ReadComposition(path.c_str()); });
        EXPECT_EQ(work->CountPieces() + work->CountLightbox(), 3) << "after refusing allocation " << nth;
        if (code == 0) {
            EXPECT_EQ(work->CountPieces(), 3);
            break;
        }
        ++refused;
        EXPECT_EQ(code, kOutOfMemory) << nth;
    }
    // Guards against an empty proof: if nothing were ever refused, the loop would end in its first
    // round and the checks above would mean little.
    EXPECT_GT(refused, 3);
}

TEST_F(CompositionFileTest, MissingFileIsReportedWithTheSystemText) {
    auto work = Workspace();
    const std::string path = Path("none.vlm");
    EXPECT_EQ(MessageOf([&] { work->ReadComposition(path.c_str()); }),
              "Error No such file or directory opening file " + path);
}

// A save that cannot complete leaves the file it would replace byte for
// byte as it was, and no temporary file beside it.
class FailedSaveTest : public CompositionFileTest {
protected:
    // The base set-up has to run first, since Workspace and WriteText need the folder. All three
    // pieces are placed, so a completed save would differ from the old content in its very first
    // line.
    void SetUp() override {
        CompositionFileTest::SetUp();
        work_ = Workspace();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) work_->TakeFromLightbox(name);
        target_ = WriteText("saved.vlm", kOldContent);
    }
    // Call it after limits are lifted and extra entries are removed: it opens files itself and
    // counts everything in the folder except the target.
    void ExpectUntouched(const std::string& message) const {
        EXPECT_NE(message, "") << "the failure is reported";
        EXPECT_EQ(Slurp(target_), kOldContent);
        EXPECT_EQ(OtherEntries(target_), 0);
    }

    static constexpr const char* kOldContent = "VISPIECES 0\n# the user's earlier work\n";
    // Belongs to the derived class, so it is destroyed before the base's globals_, whose address
    // it was given.
    HostPtr<UICanvas> work_;
    std::string target_;
};

TEST_F(FailedSaveTest, ReadOnlyFolder) {
    // Mode 0555 still allows listing and reading, so the target can be checked, but creating or
    // renaming an entry is refused. The expected message names the target, whichever file the save
    // failed to open.
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    const auto save = [&] { work_->WriteComposition(target_.c_str()); };
    // Folder permissions do not bind the superuser: save as nobody then.
    const std::optional<std::string> message =
        ::geteuid() == 0 ? MessageWithoutPrivileges(save) : std::optional<std::string>(MessageOf(save));
    ::chmod(folder_.c_str(), 0755);
    if (!message) GTEST_SKIP() << "no user namespace to drop the superuser's rights in";
    EXPECT_EQ(*message, "Error Permission denied opening file " + target_);
    ExpectUntouched(*message);
}

TEST_F(FailedSaveTest, WriteFailsPartWay) {
    // The file size limit makes the writes fail after a few bytes, as a full
    // disk would.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, whose
    // system text is the one expected below.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // The header alone takes 12 + 18 + 24 = 54 bytes, so the limit is crossed within the first
    // piece. Only the soft limit is lowered, because an ordinary process could not raise a lowered
    // hard limit again.
    limited.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string message = MessageOf([&] { work_->WriteComposition(target_.c_str()); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are put back before the expectations, which may themselves write output.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Error File too large writing file " + target_);
    ExpectUntouched(message);
}

TEST_F(FailedSaveTest, NoFileCanBeOpened) {
    // With every descriptor the process may have in use, not even the
    // temporary file opens; this holds for the superuser too.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
#endif
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // dup returns the lowest free descriptor number. With that number as the limit no free one
    // remains below it: if 0 to 4 are in use, the probe is 5 and only 0 to 4 are allowed, so the
    // next open fails with EMFILE.
    const int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit limited = old;
    limited.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    const std::string message = MessageOf([&] { work_->WriteComposition(target_.c_str()); });
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(message, "Error Too many open files opening file " + target_);
    ExpectUntouched(message);
}

TEST_F(FailedSaveTest, EveryRefusedAllocationLeavesTheOldFile) {
    // Refuses each of the save's own allocations in turn, until one save
    // needs none of the refused ones and succeeds.
    int refused = 0;
    // The same work area serves all rounds, as a failed save has to leave the pieces ready for
    // another attempt. The loop stops before the content checks once a save succeeds, since the
    // target is then rightly replaced.
    for (std::uint64_t nth = 1;; ++nth) {
        const long code = test::CodeWithRefusal(nth, [&] { work_->WriteComposition(target_.c_str()); });
        if (code == 0) break;
        ++refused;
        EXPECT_EQ(code, kOutOfMemory) << nth;
        EXPECT_EQ(Slurp(target_), kOldContent) << nth;
        EXPECT_EQ(OtherEntries(target_), 0) << "no temporary file after refusing allocation " << nth;
    }
    EXPECT_GT(refused, 3);
    // rfind with position 0 can match only at the very start, so this tests a prefix without
    // searching the rest.
    EXPECT_EQ(Slurp(target_).rfind("VISPIECES 3\n", 0), 0u) << "the save that succeeded replaced the file";
}

// The folder must still be there after the failure, and it is removed before the final check
// because OtherEntries would count it.
TEST_F(FailedSaveTest, TargetIsAFolder) {
    const std::string folderTarget = Path("folder.vlm");
    fs::create_directory(folderTarget);
    const std::string message = MessageOf([&] { work_->WriteComposition(folderTarget.c_str()); });
    EXPECT_EQ(message, "Error Is a directory writing file " + folderTarget);
    EXPECT_TRUE(fs::is_directory(folderTarget));
    fs::remove(folderTarget);
    ExpectUntouched(message);
}

TEST_F(CompositionFileTest, SavingWorksForTheLongestFileName) {
    auto work = Workspace();
    // 251 + 4 = 255 bytes is the usual Linux limit for one name. A temporary name made by adding
    // to the target's name would be too long and the save would fail.
    const std::string path = WriteText((std::string(251, 'n') + ".vlm").c_str(), "old\n");
    work->WriteComposition(path.c_str());
    EXPECT_EQ(Slurp(path), "VISPIECES 0\nVISSCALE 1.000000\nIMAGEREDUCTION 0.500000\n");
    EXPECT_EQ(OtherEntries(path), 0);
}

// Replacing a file by renaming another over it would destroy a link, FIFO or device at that path,
// so each kind is saved to and then checked to be what it was.
TEST_F(CompositionFileTest, SavingThroughLinksAndIntoFifosAndDevicesReplacesNoNode) {
    auto work = Workspace();
    work->TakeFromLightbox("a.jpg");
    // A link: the file it names is replaced, the link stays.
    const std::string named = WriteText("named.vlm", "old\n");
    const std::string link = Path("link.vlm");
    // The link text is relative and is resolved from the link's own folder, not from the working
    // directory.
    fs::create_symlink("named.vlm", link);
    work->WriteComposition(link.c_str());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(named).rfind("VISPIECES 1\n", 0), 0u);
    // A FIFO: written through to its reader.
    const std::string fifo = Path("fifo.vlm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until someone reads, so the reader needs its own thread.
    // It finishes when the save closes the FIFO, and the join makes received readable here.
    std::thread reader([&] { received = Slurp(fifo); });
    work->WriteComposition(fifo.c_str());
    reader.join();
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(received.rfind("VISPIECES 1\n", 0), 0u);
    // A null device of our own (making one needs the superuser).
    const std::string null = Path("null.vlm");
    // Numbers 1 and 3 denote the null device on Linux. Where mknod is refused this part is left
    // out, and the count below allows for that.
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        work->WriteComposition(null.c_str());
        EXPECT_TRUE(fs::is_character_file(null));
    }
    // Besides the named file there are the link and the FIFO, which makes 2, or 3 when the device
    // could be created.
    EXPECT_EQ(OtherEntries(named), ::access(null.c_str(), F_OK) == 0 ? 3 : 2) << "no temporary file is left";
}

TEST_F(CompositionFileTest, SavingReplacesAnExistingFileAndKeepsItsMode) {
    auto work = Workspace();
    work->TakeFromLightbox("a.jpg");
    const std::string path = WriteText("again.vlm", "old\n");
    // A mode that a newly created file would not normally have, so finding it afterwards shows it
    // was carried over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    work->WriteComposition(path.c_str());
    EXPECT_EQ(Slurp(path).rfind("VISPIECES 1\n", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace vl
