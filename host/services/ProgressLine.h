// Status texts of long operations run without the dialog: one progress line
// on standard error, rewritten in place, when standard error is a terminal;
// nothing at all otherwise (so logs and pipes stay clean).
#pragma once

#include <cstdio>
#include <string>

namespace vl::host {

class ProgressLine {
public:
    // Writes to stream; shows anything only when it is a terminal.
    explicit ProgressLine(std::FILE* stream = stderr);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Replaces the line's text (line feeds and other control characters are
    // shown as spaces so the line stays one line).
    void Show(const std::string& text);
    // Ends the operation: clears the line.
    void Done();

    bool Enabled() const { return enabled_; }

private:
    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
};

}  // namespace vl::host
