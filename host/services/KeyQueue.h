// The keyboard as the plug-in polls it while a long operation runs: which
// keys are down at this moment and the queue of pending key messages. The
// dialog manager's event loop feeds it (through a pump it installs, which
// moves the window system's pending key events in here); the plug-in's
// support routines read it and remove the Escape presses that cancelled an
// operation. One keyboard, one thread: the queue is process-wide.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>

namespace vl::host {

// One key message: a virtual key of the dialog manager (vlDMKey... or a
// character code), pressed or released, with the modifier bits of the time.
struct KeyMessage {
    int32_t key = 0;
    bool down = true;
    int32_t modifiers = 0;
};

class KeyQueue {
public:
    static KeyQueue& Instance();

    // Called before every look at the queue or the key state, so that events
    // still waiting in the window system arrive first. A pump must not look
    // at the queue itself (a call made while pumping does not pump again).
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
    // Called whenever the plug-in looks at the keyboard: a long operation
    // checking for Escape (the unattended driver shows its status text then).
    void SetPollObserver(std::function<void()> observer) { pollObserver_ = std::move(observer); }

    void Push(const KeyMessage& message) { pending_.push_back(message); }
    // The oldest pending message, left in place; none when empty (pumps first).
    std::optional<KeyMessage> Peek();
    // Takes the oldest pending message out; false when there is none. Does
    // not pump: the dialog manager uses it to take back what is left.
    bool PopFront(KeyMessage& message);
    // Drops the oldest pending message; false when there is none.
    bool RemoveFront();
    void Clear() { pending_.clear(); }

    // The asynchronous key state: whether key is held down now (pumps first).
    bool IsKeyDown(int32_t key);
    void SetKeyDown(int32_t key, bool down);

private:
    void Pump();

    std::deque<KeyMessage> pending_;
    std::set<int32_t> keysDown_;
    std::function<void()> pump_;
    std::function<void()> pollObserver_;
    bool pumping_ = false;
};

}  // namespace vl::host
