/*
 * Filters the application's events and turns pointer and key input for the current dialog's window
 * into Trackers for an item or for the dialog. A press chooses the receiver, and grab_ or
 * grabbingDialog_ keeps it for the moves and the release that follow. While a plug-in callback
 * runs, pointer events are dropped and keys go into the KeyQueue, from which ReplayPendingKeys
 * delivers what is left. A Track call can close the dialog or destroy items, so the manager's Live
 * is asked before they are used again.
 */
#include "dialogs/InputRouter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "services/KeyQueue.h"

namespace vl::host {

// Both space actions share one mask bit, and so do pointer enter and leave, so a plug-in cannot
// ask for one of a pair alone. An unknown action gives 0, which matches no mask.
int32_t MaskBitOfAction(int32_t action) {
    switch (action) {
        case vlDMActionButtonDown:
            return vlDMMaskButtonDown;
        case vlDMActionButtonUp:
            return vlDMMaskButtonUp;
        case vlDMActionMoveButtonDown:
            return vlDMMaskMoveButtonDown;
        case vlDMActionMoveButtonUp:
            return vlDMMaskMoveButtonUp;
        case vlDMActionSpaceDown:
        case vlDMActionSpaceUp:
            return vlDMMaskSpaceKey;
        case vlDMActionKeyStroke:
            return vlDMMaskKeyStroke;
        case vlDMActionPointerEnter:
        case vlDMActionPointerLeave:
            return vlDMMaskPointerEnterLeave;
        case vlDMActionModifiersChanged:
            return vlDMMaskModifiersChanged;
        default:
            return 0;
    }
}

InputRouter::InputRouter() {
    // A filter on the application object sees an event before its receiver does, which lets the
    // router hold back input from the widgets.
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
    KeyQueue::Instance().SetPump([this] { Pump(); });
}

InputRouter::~InputRouter() {
    // The pump captures this router, so it must be taken out before the router is gone.
    KeyQueue::Instance().SetPump(nullptr);
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

// Events processed here come back through eventFilter. As a callback is running, HandleKey then
// puts the keys into the queue, where the polling callback finds them.
void InputRouter::Pump() {
    // Only a callback polls; outside one the event loop delivers keys itself.
    if (DialogManager::Instance().InCallback()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void InputRouter::ReplayPendingKeys() {
    capturedKeys_ = false;
    DialogManager& manager = DialogManager::Instance();
    KeyMessage message;
    // Both conditions are looked at afresh for each key, because a delivered key may close the
    // dialog or open another. Keys left over when no dialog is current are taken out and dropped.
    while (!manager.InCallback() && KeyQueue::Instance().PopFront(message)) {
        if (Dialog* dialog = manager.CurrentDialog()) DeliverKey(*dialog, message, false);
    }
}

// The stored items are followed to their owner, so this must run while the dialog's items still
// exist. The dialog grab and the space state are reset whichever dialog is given.
void InputRouter::Forget(Dialog& dialog) {
    if (grab_ && &grab_->Owner() == &dialog) grab_ = nullptr;
    if (spaceTarget_ && &spaceTarget_->Owner() == &dialog) spaceTarget_ = nullptr;
    if (lastPressItem_ && &lastPressItem_->Owner() == &dialog) lastPressItem_ = nullptr;
    grabbingDialog_ = false;
    spaceHeld_ = false;
}

// Compares addresses only, so it does not look into the item being destroyed. If that item held
// the grab, the rest of the drag reaches nobody, as grabbingDialog_ is false then.
void InputRouter::ItemDestroyed(DialogItem* item) {
    if (grab_ == item) grab_ = nullptr;
    if (spaceTarget_ == item) spaceTarget_ = nullptr;
    if (lastPressItem_ == item) lastPressItem_ = nullptr;
}

// Qt has no modifier for the space bar, so callers add vlDMModSpace from spaceHeld_ themselves.
int32_t InputRouter::ModifierBits(Qt::KeyboardModifiers modifiers) {
    int32_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= vlDMModShift;
    if (modifiers & Qt::ControlModifier) bits |= vlDMModCtrl;
    if (modifiers & Qt::AltModifier) bits |= vlDMModAlt;
    return bits;
}

int32_t InputRouter::VirtualKey(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape:
            return vlDMKeyEscape;
        case Qt::Key_Return:
            return vlDMKeyReturn;
        case Qt::Key_Enter:
            return vlDMKeyEnter;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return vlDMKeyTab;
        case Qt::Key_Left:
            return vlDMKeyLeft;
        case Qt::Key_Right:
            return vlDMKeyRight;
        case Qt::Key_Up:
            return vlDMKeyUp;
        case Qt::Key_Down:
            return vlDMKeyDown;
        case Qt::Key_Space:
            return vlDMKeySpace;
        case Qt::Key_Cancel:
            return vlDMKeyCancel;
        case Qt::Key_Pause:
            return event.modifiers() & Qt::ControlModifier ? vlDMKeyCancel : 0;
        default:
            break;
    }
    // The text comes first because it reflects Shift and the keyboard layout: the A key gives 'a'
    // (0x61), or 'A' (0x41) with Shift. With Ctrl its text is 0x01, which fails the test, and the
    // key code 0x41 is returned below. A result of 0 means the key is not reported.
    const QString text = event.text();
    if (!text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7f) return text[0].unicode();
    // With Ctrl held the text is a control character: report the key itself
    // (upper-case letters, '-', '=').
    if (event.key() >= 0x20 && event.key() < 0x7f) return event.key();
    return 0;
}

Dialog* InputRouter::DialogOfWindow(QObject* watched) const {
    Dialog* dialog = DialogManager::Instance().CurrentDialog();
    // Windows other than the current dialog's give null here, and their input passes through the
    // filter untouched.
    return dialog && dialog->Window()->windowHandle() == watched ? dialog : nullptr;
}

bool InputRouter::eventFilter(QObject* watched, QEvent* event) {
    // Qt hands input to the native window first and to the widgets inside it afterwards. Looking
    // at window objects only keeps one event from being handled twice.
    if (!watched->isWindowType()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (Dialog* dialog = DialogOfWindow(watched))
                return HandleMouse(*dialog, watched, *static_cast<QMouseEvent*>(event));
            break;
        case QEvent::Wheel:
            // The wheel goes to the widgets as usual, but is swallowed during a callback so that
            // no control changes under the running plug-in.
            return DialogOfWindow(watched) && DialogManager::Instance().InCallback();
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (Dialog* dialog = DialogOfWindow(watched))
                return HandleKey(*dialog, *static_cast<QKeyEvent*>(event));
            break;
        case QEvent::Enter:
        case QEvent::Leave:
            if (Dialog* dialog = DialogOfWindow(watched); dialog && !DialogManager::Instance().InCallback())
                DeliverToDialog(
                    *dialog, event->type() == QEvent::Enter ? vlDMActionPointerEnter : vlDMActionPointerLeave,
                    0, lastPoint_);
            // Enter and leave are only watched; the widgets still receive them.
            break;
        default:
            break;
    }
    return false;
}

bool InputRouter::IsDoubleClick(DialogItem* item, const QPoint& point, uint64_t timestamp) {
    bool isDouble = false;
    // A forced answer serves one press and is then reset to -1, meaning none. Without one,
    // synthetic input never makes a double click.
    if (forcedDouble_ >= 0) {
        isDouble = forcedDouble_ == 1;
        forcedDouble_ = -1;
    } else if (!synthetic_) {
        const QStyleHints* hints = QGuiApplication::styleHints();
        // A press right after a double click starts over, so four quick presses on one spot count
        // as single, double, single, double. The times are unsigned: one earlier than the last
        // press wraps to a huge difference and fails the test.
        isDouble = !lastPressWasDouble_ && item == lastPressItem_ &&
                   timestamp - lastPressTime_ <= uint64_t(hints->mouseDoubleClickInterval()) &&
                   (point - lastPressPoint_).manhattanLength() <= hints->mouseDoubleClickDistance();
    }
    lastPressItem_ = item;
    lastPressPoint_ = point;
    lastPressTime_ = timestamp;
    // Kept beyond the press, as the moves and the release that follow read it to carry
    // vlDMModDoubleClick too.
    lastPressWasDouble_ = isDouble;
    return isDouble;
}

// Passes the event straight to the window's own event(), because sendEvent would bring it back
// into this filter. Returning true then keeps Qt from delivering it a second time. The early
// returns leave the widgets without the event altogether.
bool InputRouter::HandleMouse(Dialog& dialog, QObject* window, QMouseEvent& event) {
    DialogManager& manager = DialogManager::Instance();
    if (manager.InCallback()) return true;
    const QPoint point = event.position().toPoint();
    const int32_t modifiers = ModifierBits(event.modifiers()) | (spaceHeld_ ? vlDMModSpace : 0);
    const bool modifiersChanged = modifiers != manager.Modifiers();
    manager.SetModifiers(modifiers);
    lastPoint_ = point;
    // A modifier that went up or down without a key event of its own (the key
    // was let go outside the window, or a script's pointer event says so) is
    // reported before the pointer event, as its key event would have been.
    if (modifiersChanged) {
        DeliverToDialog(dialog, vlDMActionModifiersChanged, 0, point);
        if (!manager.Live(dialog.Ref())) return true;
    }

    const auto enabledItemAt = [&dialog](const QPoint& at, bool* blocked) -> DialogItem* {
        // An item that is disabled yields null but sets blocked, which tells it apart from empty
        // space: a press there goes neither to the item nor to the dialog behind it.
        DialogItem* item = dialog.ItemAt(at);
        *blocked = item && !item->IsEnabled();
        return *blocked ? nullptr : item;
    };
    DialogItem* target = nullptr;
    bool toDialog = false;
    int32_t action = 0;
    int32_t extraModifiers = 0;
    bool blocked = false;
    switch (event.type()) {
        case QEvent::MouseButtonPress:
            if (event.button() != Qt::LeftButton) break;
            target = enabledItemAt(point, &blocked);
            // A press on the OK item is not counted as a user action. Any other left press is,
            // even on empty space or a disabled item, where target is null.
            if (!target || target->Id() != vlDMOKItem) manager.CountUserAction();
            if (IsDoubleClick(target, point, event.timestamp())) extraModifiers = vlDMModDoubleClick;
            // After a blocked press both grabs are off, so the drag and the release that follow
            // are delivered to nobody either.
            grab_ = target;
            grabbingDialog_ = toDialog = !target && !blocked;
            action = vlDMActionButtonDown;
            break;
        case QEvent::MouseMove:
            if (event.buttons() & Qt::LeftButton) {
                // A drag stays with the receiver of the press, even when the pointer has left its
                // bounds; local coordinates may then be negative or exceed the item's size.
                target = grab_;
                toDialog = grabbingDialog_;
                action = vlDMActionMoveButtonDown;
                if (lastPressWasDouble_) extraModifiers = vlDMModDoubleClick;
            } else {
                target = enabledItemAt(point, &blocked);
                toDialog = !target && !blocked;
                action = vlDMActionMoveButtonUp;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (event.button() != Qt::LeftButton) break;
            target = grab_;
            toDialog = grabbingDialog_;
            // The release ends the double click: the plug-in acts on it there.
            if (lastPressWasDouble_) extraModifiers = vlDMModDoubleClick;
            grab_ = nullptr;
            grabbingDialog_ = false;
            action = vlDMActionButtonUp;
            break;
        default:
            break;  // double clicks are told by the press before them
    }
    // The window's widgets see the event first, so that a control's value
    // already follows the pointer when its track callback looks at it.
    static_cast<QObject*>(window)->event(&event);
    if (action == 0) return true;  // other buttons than the left one

    Tracker tracker;
    tracker.action = action;
    tracker.modifiers = modifiers | extraModifiers;
    // The widgets have just handled the event, and their signals may have destroyed the item or
    // closed the dialog.
    if (target && manager.Live(target->Ref())) {
        // Items get local coordinates: window point (120, 45) on an item at (100, 40) becomes (20,
        // 5). The dialog gets the window point unchanged.
        const QPoint local = point - target->Bounds().topLeft();
        tracker.point = VLHostPoint{local.x(), local.y()};
        target->Track(tracker);
    } else if (toDialog && manager.Live(dialog.Ref())) {
        tracker.point = VLHostPoint{point.x(), point.y()};
        dialog.Track(tracker);
    }
    return true;
}

bool InputRouter::HandleKey(Dialog& dialog, QKeyEvent& event) {
    DialogManager& manager = DialogManager::Instance();
    const bool down = event.type() == QEvent::KeyPress;
    int32_t modifierKey = 0;
    switch (event.key()) {
        case Qt::Key_Shift:
            modifierKey = vlDMModShift;
            break;
        case Qt::Key_Control:
            modifierKey = vlDMModCtrl;
            break;
        case Qt::Key_Alt:
            modifierKey = vlDMModAlt;
            break;
        default:
            break;
    }
    int32_t modifiers = ModifierBits(event.modifiers()) | (spaceHeld_ ? vlDMModSpace : 0);
    // For a modifier key the press or release itself decides its bit, whatever the event's flags
    // say: letting go of Shift clears vlDMModShift even if the flags still contain it.
    if (modifierKey) modifiers = down ? modifiers | modifierKey : modifiers & ~modifierKey;
    const int32_t key = VirtualKey(event);
    // Done before the callback test, so that a plug-in polling from a callback sees the key's
    // present state.
    if (key && !event.isAutoRepeat()) KeyQueue::Instance().SetKeyDown(key, down);

    if (manager.InCallback()) {
        // The plug-in may be polling for Escape: queue it, and replay the rest later.
        if (key && (down || !event.isAutoRepeat())) {
            KeyQueue::Instance().Push(KeyMessage{key, down, modifiers});
            capturedKeys_ = true;
        }
        return true;
    }
    if (modifierKey) {
        // Auto-repeat of a held modifier leaves the bits as they are and so causes no further
        // notification.
        const bool changed = modifiers != manager.Modifiers();
        manager.SetModifiers(modifiers);
        if (changed) DeliverToDialog(dialog, vlDMActionModifiersChanged, 0, lastPoint_);
        return true;
    }
    if (key) DeliverKey(dialog, KeyMessage{key, down, modifiers}, event.isAutoRepeat());
    return true;
}

void InputRouter::DeliverKey(Dialog& dialog, const KeyMessage& message, bool autoRepeat) {
    DialogManager& manager = DialogManager::Instance();
    // The space bit comes from the router's own state and not from the message, since a replayed
    // key carries the modifiers of the moment it was queued.
    manager.SetModifiers((message.modifiers & ~vlDMModSpace) | (spaceHeld_ ? vlDMModSpace : 0));
    if (message.key == vlDMKeySpace && !autoRepeat) {
        // Only a change of state counts: a second press without a release, or a release without a
        // press, sends no space action.
        if (message.down && !spaceHeld_) {
            spaceHeld_ = true;
            manager.SetModifiers(manager.Modifiers() | vlDMModSpace);
            DialogItem* under = dialog.ItemAt(lastPoint_);
            DialogItem* focus = dialog.FocusItem();
            // The item under the pointer goes first if it is enabled and takes the space action,
            // then the item with the focus; otherwise no item is told.
            spaceTarget_ = under && under->IsEnabled() && under->TakesAction(vlDMActionSpaceDown) ? under
                           : focus && focus->TakesAction(vlDMActionSpaceDown)                     ? focus
                                                                                                  : nullptr;
            if (spaceTarget_) {
                Tracker tracker{VLHostPoint{}, vlDMActionSpaceDown, manager.Modifiers(), vlDMKeySpace};
                const QPoint local = lastPoint_ - spaceTarget_->Bounds().topLeft();
                tracker.point = VLHostPoint{local.x(), local.y()};
                spaceTarget_->Track(tracker);
            }
        } else if (!message.down && spaceHeld_) {
            spaceHeld_ = false;
            manager.SetModifiers(manager.Modifiers() & ~vlDMModSpace);
            // The release goes to the item that got the press, wherever the pointer is now. The
            // member is cleared before the callback runs, so nothing the callback sets off finds a
            // stale target.
            DialogItem* target = spaceTarget_;
            spaceTarget_ = nullptr;
            if (target) {
                Tracker tracker{VLHostPoint{}, vlDMActionSpaceUp, manager.Modifiers(), vlDMKeySpace};
                const QPoint local = lastPoint_ - target->Bounds().topLeft();
                tracker.point = VLHostPoint{local.x(), local.y()};
                target->Track(tracker);
            }
        }
    }
    if (!message.down || !manager.Live(dialog.Ref())) return;  // key strokes are presses
    // Return and Enter are not counted as user actions, like a press on the OK item.
    const bool pressesDefault = message.key == vlDMKeyReturn || message.key == vlDMKeyEnter;
    if (!pressesDefault) manager.CountUserAction();
    Tracker stroke{VLHostPoint{lastPoint_.x(), lastPoint_.y()}, vlDMActionKeyStroke, manager.Modifiers(),
                   message.key};
    // A true result means the stroke was used up, so Escape does not close the dialog and Return
    // does not press the default button. A space press arrives here too, after its space action.
    if (dialog.Track(stroke) || !manager.Live(dialog.Ref())) return;
    if (message.key == vlDMKeyEscape || message.key == vlDMKeyCancel)
        dialog.RequestClose();
    else if (pressesDefault)
        dialog.PressDefaultButton();
}

// The point is in window coordinates and is passed on as it is; the modifiers are the manager's
// current ones, so callers set them first.
void InputRouter::DeliverToDialog(Dialog& dialog, int32_t action, int32_t key, const QPoint& point) {
    Tracker tracker{VLHostPoint{point.x(), point.y()}, action, DialogManager::Instance().Modifiers(), key};
    dialog.Track(tracker);
}

}  // namespace vl::host
