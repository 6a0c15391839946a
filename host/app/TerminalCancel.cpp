#include "app/TerminalCancel.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

namespace vl::host {

namespace {

constexpr char kEscape = '\x1b';
// The second byte of the sequences arrow and function keys send after Escape.
constexpr char kControlSequence = '[';
constexpr char kFunctionKey = 'O';

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted = true;
}

bool InForeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Sets the terminal's modes even when the program was moved to the
// background meanwhile, where the terminal would stop it for trying.
void SetModes(const termios& modes) {
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &stop, &old);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

TerminalCancel::TerminalCancel() {
    interrupted = false;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInterrupt_);
    if (isatty(STDIN_FILENO) && InForeground() && tcgetattr(STDIN_FILENO, &oldTerminal_) == 0) {
        termios keys = oldTerminal_;
        keys.c_lflag &= tcflag_t(~(ICANON | ECHO));
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        readsKeys_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    }
}

TerminalCancel::~TerminalCancel() {
    if (readsKeys_) SetModes(oldTerminal_);
    sigaction(SIGINT, &oldInterrupt_, nullptr);
}

bool TerminalCancel::Requested() {
    requested_ = requested_ || interrupted || EscapeTyped();
    return requested_;
}

// Whether the keys typed since the last look hold an Escape of its own (not
// the start of an arrow key's sequence).
bool TerminalCancel::EscapeTyped() const {
    if (!readsKeys_ || !InForeground()) return false;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    char keys[64];
    const ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
    for (ssize_t i = 0; i < count; ++i)
        if (keys[i] == kEscape &&
            (i + 1 == count || (keys[i + 1] != kControlSequence && keys[i + 1] != kFunctionKey)))
            return true;
    return false;
}

}  // namespace vl::host
