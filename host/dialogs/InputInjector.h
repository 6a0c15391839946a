// Synthetic user input for a dialog: pointer and key events made as the
// window system makes them and sent to the dialog's window, so that they take
// the path of real input (the window's widgets first, then the input router
// and the plug-in's track and notification callbacks). Used by the
// unattended driver and by tests.
#pragma once

#include <QPoint>
#include <cstdint>

#include "VLDialogSuites.h"

namespace vl::host {

class Dialog;
class DialogItem;

class InputInjector {
public:
    // Takes over double-click detection: only presses given kDoubleClick are
    // double clicks, whatever their timing.
    explicit InputInjector(Dialog& dialog);
    ~InputInjector();
    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    // Modifier bits of the events below: vlDMModShift, vlDMModCtrl,
    // vlDMModAlt and vlDMModDoubleClick (presses only).
    // Pointer events at a point of the window given in the item's local
    // coordinates. Press and Release use the left button; Move keeps it held;
    // Hover moves with no button held.
    void Press(const DialogItem& item, QPoint local, int32_t modifiers = 0);
    void Release(const DialogItem& item, QPoint local, int32_t modifiers = 0);
    void Move(const DialogItem& item, QPoint local, int32_t modifiers = 0);
    void Hover(const DialogItem& item, QPoint local, int32_t modifiers = 0);
    // Press and release at the item's centre.
    void Click(const DialogItem& item);
    // A user's drag of a slider or scroll bar to value: the press on the
    // thumb, the thumb moved (the value follows), the release (which
    // notifies the item).
    void DragSliderTo(DialogItem& item, int32_t value);

    // A key stroke (press and release) of a virtual key or character code.
    void Key(int32_t key, int32_t modifiers = 0);
    // Space bar held down or let go.
    void SpaceDown();
    void SpaceUp();

private:
    void SendMouse(int type, QPoint windowPoint, int button, bool held, int32_t modifiers);
    void SendKey(bool down, int32_t key, int32_t modifiers);

    Dialog& dialog_;
    bool buttonHeld_ = false;
};

}  // namespace vl::host
