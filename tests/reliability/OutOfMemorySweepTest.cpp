// A whole session on the hill photos, run once to count the host buffer
// requests it makes and then again with request k refused: every run ends
// with -108 or with the failure shown in an alert and the dialog still
// usable, gives every block back, and leaves the composition file either as
// it was or complete. VISTALOOM_OOM_SWEEP=full refuses every request in turn;
// the default every eleventh (about 10 s under AddressSanitizer).
// VISTALOOM_OOM_SHARD=I/N takes the I-th of N interleaved shares of those
// requests (I from 0), so that N processes sweep one session on N cores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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

// The default run refuses every kSubsetStride-th request; the full sweep
// refuses each one.
constexpr std::uint64_t kSubsetStride = 11;
constexpr char kOldComposition[] = "VISPIECES 0\nthe composition saved before this run\n";
constexpr std::size_t kHillPieces = 3;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

// A composition written to its end: the piece count of its first line and
// as many pieces, each closed, the last line ended.
bool IsCompleteComposition(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string tag;
    std::size_t pieces = 0;
    if (!(in >> tag >> pieces) || tag != "VISPIECES" || pieces == 0) return false;
    const std::string kEnd = "ENDPIECE\n";
    return Count(bytes, "\nPIECE\n") == pieces && Count(bytes, kEnd) == pieces &&
           bytes.size() >= kEnd.size() && bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// Why a run's result is not acceptable; empty when it is.
std::string Judge(const SessionOutcome& run, bool okRefused) {
    if (run.liveBlocks != 0) return std::to_string(run.liveBlocks) + " buffer blocks left after finish";
    if (run.outstandingSuites != 0) return std::to_string(run.outstandingSuites) + " suites not released";
    if (run.result == vlMemFullErr) return {};
    if (run.result == vlUserCanceledErr)
        return okRefused && !run.alerts.empty() ? "" : "cancelled without a shown failure";
    if (run.result != vlNoErr) return "result " + std::to_string(run.result);
    if (!run.resultText) return "OK without a result text";
    try {
        if (ParseResultText(*run.resultText).size() != kHillPieces) return "result text without every photo";
    } catch (const ResultTextError& error) {
        return std::string("malformed result text: ") + error.what();
    }
    return {};
}

// Which of the requests to refuse: every stride-th from first.
struct SweepShare {
    std::uint64_t first = 1;
    std::uint64_t stride = kSubsetStride;
};

// The share VISTALOOM_OOM_SWEEP and VISTALOOM_OOM_SHARD ask for.
SweepShare ShareFromEnvironment() {
    const char* sweep = std::getenv("VISTALOOM_OOM_SWEEP");
    const std::uint64_t stride = sweep && std::string(sweep) == "full" ? 1 : kSubsetStride;
    std::uint64_t shard = 0, shards = 1;
    if (const char* text = std::getenv("VISTALOOM_OOM_SHARD")) {
        unsigned long long index = 0, count = 0;
        if (std::sscanf(text, "%llu/%llu", &index, &count) != 2 || count == 0 || index >= count)
            ADD_FAILURE() << "VISTALOOM_OOM_SHARD is " << text << ", not I/N with I < N";
        else
            shard = index, shards = count;
    }
    return {1 + shard * stride, stride * shards};
}

struct SweepFigures {
    std::uint64_t requests = 0, runs = 0, outOfMemory = 0, alerted = 0;
    std::string saved;  // the composition the clean run saved
};

// Runs the session once clean and then with each buffer request of the
// share refused; the composition it saves starts each run as
// kOldComposition.
SweepFigures Sweep(const HillSession& session, const std::vector<SessionDriver::Step>& plan,
                   const std::string& composition, const fs::path& saved, SweepShare share) {
    SweepFigures figures;
    WriteBytes(saved, kOldComposition);
    {
        SessionDriver user(saved.string(), plan);
        const SessionOutcome clean = session.Run(0, composition);
        EXPECT_EQ(clean.result, vlNoErr) << clean.alerts;
        EXPECT_TRUE(clean.alerts.empty()) << clean.alerts;
        EXPECT_EQ(Judge(clean, false), "");
        figures.saved = ReadBytes(saved);
        EXPECT_TRUE(IsCompleteComposition(figures.saved) && Count(figures.saved, "\nPIECE\n") == kHillPieces)
            << figures.saved;
        figures.requests = clean.requests;
    }
    for (std::uint64_t k = share.first; k <= figures.requests; k += share.stride) {
        WriteBytes(saved, kOldComposition);
        SessionDriver user(saved.string(), plan);
        const SessionOutcome run = session.Run(k, composition);
        ++figures.runs;
        figures.outOfMemory += run.result == vlMemFullErr;
        figures.alerted += !run.alerts.empty();
        EXPECT_EQ(Judge(run, user.OkRefused()), "")
            << "request " << k << " of " << figures.requests << " refused; " << run.alerts;
        const std::string bytes = ReadBytes(saved);
        EXPECT_TRUE(bytes == kOldComposition || IsCompleteComposition(bytes))
            << "request " << k << " left the composition file as:\n"
            << bytes;
        for (const auto& entry : fs::directory_iterator(saved.parent_path())) {
            EXPECT_EQ(entry.path(), saved) << "request " << k << " left a file beside the composition";
            if (entry.path() != saved) fs::remove(entry.path());
        }
    }
    return figures;
}

TEST(OutOfMemorySweep, EveryRefusedBufferRequestEndsCleanly) {
    using Step = SessionDriver::Step;
    const fs::path photos = fs::path(VISTALOOM_PHOTOS_DIR) / "hill";
    if (!fs::exists(photos / "1.JPG")) GTEST_SKIP() << "no hill photos in " << photos;
    const fs::path folder = fs::temp_directory_path() / ("vistaloom-oom-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "saved");
    const fs::path saved = folder / "saved" / "hill.vlm";
    // The second session opens what the first one saved.
    const fs::path opened = folder / "opened.vlm";
    const HillSession session(photos);

    const SweepShare share = ShareFromEnvironment();
    static const struct {
        const char* name;
        std::vector<Step> plan;
        bool opensComposition;
    } kSessions[] = {
        {"placing, drag, Perspective and back, save", SessionDriver::FullSession(), false},
        {"opening a composition, Perspective, vanishing point, save",
         {Step::kLoad, Step::kPerspective, Step::kVanishingPoint, Step::kSave, Step::kOk},
         true},
    };
    for (const auto& s : kSessions) {
        SCOPED_TRACE(s.name);
        const SweepFigures figures =
            Sweep(session, s.plan, s.opensComposition ? opened.string() : "", saved, share);
        if (!s.opensComposition) WriteBytes(opened, figures.saved);
        RecordProperty(s.name, std::to_string(figures.requests));
        std::printf(
            "%s: %llu buffer requests; %llu runs (from %llu, stride %llu): %llu ended -108, %llu showed an "
            "alert\n",
            s.name, static_cast<unsigned long long>(figures.requests),
            static_cast<unsigned long long>(figures.runs), static_cast<unsigned long long>(share.first),
            static_cast<unsigned long long>(share.stride),
            static_cast<unsigned long long>(figures.outOfMemory),
            static_cast<unsigned long long>(figures.alerted));
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vl::host
