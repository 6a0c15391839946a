// The owner of a canvas's pieces: every move between the two lists either
// happens whole or leaves both lists as they were, under every refused
// allocation, and nothing leaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "model/PieceLists.h"
#include "model/TPiece.h"
#include "support/TestMemory.h"

namespace vl {
namespace {

using test::MakePiece;

// The names of a list, in order.
std::vector<std::string> Names(const HostVector<TPiece*>& list) {
    // The names are copied, so the result stays usable after the pieces are moved or destroyed.
    std::vector<std::string> names;
    for (const TPiece* piece : list) names.emplace_back(piece->GetName());
    return names;
}

// Lists "a", "b" placed and "c", "d" in the lightbox.
struct TwoLists {
    TwoLists() {
        for (const char* name : {"a", "b"}) lists.AddPlaced(MakePiece(20, 10, name));
        for (const char* name : {"c", "d"}) lists.AddToLightbox(MakePiece(20, 10, name));
    }
    PieceLists lists;
};

const std::vector<std::string> kPlaced{"a", "b"};
const std::vector<std::string> kLightbox{"c", "d"};

TEST(PieceLists, ANewPieceIsOwnedOrDestroyedUnderEveryRefusal) {
    for (const bool placed : {true, false}) {
        bool added = false;
        // Each round refuses a later request, starting with the first, until the call makes fewer
        // requests than nth and gets through. Every round starts from new lists, so one failure
        // cannot affect the next.
        std::uint64_t nth = 1;
        for (; !added; ++nth) {
            TwoLists f;
            // Made before the refusal is set up, so that only the requests of the add itself are
            // put to the test.
            HostPtr<TPiece> piece = MakePiece(20, 10, "e");
            const long code = test::CodeWithRefusal(nth, [&] {
                placed ? f.lists.AddPlaced(std::move(piece)) : f.lists.AddToLightbox(std::move(piece));
            });
            added = code == 0;
            const auto expectedPlaced = added && placed ? std::vector<std::string>{"a", "b", "e"} : kPlaced;
            const auto expectedLightbox =
                added && !placed ? std::vector<std::string>{"c", "d", "e"} : kLightbox;
            EXPECT_EQ(Names(f.lists.Placed()), expectedPlaced) << nth;
            EXPECT_EQ(Names(f.lists.Lightbox()), expectedLightbox) << nth;
            EXPECT_TRUE(added || code == kOutOfMemory) << nth;
        }
        // The loop raises nth once more after the successful round. Success at the first try would
        // leave it at 2, so a larger value proves that at least one request was refused.
        EXPECT_GT(nth, 2u) << "no refusal was met";
    }
}

TEST(PieceLists, AMoveBetweenTheListsHappensWholeOrNotAtAll) {
    static const struct {
        bool toPlaced;
        // A moved piece goes to the end of the other list: "c", first in the lightbox, lands after
        // "b", and "a", first of the placed, lands after "d".
        std::vector<std::string> placed, lightbox;
    } kCases[] = {
        {true, {"a", "b", "c"}, {"d"}},
        {false, {"b"}, {"c", "d", "a"}},
    };
    for (const auto& c : kCases) {
        bool moved = false;
        std::uint64_t nth = 1;
        for (; !moved; ++nth) {
            TwoLists f;
            const long code = test::CodeWithRefusal(nth, [&] {
                c.toPlaced ? f.lists.MoveToPlaced(*f.lists.Lightbox()[0]) : f.lists.MoveToLightbox(0);
            });
            moved = code == 0;
            EXPECT_EQ(Names(f.lists.Placed()), moved ? c.placed : kPlaced) << c.toPlaced << " " << nth;
            EXPECT_EQ(Names(f.lists.Lightbox()), moved ? c.lightbox : kLightbox) << c.toPlaced << " " << nth;
        }
        EXPECT_GT(nth, 2u) << "no refusal was met";
    }
}

TEST(PieceLists, ReorderingAndTakingNeedNoMemory) {
    TwoLists f;
    f.lists.AddPlaced(MakePiece(20, 10, "e"));
    // Set before the moves, so that one which asked for host memory would meet the refusal instead
    // of passing unnoticed.
    test::TestMemory::Instance().FailRequest(1);
    // The second index is the piece's position in the finished list: "a" goes from 0 to 2 while
    // "b" and "e" each move down by one. Swapping the arguments undoes it.
    f.lists.ReorderPlaced(0, 2);
    EXPECT_EQ(Names(f.lists.Placed()), (std::vector<std::string>{"b", "e", "a"}));
    f.lists.ReorderPlaced(2, 0);
    EXPECT_EQ(Names(f.lists.Placed()), (std::vector<std::string>{"a", "b", "e"}));
    f.lists.MoveToLightboxEnd(*f.lists.Lightbox()[0]);
    EXPECT_EQ(Names(f.lists.Lightbox()), (std::vector<std::string>{"d", "c"}));
    // Ownership passes to the caller here, so the piece must be in neither list afterwards. "e"
    // closes the gap and becomes index 1.
    HostPtr<TPiece> taken = f.lists.TakePlaced(1);
    test::TestMemory::Instance().FailRequest(0);
    EXPECT_STREQ(taken->GetName(), "b");
    EXPECT_FALSE(f.lists.IsPlaced(*taken));
    EXPECT_FALSE(f.lists.InLightbox(*taken));
    EXPECT_EQ(f.lists.PlacedIndex(*f.lists.Placed()[1]), 1);
}

TEST(PieceLists, ARearrangementSwapsBothListsIn) {
    TwoLists f;
    // Together the two vectors name each of the four pieces exactly once. They hold plain pointers
    // and own nothing, so a piece left out would drop out of both lists.
    HostVector<TPiece*> placed{f.lists.Lightbox()[1], f.lists.Placed()[0]};
    HostVector<TPiece*> lightbox{f.lists.Placed()[1], f.lists.Lightbox()[0]};
    f.lists.Rearrange(placed, lightbox);
    EXPECT_EQ(Names(f.lists.Placed()), (std::vector<std::string>{"d", "a"}));
    EXPECT_EQ(Names(f.lists.Lightbox()), (std::vector<std::string>{"b", "c"}));
    // The arguments now hold the previous order, so passing them to Rearrange again would restore
    // it.
    EXPECT_EQ(Names(placed), kPlaced) << "the former lists come back";
    EXPECT_EQ(Names(lightbox), kLightbox);
}

}  // namespace
}  // namespace vl
