// One modal run of a dialog template: its window, its items, the plug-in's
// dialog callbacks, timers, and how the run ends.
#pragma once

#include <QCursor>
#include <QEventLoop>
#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "VLDialogSuites.h"
#include "dialogs/DialogEvents.h"
#include "dialogs/DialogTemplate.h"

class QTimer;
class QWidget;

namespace vl::host {

class DialogItem;
class DialogWindow;

class Dialog {
public:
    Dialog(VLDMPluginRef plugin, const DialogTemplate& dialogTemplate, const QString& title, int32_t style,
           void* userData);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    VLDMDialogRef Ref() { return reinterpret_cast<VLDMDialogRef>(this); }

    // Calls init, shows the window unless init hid it, and runs until the run
    // ends. Returns 0 or the error given to EndWithError; *endItem is the
    // item that ended the run.
    VLErr Run(VLDMDialogInitProc init, int32_t* endItem);
    void EndModal(int32_t itemId);
    void EndWithError(VLErr error);
    bool Ended() const { return ended_; }
    // The dialog manager's cancel: the run ends with the cancel item.
    void Cancel();
    // The user asks to close the window without a button (its close button,
    // Escape left unhandled): the dialog's notification callback gets a
    // close request, whose default handling is Cancel. Waits while a
    // callback runs.
    void RequestClose();
    // Return or Enter left unhandled: a click on an enabled, visible default button.
    void PressDefaultButton();

    VLDMPluginRef Plugin() const { return plugin_; }
    void* UserData() const { return userData_; }
    void SetUserData(void* userData) { userData_ = userData; }
    QWidget* Window() const;

    void Show(bool visible);
    QRect Bounds() const;
    // New size: the bounds-changed notification runs before this returns.
    void SetBounds(const QRect& bounds);
    void SetMinimumSize(int32_t width, int32_t height);
    // Called by the window on every resize.
    void WindowResized();
    void WindowShown();

    // Items.
    DialogItem* Item(int32_t id) const;
    // Null when the type is unknown or the id taken.
    DialogItem* CreateItem(const char* typeName, int32_t id, const QRect& bounds);
    void DestroyItem(DialogItem* item);
    // Topmost visible item taking pointer input at a client point.
    DialogItem* ItemAt(const QPoint& point) const;
    DialogItem* FocusItem() const;
    DialogItem& FrameItem() const { return *frame_; }
    // Turns every automatic radio button but `on` off.
    void TurnOffOtherRadioButtons(const DialogItem& on);

    // Dialog callbacks.
    void SetNotifyProc(VLDMDialogNotifyProc proc) { notifyProc_ = proc; }
    void SetTrackProc(VLDMDialogTrackProc proc) { trackProc_ = proc; }
    void SetDestroyProc(VLDMDialogDestroyProc proc) { destroyProc_ = proc; }
    void SetActionMask(int32_t mask) { actionMask_ = mask; }
    // Delivers an event to the dialog's track callback when the mask takes
    // it; returns whether it was handled (false without a callback).
    bool Track(const Tracker& tracker);

    // One-shot timers.
    VLDMTimerRef CreateTimer(int32_t periodMs, VLDMTimerProc proc);
    void CancelTimer(VLDMTimerRef timer);
    bool HasPendingTimers() const { return !timers_.empty(); }

    // Resources of the plug-in; a null pixmap or the arrow when missing.
    QPixmap Picture(int32_t pictureId) const;
    QCursor CursorOf(int32_t cursorId) const;

    const QFont& Font() const { return font_; }
    QFont SmallFont() const;

private:
    struct Timer;
    // While a callback runs, queues action for when none does and returns
    // true (the action is dropped if the dialog is gone by then).
    bool DeferWhileBusy(void (Dialog::*action)());
    void NotifyBoundsChanged();
    // Calls the notification callback with a notifier of that type for the frame item.
    void NotifyDialog(const char* notifierType);
    void FireTimer(Timer* timer);
    void BuildItems(const DialogTemplate& dialogTemplate);

    VLDMPluginRef plugin_;
    void* userData_;
    int32_t style_;
    QFont font_;
    std::unique_ptr<DialogWindow> window_;
    std::unique_ptr<DialogItem> frame_;
    std::vector<std::unique_ptr<DialogItem>> items_;  // creation order: later ones lie on top
    VLDMDialogNotifyProc notifyProc_ = nullptr;
    VLDMDialogTrackProc trackProc_ = nullptr;
    VLDMDialogDestroyProc destroyProc_ = nullptr;
    int32_t actionMask_ = 0;
    std::map<Timer*, std::unique_ptr<Timer>> timers_;

    QEventLoop loop_;
    bool running_ = false;
    bool ended_ = false;
    bool hiddenByPlugin_ = false;
    bool shownOnce_ = false;
    int32_t endItem_ = vlDMCancelItem;
    VLErr error_ = vlNoErr;
    QSize notifiedSize_;
};

}  // namespace vl::host
