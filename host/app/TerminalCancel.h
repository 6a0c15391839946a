// Cancelling a long step from the terminal the program was started on:
// while a TerminalCancel lives, Ctrl-C asks to stop instead of ending the
// program at once (which would leave a half-written file behind), and so
// does Escape typed on the terminal, read key by key for the time being.
// Keys are read only while the program has the terminal to itself (runs
// in the foreground): a background job that read it or changed its modes
// would be stopped by the terminal.
#pragma once

#include <termios.h>

#include <csignal>

namespace vl::host {

class TerminalCancel {
public:
    TerminalCancel();
    // Gives Ctrl-C and the terminal's modes back as they were.
    ~TerminalCancel();
    TerminalCancel(const TerminalCancel&) = delete;
    TerminalCancel& operator=(const TerminalCancel&) = delete;

    // Whether Escape typed on the terminal is heard (standard input is the
    // terminal and the program runs in its foreground).
    bool HearsEscape() const { return readsKeys_; }
    // Whether Ctrl-C came or Escape was typed since it was made; reads the
    // keys typed since the last call.
    bool Requested();

private:
    bool EscapeTyped() const;

    struct sigaction oldInterrupt_ {};
    bool readsKeys_ = false;
    bool requested_ = false;
    termios oldTerminal_{};
};

}  // namespace vl::host
