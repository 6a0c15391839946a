/*
 * Plays the user's part for one dialog by building Qt mouse and key events and sending them to the
 * dialog's native window. Sending is synchronous: when a call returns, the router and the
 * callbacks have already run, and they may have closed the dialog or destroyed the item.
 * DragSliderTo takes another way, working the slider widget and calling the item's Track itself.
 */
#include "dialogs/InputInjector.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWidget>
#include <QWindow>

#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/InputRouter.h"

namespace vl::host {

namespace {

// Control characters a terminal makes of Ctrl and a letter: the letter's
// code masked to its low five bits.
constexpr int kControlCharacterMask = 0x1F;

Qt::KeyboardModifiers QtModifiers(int32_t modifiers) {
    Qt::KeyboardModifiers result;
    if (modifiers & vlDMModShift) result |= Qt::ShiftModifier;
    if (modifiers & vlDMModCtrl) result |= Qt::ControlModifier;
    if (modifiers & vlDMModAlt) result |= Qt::AltModifier;
    return result;
}

// A key with the text its event carries; the arrows and the cancel key carry none.
struct NamedKey {
    int32_t key;
    Qt::Key qtKey;
    const char* text;
};

constexpr NamedKey kNamedKeys[] = {
    {vlDMKeyCancel, Qt::Key_Cancel, ""},     {vlDMKeyEnter, Qt::Key_Enter, "\r"},
    {vlDMKeyTab, Qt::Key_Tab, "\t"},         {vlDMKeyReturn, Qt::Key_Return, "\r"},
    {vlDMKeyEscape, Qt::Key_Escape, "\x1b"}, {vlDMKeyLeft, Qt::Key_Left, ""},
    {vlDMKeyRight, Qt::Key_Right, ""},       {vlDMKeyUp, Qt::Key_Up, ""},
    {vlDMKeyDown, Qt::Key_Down, ""},         {vlDMKeySpace, Qt::Key_Space, " "},
};

}  // namespace

// The synthetic flag belongs to the manager's one router and the destructor simply clears it, so
// the lifetimes of two injectors should not overlap.
InputInjector::InputInjector(Dialog& dialog) : dialog_(dialog) {
    DialogManager::Instance().Router().SetSynthetic(true);
}

InputInjector::~InputInjector() {
    DialogManager::Instance().Router().SetSynthetic(false);
}

void InputInjector::SendMouse(int type, QPoint windowPoint, int button, bool held, int32_t modifiers) {
    QWidget* window = dialog_.Window();
    // Asking for winId makes Qt create the native window; before that windowHandle() is null and
    // the event would have no receiver.
    if (!window->windowHandle()) window->winId();  // the native window receives input
    const Qt::MouseButtons buttons = held ? Qt::LeftButton : Qt::NoButton;
    const QPointF at(windowPoint);
    QMouseEvent event(QEvent::Type(type), at, at, QPointF(window->mapToGlobal(windowPoint)),
                      Qt::MouseButton(button), buttons, QtModifiers(modifiers));
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

void InputInjector::Press(const DialogItem& item, QPoint local, int32_t modifiers) {
    // The router uses this answer up while it handles the press, so it has to be set before the
    // event is sent.
    DialogManager::Instance().Router().ForceNextDoubleClick((modifiers & vlDMModDoubleClick) != 0);
    buttonHeld_ = true;
    SendMouse(QEvent::MouseButtonPress, item.Bounds().topLeft() + local, Qt::LeftButton, true, modifiers);
}

void InputInjector::Release(const DialogItem& item, QPoint local, int32_t modifiers) {
    buttonHeld_ = false;
    SendMouse(QEvent::MouseButtonRelease, item.Bounds().topLeft() + local, Qt::LeftButton, false, modifiers);
}

void InputInjector::Move(const DialogItem& item, QPoint local, int32_t modifiers) {
    SendMouse(QEvent::MouseMove, item.Bounds().topLeft() + local, Qt::NoButton, true, modifiers);
}

void InputInjector::Hover(const DialogItem& item, QPoint local, int32_t modifiers) {
    // Between Press and Release the event still reports the left button as held, so the router
    // treats the move as a drag and gives it to whatever took the press.
    SendMouse(QEvent::MouseMove, item.Bounds().topLeft() + local, Qt::NoButton, buttonHeld_, modifiers);
}

void InputInjector::Click(const DialogItem& item) {
    // Check boxes and radio buttons take clicks on their indicator and
    // caption only: the indicator sits at the left, about as wide as high.
    const QSize size = item.Bounds().size();
    const bool indicator =
        qobject_cast<QCheckBox*>(item.Widget()) || qobject_cast<QRadioButton*>(item.Widget());
    // A check box of 90 by 16 is pressed at (8, 8), on its indicator, while a push button of that
    // size is pressed at its centre, (44, 7).
    const QPoint at =
        indicator ? QPoint(size.height() / 2, size.height() / 2) : QRect(QPoint(), size).center();
    Press(item, at);
    // The press may have ended the run or destroyed the item.
    if (DialogManager::Instance().Live(const_cast<DialogItem&>(item).Ref())) Release(item, at);
}

void InputInjector::DragSliderTo(DialogItem& item, int32_t value) {
    auto* slider = qobject_cast<QAbstractSlider*>(item.Widget());
    // Items that are not sliders, or that a user could not drag because they are disabled or
    // hidden, are left alone without an error.
    if (!slider || !item.IsEnabled() || !item.IsVisible()) return;
    const QPoint centre = QRect(QPoint(), item.Bounds().size()).center();
    DialogManager& manager = DialogManager::Instance();
    Tracker tracker{VLHostPoint{centre.x(), centre.y()}, vlDMActionButtonDown, manager.Modifiers(), 0};
    // The reference is taken before the first callback. Each Track call and each slider signal can
    // end in the plug-in's code, which may destroy the item, so it is looked up again before item
    // or slider is used further.
    const VLDMItemRef ref = item.Ref();
    slider->setSliderDown(true);
    item.Track(tracker);
    if (!manager.Live(ref)) return;
    // As the slider is marked down, Qt reports this as a user's move. It also limits the position
    // to the slider's range, so a value outside it lands on the nearest end.
    slider->setSliderPosition(value);
    tracker.action = vlDMActionMoveButtonDown;
    item.Track(tracker);
    if (!manager.Live(ref)) return;
    slider->setSliderDown(false);  // the release notifies the item
    if (!manager.Live(ref)) return;
    tracker.action = vlDMActionButtonUp;
    item.Track(tracker);
}

void InputInjector::SendKey(bool down, int32_t key, int32_t modifiers) {
    QWidget* window = dialog_.Window();
    if (!window->windowHandle()) window->winId();
    Qt::Key qtKey = Qt::Key_unknown;
    QString text;
    for (const NamedKey& named : kNamedKeys) {
        if (named.key == key) {
            qtKey = named.qtKey;
            text = QString::fromLatin1(named.text);
        }
    }
    if (qtKey == Qt::Key_unknown) {
        // A code outside the table is taken as a character. 'a' (0x61) becomes the key 0x41 with
        // the text "a"; with Ctrl the text becomes 0x41 & 0x1F = 0x01. Digits and signs keep their
        // text even with Ctrl.
        const QChar character{char16_t(key)};
        qtKey = Qt::Key(character.toUpper().unicode());
        text = (modifiers & vlDMModCtrl) && character.isLetter()
                   ? QString(QChar(char16_t(character.toUpper().unicode() & kControlCharacterMask)))
                   : QString(character);
    }
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, QtModifiers(modifiers), text);
    QCoreApplication::sendEvent(window->windowHandle(), &event);
}

void InputInjector::Key(int32_t key, int32_t modifiers) {
    SendKey(true, key, modifiers);
    SendKey(false, key, modifiers);
}

// Separate from Key so that pointer events can be sent while the space bar is down; the router
// adds vlDMModSpace to them until SpaceUp.
void InputInjector::SpaceDown() {
    SendKey(true, vlDMKeySpace, 0);
}

void InputInjector::SpaceUp() {
    SendKey(false, vlDMKeySpace, 0);
}

}  // namespace vl::host
