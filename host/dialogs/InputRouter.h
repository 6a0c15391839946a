// Pointer and keyboard input of the dialog windows, turned into trackers.
// Installed on the application, it takes every input event addressed to the
// window of the current dialog: the window's own widgets handle a pointer
// event first (buttons click, sliders move), then the event goes to the
// track callback of the item it belongs to; key events go to the dialog
// alone. While a callback of the plug-in runs, key events go into the key
// queue that the plug-in polls (and are replayed afterwards unless it took
// them), and pointer events are dropped: a press made while the program is
// busy would land on a layout that has changed meanwhile.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <cstdint>

#include "VLDialogSuites.h"

class QKeyEvent;
class QMouseEvent;

namespace vl::host {

class Dialog;
class DialogItem;
struct KeyMessage;

class InputRouter : public QObject {
public:
    InputRouter();
    ~InputRouter() override;

    // The key queue's pump: moves pending window-system events in.
    void Pump();
    // Replays the key messages the plug-in left in the queue.
    void ReplayPendingKeys();
    // Whether keys went into the queue during a callback since the last replay.
    bool HasCapturedKeys() const { return capturedKeys_; }

    // Script input: the next press counts as a double click (true) or not.
    void ForceNextDoubleClick(bool doubleClick) { forcedDouble_ = doubleClick ? 1 : 0; }
    // Scripts decide double clicks themselves; timing never makes one.
    void SetSynthetic(bool synthetic) { synthetic_ = synthetic; }

    // Where the pointer last was, in the current dialog's client coordinates.
    QPoint LastPoint() const { return lastPoint_; }

    // Forgets the press, grab and space-bar target of a dialog that ends.
    void Forget(Dialog& dialog);
    void ItemDestroyed(DialogItem* item);

    // The virtual key of a Qt key event (0 for a bare modifier key).
    static int32_t VirtualKey(const QKeyEvent& event);
    static int32_t ModifierBits(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleMouse(Dialog& dialog, QObject* window, QMouseEvent& event);
    bool HandleKey(Dialog& dialog, QKeyEvent& event);
    void DeliverKey(Dialog& dialog, const KeyMessage& message, bool autoRepeat);
    void DeliverToDialog(Dialog& dialog, int32_t action, int32_t key, const QPoint& point);
    bool IsDoubleClick(DialogItem* item, const QPoint& point, uint64_t timestamp);
    Dialog* DialogOfWindow(QObject* watched) const;

    DialogItem* grab_ = nullptr;   // item that got the press, while a button is held
    bool grabbingDialog_ = false;  // the press was on no item
    DialogItem* spaceTarget_ = nullptr;
    DialogItem* lastPressItem_ = nullptr;
    QPoint lastPressPoint_;
    uint64_t lastPressTime_ = 0;
    bool lastPressWasDouble_ = false;
    int forcedDouble_ = -1;
    bool synthetic_ = false;
    bool spaceHeld_ = false;
    bool capturedKeys_ = false;
    QPoint lastPoint_;
};

}  // namespace vl::host
