// Replays the committed corpus of hostile inputs through both fuzz inputs,
// so that every build (not only the fuzzing one) runs them, under the
// sanitizers too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ParserInputs.h"

namespace vl::fuzz {
namespace {

namespace fs = std::filesystem;

void Replay(const char* corpus, void (*input)(const uint8_t*, std::size_t)) {
    const fs::path folder = fs::path(VISTALOOM_FUZZ_CORPUS_DIR) / corpus;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::size_t before = test::TestMemory::Instance().LiveBlocks();
        input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(test::TestMemory::Instance().LiveBlocks(), before) << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0) << "no corpus in " << folder;
}

TEST(FuzzCorpus, PieceLists) {
    Replay("piece_list", PieceListInput);
}

TEST(FuzzCorpus, CompositionFiles) {
    Replay("composition_file", CompositionFileInput);
}

}  // namespace
}  // namespace vl::fuzz
