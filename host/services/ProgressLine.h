// The program's report of its long steps on standard error (photos loaded,
// placed, the panorama written, the plug-in's long operations). On a
// terminal it is one line rewritten in place; on anything else (a log, a
// pipe) only finished steps are written, one plain line each, so that logs
// stay short. Messages written while the line shows go through Print, so
// they never run into it.
#pragma once

#include <cstdio>
#include <string>

namespace vl::host {

class ProgressLine {
public:
    // The line on the program's standard error, shared by every part of the
    // program that reports there; plain lines begin with "vistaloom: ".
    static ProgressLine& StandardError();

    // Writes to stream; rewrites in place when it is a terminal. Plain lines
    // begin with prefix.
    ProgressLine(std::FILE* stream, std::string prefix);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Work under way: the text the line shows on a terminal (control
    // characters shown as spaces, so the line stays one line); an empty text
    // clears it. Nothing is written elsewhere.
    void Show(const std::string& text);
    // A finished step: the line shows it on a terminal until the next text;
    // elsewhere it is written as a plain line.
    void Finished(const std::string& text);
    // A message line of its own (an error, an alert): a terminal's progress
    // text is cleared first and shown again after it.
    void Print(const std::string& message);
    // The run is over: a terminal keeps a finished step's text as its last
    // line and clears work that was under way.
    void End();

    bool OnTerminal() const { return terminal_; }

private:
    void Draw(const std::string& text);
    void Erase();

    std::FILE* stream_;
    std::string prefix_;
    bool terminal_;
    std::string shown_;  // on the terminal now
    bool shownFinished_ = false;
};

}  // namespace vl::host
