/*
 * These tests pin down the reduced levels of a document's layers, where each level halves the one
 * before and rounds up until both sides are 1. LevelRect maps a rectangle of the full picture to a
 * level, while Level hands out the plane of that level, so the two must agree on sizes. Plane
 * gives write access to the full-size pixels, and Level derives the smaller planes from them. The
 * remaining tests cover averaging, refilled planes, transparency and rejected arguments.
 */
#include <gtest/gtest.h>

#include "services/HostDocument.h"

namespace vl::host {
namespace {

// A document with one layer whose blue channel counts up from 0.
HostDocument MakeDocument(int32_t width, int32_t height, bool transparency = false) {
    HostDocument document;
    const int layer = document.AddLayer("a.png", width, height, transparency);
    ChannelPlane& blue = document.Plane(layer, Channel::kBlue);
    // The count wraps after 255, so in a 400 x 300 plane pixel 256 holds 0 again.
    for (std::size_t i = 0; i < blue.pixels.size(); ++i) blue.pixels[i] = uint8_t(i);
    return document;
}

TEST(HostDocumentTest, WholeLayerRectangleIsTheFullLevel) {
    // Odd sides are the hard ones: 5 x 3 goes to 3 x 2, then 2 x 1, then 1 x 1.
    static const struct {
        int32_t width, height;
    } kCases[] = {{1, 1}, {2, 2}, {5, 3}, {400, 300}, {501, 375}, {1025, 7}};
    for (const auto& c : kCases) {
        HostDocument document = MakeDocument(c.width, c.height);
        for (int32_t level = 0; level < document.LevelCount(); ++level) {
            // The rectangle's order is top, left, bottom, right, so the height comes before the
            // width.
            const VLHostRect rect = HostDocument::LevelRect({0, 0, c.height, c.width}, level);
            const ChannelPlane& plane = document.Level(0, Channel::kBlue, level);
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.right, plane.width) << c.width << "x" << c.height << " level " << level;
            EXPECT_EQ(rect.bottom, plane.height) << c.width << "x" << c.height << " level " << level;
        }
        // A side that reaches 1 stays there while the other shrinks: in 1025 x 7 the height is 1
        // from level 3 on, the width only at level 11.
        const ChannelPlane& last = document.Level(0, Channel::kBlue, document.LevelCount() - 1);
        EXPECT_EQ(last.width, 1) << c.width << "x" << c.height;
        EXPECT_EQ(last.height, 1) << c.width << "x" << c.height;
    }
}

TEST(HostDocumentTest, LevelRectangleRoundsOutward) {
    // Top and left round down, bottom and right round up. At level 1, {1, 3, 10, 11} halves to
    // 0.5, 1.5, 5 and 5.5, giving {0, 1, 5, 6}. Negative edges round towards minus infinity: -3
    // gives -2, where plain integer division would give -1.
    static const struct {
        VLHostRect source;
        int32_t level;
        VLHostRect expected;
    } kCases[] = {
        {{0, 0, 10, 10}, 0, {0, 0, 10, 10}},
        {{1, 3, 10, 11}, 1, {0, 1, 5, 6}},
        {{5, 5, 6, 6}, 2, {1, 1, 2, 2}},
        {{-3, -4, 3, 4}, 1, {-2, -2, 2, 2}},
    };
    for (const auto& c : kCases) {
        const VLHostRect r = HostDocument::LevelRect(c.source, c.level);
        EXPECT_TRUE(r.top == c.expected.top && r.left == c.expected.left && r.bottom == c.expected.bottom &&
                    r.right == c.expected.right)
            << "source (" << c.source.top << "," << c.source.left << "," << c.source.bottom << ","
            << c.source.right << ") level " << c.level << " gave (" << r.top << "," << r.left << ","
            << r.bottom << "," << r.right << ")";
    }
}

TEST(HostDocumentTest, LevelCountFollowsTheLargestLayer) {
    HostDocument document;
    // Even without layers there is one level, the full size.
    EXPECT_EQ(document.LevelCount(), 1);
    document.AddLayer("small", 3, 2, false);
    EXPECT_EQ(document.LevelCount(), 3);  // 3 -> 2 -> 1
    document.AddLayer("wide", 1024, 5, false);
    // 1024 takes ten halvings to reach 1, and level 0 makes eleven.
    EXPECT_EQ(document.LevelCount(), 11);
    document.AddLayer("odd", 1025, 5, false);
    // One more pixel costs a whole level, since 1025 rounds up to 513 rather than 512.
    EXPECT_EQ(document.LevelCount(), 12);
}

TEST(HostDocumentTest, ReductionAveragesBlocksAndRepeatsOddEdges) {
    HostDocument document;
    document.AddLayer("a", 3, 3, false);
    ChannelPlane& red = document.Plane(0, Channel::kRed);
    red.pixels = {0,  10, 101,  //
                  20, 31, 200, 50, 60, 255};
    const ChannelPlane& half = document.Level(0, Channel::kRed, 1);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 2);
    // Adding 2 before dividing by 4 rounds to nearest: 63 / 4 gives 15 here, and 604 / 4 gives 151
    // in the next block, whose missing column repeats 101 and 200.
    EXPECT_EQ(half.pixels[0], (0 + 10 + 20 + 31 + 2) / 4);
    EXPECT_EQ(half.pixels[1], (101 + 101 + 200 + 200 + 2) / 4);
    EXPECT_EQ(half.pixels[2], (50 + 60 + 50 + 60 + 2) / 4);
    // The corner block has one real pixel, counted four times, so it keeps its value.
    EXPECT_EQ(half.pixels[3], 255);
    // A plane handed out stays valid while deeper levels are made.
    const uint8_t* first = half.pixels.data();
    document.Level(0, Channel::kRed, 2);
    EXPECT_EQ(document.Level(0, Channel::kRed, 1).pixels.data(), first);
}

TEST(HostDocumentTest, RefillingAPlaneDropsItsReducedLevels) {
    HostDocument document = MakeDocument(2, 2);
    // Reading level 1 first matters: it makes the reduced plane that the refill below has to
    // invalidate.
    EXPECT_EQ(document.Level(0, Channel::kBlue, 1).pixels[0], (0 + 1 + 2 + 3 + 2) / 4);
    document.Plane(0, Channel::kBlue).pixels = {100, 100, 100, 100};
    EXPECT_EQ(document.Level(0, Channel::kBlue, 1).pixels[0], 100);
}

TEST(HostDocumentTest, TransparencyOnlyWhenThePhotoHasIt) {
    HostDocument document = MakeDocument(4, 4, true);
    document.AddLayer("opaque", 4, 4, false);
    EXPECT_TRUE(document.HasTransparency(0));
    EXPECT_EQ(document.Level(0, Channel::kTransparency, 2).width, 1);
    EXPECT_FALSE(document.HasTransparency(1));
    EXPECT_THROW(document.Level(1, Channel::kTransparency, 0), std::out_of_range);
    // Levels count from 0, so LevelCount() itself is the first one out of range.
    EXPECT_THROW(document.Level(0, Channel::kBlue, document.LevelCount()), std::out_of_range);
    EXPECT_THROW(document.AddLayer("empty", 0, 4, false), std::invalid_argument);
}

}  // namespace
}  // namespace vl::host
