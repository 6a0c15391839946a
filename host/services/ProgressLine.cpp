#include "ProgressLine.h"

#include <unistd.h>

namespace vl::host {

namespace {

// A progress line is rewritten from its start and erased to its end.
constexpr const char* kRewriteLine = "\r";
constexpr const char* kEraseToEnd = "\x1b[K";

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream) : stream_(stream), enabled_(isatty(fileno(stream)) != 0) {}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) return;
    std::string line = text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    std::fprintf(stream_, "%s%s%s", kRewriteLine, line.c_str(), kEraseToEnd);
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::Done() {
    if (!enabled_ || !shown_) return;
    std::fprintf(stream_, "%s%s", kRewriteLine, kEraseToEnd);
    std::fflush(stream_);
    shown_ = false;
}

}  // namespace vl::host
