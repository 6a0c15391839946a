// Escape pressed during each long operation of a hill session, at each time
// the plug-in polls the keyboard while it runs. Afterwards the dialog is still
// open and finishes its plan (a cancelled initial arrangement ends it as a
// cancellation instead), every photo is either placed or in the strip
// and none twice, the warp-to links form one tree rooted at the vanishing
// point (or are absent), the view drawn again from the pieces shows what the
// screen showed, undo then redo gives back the same arrangement, and every
// block is given back. A reset (Cancel with Alt held) that an Escape cut
// short still empties the work area into the strip, and undoing it places
// the photos as an undone uncancelled reset does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HillSession.h"
#include "SessionDriver.h"
#include "VLTypes.h"
#include "app/ResultText.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;
using Step = SessionDriver::Step;

constexpr int kHillPieces = 3;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arrangement a composition file records: every line but the pieces'
// LOCATION, which is the top-left of the working raster and so depends on
// how it was last rebuilt (a rebuilt warp covers one more pixel), not on
// where the piece is.
std::string Arrangement(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind(" LOCATION ", 0) != 0) kept += line + "\n";
    return kept;
}

// The pieces of a composition file: each one's path and warp-to path (empty
// when it has none).
struct SavedPiece {
    std::string path;
    std::string warpTo;
};

std::string Bracketed(const std::string& line) {
    const auto open = line.find('<'), close = line.rfind('>');
    return open != std::string::npos && close != std::string::npos && close > open
               ? line.substr(open + 1, close - open - 1)
               : std::string();
}

// Why the saved composition is not a consistent arrangement; empty when it is.
std::string JudgeComposition(const std::string& bytes, int stripThumbnails) {
    std::istringstream in(bytes);
    std::string line, tag;
    int count = -1;
    if (!std::getline(in, line) || !(std::istringstream(line) >> tag >> count) || tag != "VISPIECES")
        return "no piece count";
    std::vector<SavedPiece> pieces;
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words >> tag;
        if (tag == "PIECE") pieces.emplace_back(), ended = false;
        if (tag == "PATH" && !pieces.empty()) pieces.back().path = Bracketed(line);
        if (tag == "WARPTO" && !pieces.empty()) pieces.back().warpTo = Bracketed(line);
        if (tag == "ENDPIECE") ended = true;
    }
    if (int(pieces.size()) != count || !ended) return "not written to its end";
    if (count + stripThumbnails != kHillPieces)
        return std::to_string(count) + " placed and " + std::to_string(stripThumbnails) + " in the strip";
    std::map<std::string, std::string> warpTo;
    for (const SavedPiece& piece : pieces)
        if (!warpTo.emplace(piece.path, piece.warpTo).second) return piece.path + " placed twice";
    // Pieces without a link are allowed; those with one reach the one piece
    // that links to itself, the vanishing point.
    int roots = 0;
    for (const auto& [path, target] : warpTo) roots += target == path;
    for (const auto& [path, target] : warpTo) {
        if (target.empty()) continue;
        if (roots != 1) return "warp-to links with " + std::to_string(roots) + " roots";
        std::string at = path;
        for (int hops = 0; warpTo.at(at) != at; ++hops) {
            const auto next = warpTo.find(warpTo.at(at));
            if (hops > count || next == warpTo.end() || next->second.empty())
                return "warp-to links that are not one tree";
            at = next->first;
        }
    }
    return {};
}

struct Operation {
    const char* name;
    Step step;
    std::vector<Step> plan;  // up to and with the operation; kLoad first opens the composition
    // A cancel of the dialog's initial arrangement ends the dialog as a
    // cancellation; every other cancel ends only the operation.
    bool endsDialog = false;
    // The operation is Reset, which the plan undoes right after.
    bool resets = false;
};

// Alt turned Cancel into Reset, and Reset left every photo in the strip, the
// work area empty and the dialog in normal mode.
void ExpectReset(const SessionDriver& user) {
    EXPECT_TRUE(user.ResetOffered()) << "Cancel did not read Reset with Alt held";
    const SessionDriver::Shown& shown = user.ShownBeforeUndo();
    EXPECT_EQ(shown.stripThumbnails, kHillPieces);
    EXPECT_TRUE(shown.workAreaEmpty);
    EXPECT_TRUE(shown.normalMode);
}

// After the cancelled operation: what a user checks, then OK.
const std::vector<Step> kAfterwards = {Step::kRedrawCheck, Step::kSave, Step::kUndoRedo, Step::kSaveAgain,
                                       Step::kOk};

std::vector<Step> Plan(const Operation& operation) {
    std::vector<Step> plan = operation.plan;
    plan.insert(plan.end(), kAfterwards.begin(), kAfterwards.end());
    return plan;
}

