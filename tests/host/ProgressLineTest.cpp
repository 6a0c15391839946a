// The progress line as a log and as a terminal see it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "services/ProgressLine.h"

namespace vl::host {
namespace {

constexpr char kPrefix[] = "vistaloom: ";

// The same steps as every run reports them: work under way, a finished
// step, a message in between, the end.
void Report(ProgressLine& line) {
    line.Show("Loading photos: 1 of 3 (left.jpg)");
    line.Show("Loading photos: 1 of 3 (left.jpg)");
    line.Finished("loaded 3 photos");
    line.Show("Placing photos: 1 placed - Matching to other pieces...");
    line.Print("alert: Unable to place the image.");
    line.Finished("placed 3 of 3 photos");
    line.End();
}

TEST(ProgressLineTest, LogGetsFinishedStepsAndMessagesOnly) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    ProgressLine line(log, kPrefix);
    EXPECT_FALSE(line.OnTerminal());
    Report(line);
    std::rewind(log);
    char text[512] = {};
    text[std::fread(text, 1, sizeof text - 1, log)] = '\0';
    std::fclose(log);
    EXPECT_STREQ(text,
                 "vistaloom: loaded 3 photos\n"
                 "alert: Unable to place the image.\n"
                 "vistaloom: placed 3 of 3 photos\n");
}

// What the terminal received so far.
std::string Received(int terminal) {
    std::string bytes;
    char buffer[256];
    pollfd ready{terminal, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes.append(buffer, std::size_t(count));
    }
    return bytes;
}

TEST(ProgressLineTest, TerminalLineIsRewrittenInPlaceAndFitsTheWidth) {
    constexpr unsigned short kColumns = 30;
    int terminal = -1, program = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    ASSERT_EQ(openpty(&terminal, &program, nullptr, nullptr, &size), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(program, &raw), 0);
    cfmakeraw(&raw);  // line feeds as written
    ASSERT_EQ(tcsetattr(program, TCSANOW, &raw), 0);
    std::FILE* stream = fdopen(program, "w");
    ASSERT_NE(stream, nullptr);
    {
        ProgressLine line(stream, kPrefix);
        EXPECT_TRUE(line.OnTerminal());
        Report(line);
    }
    std::fclose(stream);
    // Each text is cut to one column less than the terminal's width (a line
    // that wrapped could not be rewritten), written once, and erased before
    // a message; the last finished step stays as a line.
    EXPECT_EQ(Received(terminal),
              "\rLoading photos: 1 of 3 (left.\x1b[K"
              "\rloaded 3 photos\x1b[K"
              "\rPlacing photos: 1 placed - Ma\x1b[K"
              "\r\x1b[Kalert: Unable to place the image.\n"
              "\rPlacing photos: 1 placed - Ma\x1b[K"
              "\rplaced 3 of 3 photos\x1b[K"
              "\n");
    close(terminal);
}

}  // namespace
}  // namespace vl::host
