#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vl::host {

namespace {

// A progress line is rewritten from its start and erased to its end.
constexpr const char* kRewriteLine = "\r";
constexpr const char* kEraseToEnd = "\x1b[K";

// The text as one line that fits the terminal: a line that wrapped could
// not be rewritten from its start, and each rewrite would leave a copy.
std::string OneLine(std::string text, std::FILE* stream) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return text;
    // Columns are counted as characters: UTF-8 continuation bytes take none.
    const std::size_t columns = size.ws_col - 1;  // the cursor keeps the last one free
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (used++ == columns) return text.substr(0, at);
    }
    return text;
}

}  // namespace

ProgressLine& ProgressLine::StandardError() {
    static ProgressLine line(stderr, "vistaloom: ");
    return line;
}

ProgressLine::ProgressLine(std::FILE* stream, std::string prefix)
    : stream_(stream), prefix_(std::move(prefix)), terminal_(isatty(fileno(stream)) != 0) {}

void ProgressLine::Show(const std::string& text) {
    if (!terminal_) return;
    shownFinished_ = false;
    Draw(OneLine(text, stream_));
}

void ProgressLine::Finished(const std::string& text) {
    if (!terminal_) {
        std::fprintf(stream_, "%s%s\n", prefix_.c_str(), text.c_str());
        std::fflush(stream_);
        return;
    }
    Draw(OneLine(text, stream_));
    shownFinished_ = true;
}

void ProgressLine::Print(const std::string& message) {
    const std::string shown = shown_;
    Erase();
    std::fprintf(stream_, "%s\n", message.c_str());
    Draw(shown);
}

void ProgressLine::End() {
    if (shownFinished_ && !shown_.empty()) {
        std::fputs("\n", stream_);
        shown_.clear();
    }
    Erase();
    shownFinished_ = false;
}

void ProgressLine::Draw(const std::string& text) {
    if (text == shown_) return;
    if (text.empty()) {
        Erase();
        return;
    }
    std::fprintf(stream_, "%s%s%s", kRewriteLine, text.c_str(), kEraseToEnd);
    std::fflush(stream_);
    shown_ = text;
}

void ProgressLine::Erase() {
    if (shown_.empty()) return;
    std::fprintf(stream_, "%s%s", kRewriteLine, kEraseToEnd);
    std::fflush(stream_);
    shown_.clear();
}

}  // namespace vl::host
