/*
 * Answers the plug-in's keyboard checks from a message queue and a set of held keys. Peek and
 * IsKeyDown pump first to bring in waiting events; PopFront and RemoveFront work on what is
 * already queued.
 */
#include "KeyQueue.h"

#include "services/Watchdog.h"

namespace vl::host {

KeyQueue& KeyQueue::Instance() {
    static KeyQueue queue;
    return queue;
}

void KeyQueue::Pump() {
    // The plug-in looks at the keyboard all through its long operations.
    Watchdog::Beat();
    if (pollObserver_ && !pumping_) pollObserver_();
    if (!pump_ || pumping_) return;
    // A pump that reaches Peek or IsKeyDown comes back into Pump; the flag makes that inner call
    // return without pumping.
    pumping_ = true;
    pump_();
    pumping_ = false;
}

std::optional<KeyMessage> KeyQueue::Peek() {
    Pump();
    if (pending_.empty()) return std::nullopt;
    return pending_.front();
}

bool KeyQueue::PopFront(KeyMessage& message) {
    if (pending_.empty()) return false;
    message = pending_.front();
    pending_.pop_front();
    return true;
}

bool KeyQueue::RemoveFront() {
    if (pending_.empty()) return false;
    pending_.pop_front();
    return true;
}

bool KeyQueue::IsKeyDown(int32_t key) {
    Pump();
    return keysDown_.count(key) != 0;
}

void KeyQueue::SetKeyDown(int32_t key, bool down) {
    if (down)
        keysDown_.insert(key);
    else
        keysDown_.erase(key);
}

}  // namespace vl::host
