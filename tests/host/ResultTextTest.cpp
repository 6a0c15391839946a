// Reading the plug-in's result text back, and refusing malformed lines.
#include <gtest/gtest.h>

#include "app/ResultText.h"

namespace vl::host {
namespace {

// Passes literal text to ParseResultText and checks both outcomes, a record for each line or a
// ResultTextError that says which line was bad.
TEST(ResultText, ReadsEveryLineAsThePlugInWritesIt) {
    // The first line ends in a tab and the second does not, and the numbers are padded with
    // blanks; both forms must parse.
    const std::string text =
        "fName=a.jpg\tfUsed=true\tfCorners=  0.000  0.000 100.500  0.000 100.500 80.250  0.000 80.250\t\n"
        "fName=b c.jpg\tfUsed=false\tfCorners= -1.000 -2.000  3.000  4.000  5.000  6.000  7.000  8.000";
    const auto photos = ParseResultText(text);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0].name, "a.jpg");
    EXPECT_TRUE(photos[0].used);
    EXPECT_DOUBLE_EQ(photos[0].corners[2], 100.5);
    EXPECT_DOUBLE_EQ(photos[0].corners[7], 80.25);
    EXPECT_EQ(photos[1].name, "b c.jpg");
    EXPECT_FALSE(photos[1].used);
    EXPECT_DOUBLE_EQ(photos[1].corners[0], -1.0);
}

TEST(ResultText, RefusesMalformedLinesNamingThem) {
    // Each entry breaks one rule: corners missing, a flag neither true nor false, seven numbers
    // where eight are needed.
    static const char* const kBad[] = {
        "fName=a\tfUsed=true",
        "fName=a\tfUsed=maybe\tfCorners= 1 2 3 4 5 6 7 8",
        "fName=a\tfUsed=true\tfCorners= 1 2 3 4 5 6 7",
    };
    for (const char* line : kBad) {
        try {
            ParseResultText(line);
            ADD_FAILURE() << line;
        } catch (const ResultTextError& error) {
            EXPECT_NE(std::string(error.what()).find("line 1"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace vl::host
