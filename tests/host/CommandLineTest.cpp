/*
 * Feeds argument lists without the program name to ParseCommandLine and checks the fields of the
 * result or the exact text of the UsageError. Parsing covers more than spelling: some options
 * depend on each other, and photos are required except in the runs shown below. The error texts
 * are compared in full, so rewording a message means changing its row in the table.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace vl::host {
namespace {

// Values are given both as a separate argument and after an equals sign. The lone -- ends the
// options, so -2.jpg counts as a photo although it starts with a dash.
TEST(CommandLineTest, ReadsEveryOptionInBothForms) {
    const CommandLine line = ParseCommandLine(
        {"--composition", "a.vlm", "--recent=r.vlm", "--auto", "--perspective", "-o", "out.png",
         "--save-composition=s.vlm", "--screenshot", "w.png", "--result", "res.txt", "--piece-list",
         "list.txt", "--blend=feather", "--no-exposure", "1.jpg", "--", "-2.jpg"});
    EXPECT_EQ(line.composition, "a.vlm");
    EXPECT_EQ(line.recent, "r.vlm");
    EXPECT_TRUE(line.autoPlace);
    EXPECT_TRUE(line.perspective);
    EXPECT_EQ(line.output, "out.png");
    EXPECT_EQ(line.saveComposition, "s.vlm");
    EXPECT_EQ(line.screenshot, "w.png");
    EXPECT_EQ(line.result, "res.txt");
    EXPECT_EQ(line.pieceList, "list.txt");
    EXPECT_EQ(line.blend, "feather");
    EXPECT_TRUE(line.noExposure);
    // This follows from --auto; no option of its own sets it.
    EXPECT_TRUE(line.Unattended());
    EXPECT_EQ(line.photos, (std::vector<std::string>{"1.jpg", "-2.jpg"}));
}

TEST(CommandLineTest, TheOutputIsBalancedAndBlendedBandByBandByDefault) {
    const CommandLine line = ParseCommandLine({"-o", "out.png", "1.jpg"});
    EXPECT_EQ(line.blend, "multiband");
    EXPECT_FALSE(line.noExposure);
}

// These lists hold no photo and must still be accepted, unlike --auto alone, which is refused in
// the table below.
TEST(CommandLineTest, HelpVersionAndRunsThatAskForPhotosNeedNone) {
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    // The Open dialog asks in a window run, the script's open lines in a script run.
    EXPECT_TRUE(ParseCommandLine({}).photos.empty());
    EXPECT_TRUE(ParseCommandLine({"--script", "s.txt"}).photos.empty());
}

// An empty value, as in --output=, counts as missing, and a switch refuses any value, even a
// plausible one such as yes. The message quotes the option as it was typed, -o or --output.
TEST(CommandLineTest, BadUsageIsRefused) {
    static const struct {
        std::vector<std::string> arguments;
        const char* message;
    } kCases[] = {
        {{"--auto"}, "no photos given"},
        {{"--frobnicate", "1.jpg"}, "unknown option '--frobnicate'"},
        {{"-x", "1.jpg"}, "unknown option '-x'"},
        {{"1.jpg", "-o"}, "-o needs a value"},
        {{"--output=", "1.jpg"}, "--output needs a value"},
        {{"--auto=yes", "1.jpg"}, "--auto takes no value"},
        {{"--blend", "soft", "1.jpg"}, "unknown blend 'soft' (use multiband or feather)"},
        {{"--no-exposure=1", "1.jpg"}, "--no-exposure takes no value"},
        {{"--perspective", "1.jpg"}, "--perspective needs --auto"},
        {{"--screenshot", "w.png", "1.jpg"}, "--screenshot needs --auto or --script"},
        {{"--save-composition", "s.vlm", "1.jpg"}, "--save-composition needs --auto or --script"},
        {{"--auto", "--script", "s.txt", "1.jpg"}, "--auto and --script cannot be used together"},
    };
    for (const auto& c : kCases) {
        std::string joined;
        for (const auto& argument : c.arguments) joined += argument + " ";
        try {
            // If the call returns, the next line records a failure and the loop goes on, so one
            // bad row does not hide the others. An exception of another type leaves the loop and
            // fails the test.
            ParseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), c.message) << joined;
        }
    }
}

}  // namespace
}  // namespace vl::host