TEST(CancellationSweep, EscapeAtEveryPollOfEveryLongOperationKeepsTheDialogConsistent) {
    const fs::path photos = fs::path(VISTALOOM_PHOTOS_DIR) / "hill";
    if (!fs::exists(photos / "1.JPG")) GTEST_SKIP() << "no hill photos in " << photos;
    const fs::path folder = fs::temp_directory_path() / ("vistaloom-cancel-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const HillSession session(photos);

    // The composition that loading (and resetting) opens: all three in perspective.
    const fs::path opened = folder / "opened.vlm";
    {
        SessionDriver user(opened.string(), {Step::kPlace, Step::kPerspective, Step::kSave, Step::kOk});
        ASSERT_EQ(session.Run().result, vlNoErr);
        ASSERT_TRUE(fs::exists(opened));
    }

    const Operation kOperations[] = {
        {"loading a composition", Step::kLoad, {Step::kLoad}, true},
        {"placing by matching", Step::kPlace, {Step::kPlace}},
        {"perspective correction", Step::kPerspective, {Step::kPlace, Step::kPerspective}},
        {"changing the vanishing point",
         Step::kVanishingPoint,
         {Step::kPlace, Step::kPerspective, Step::kVanishingPoint}},
        {"resetting", Step::kReset, {Step::kLoad, Step::kDrag, Step::kReset, Step::kUndo}, false, true},
    };
    const fs::path saved = folder / "saved.vlm";
    int tried = 0, redrawsChecked = 0;
    for (const Operation& operation : kOperations) {
        const std::string composition =
            operation.plan.front() == Step::kLoad ? opened.string() : std::string();
        int polls = 0;
        std::string cleanArrangement;
        {
            fs::remove(saved);
            SessionDriver user(saved.string(), Plan(operation));
            const SessionOutcome clean = session.Run(0, composition);
            ASSERT_EQ(clean.result, vlNoErr) << operation.name << ": " << clean.alerts;
            polls = user.Polls().count(operation.step) ? user.Polls().at(operation.step) : 0;
            if (operation.resets) {
                ExpectReset(user);
                ASSERT_TRUE(fs::exists(saved)) << "nothing placed after undoing the reset";
                cleanArrangement = Arrangement(ReadBytes(saved));
            }
        }
        std::printf("%s: %d keyboard polls\n", operation.name, polls);
        for (int poll = 1; poll <= polls; ++poll) {
            SCOPED_TRACE(std::string(operation.name) + ", Escape at poll " + std::to_string(poll) + " of " +
                         std::to_string(polls));
            fs::remove(saved);
            fs::remove(saved.string() + ".again");
            SessionDriver user(saved.string(), Plan(operation));
            user.CancelAt(operation.step, poll);
            const SessionOutcome run = session.Run(0, composition);
            ++tried;
            EXPECT_TRUE(user.Cancelled());
            EXPECT_EQ(run.liveBlocks, 0u);
            EXPECT_EQ(run.outstandingSuites, 0);
            if (operation.endsDialog) {
                EXPECT_EQ(run.result, vlUserCanceledErr);
                EXPECT_FALSE(fs::exists(saved));
                continue;
            }
            EXPECT_TRUE(user.Completed()) << "the dialog closed before its plan ended";
            if (operation.resets) {
                ExpectReset(user);
                EXPECT_EQ(fs::exists(saved) ? Arrangement(ReadBytes(saved)) : "nothing placed",
                          cleanArrangement)
                    << "undo did not take back the reset";
            }
            redrawsChecked += user.RedrawChecked();
            EXPECT_FALSE(user.RedrawDiffered()) << "the view drawn again differs from the picture on screen";
            if (user.OkRefused()) {
                EXPECT_EQ(run.result, vlUserCanceledErr);
            } else {
                ASSERT_EQ(run.result, vlNoErr) << run.alerts;
                ASSERT_TRUE(run.resultText.has_value());
                std::set<std::string> names;
                for (const PlacedPhoto& photo : ParseResultText(*run.resultText)) names.insert(photo.name);
                EXPECT_EQ(names.size(), std::size_t(kHillPieces)) << *run.resultText;
            }
            if (!fs::exists(saved)) continue;  // fewer than two placed: no save
            const std::string first = ReadBytes(saved);
            EXPECT_EQ(JudgeComposition(first, user.StripThumbnails()), "") << first;
            EXPECT_EQ(Arrangement(ReadBytes(saved.string() + ".again")), Arrangement(first))
                << "undo then redo changed the arrangement";
        }
    }
    std::printf("%d cancellation points tried, %d with the view drawn again\n", tried, redrawsChecked);
    EXPECT_GT(redrawsChecked, 0) << "the work area could never be scrolled away";
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vl::host
