// One item of a dialog: a widget of its kind, the plug-in's callbacks and
// action mask, and the operations of the item suite. Items are children of
// the dialog's window and are placed by their bounds in client pixels.
//
// Drawing: the draw callback of a user item paints its invalidated parts
// straight onto the screen (at the next paint event, or at once on Update),
// so that a repaint costs one copy of the plug-in's pixels. The item also
// keeps a surface of its own size: a drawer made for the item outside a draw
// callback paints into it, paint events while the plug-in is busy show it
// where the screen does not hold the callback's drawing, and it is brought up
// to date from the draw callback only where such a drawer needs it. Other
// kinds paint themselves; what a drawer draws on them outside a draw callback
// stays on top of them until they are invalidated or change their text.
#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <optional>

#include "VLDialogSuites.h"
#include "dialogs/DialogEvents.h"

class QPainter;
class QPaintEvent;
class QWidget;

namespace vl::host {

class Dialog;

enum class ItemKind {
    kDefaultButton,
    kButton,
    kPicturePushButton,
    kPictureRadioButton,
    kCheckBox,
    kRadioButton,
    kSlider,
    kScrollbar,
    kUser,
    kGroupBox,
    kFrame,
    kStaticText,
    kDialogFrame
};

// The kind of a type name (kVLDM...Type), or nullopt for an unknown name.
std::optional<ItemKind> KindOfTypeName(const char* typeName);
const char* TypeNameOfKind(ItemKind kind);

class DialogItem {
public:
    // Creates the item's widget in the dialog's window at bounds (client
    // pixels). The dialog frame item uses the window itself.
    DialogItem(Dialog& dialog, ItemKind kind, int32_t id, const QRect& bounds);
    ~DialogItem();
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    VLDMItemRef Ref() { return reinterpret_cast<VLDMItemRef>(this); }
    VLDMWindowRef WindowRef() { return reinterpret_cast<VLDMWindowRef>(this); }
    static DialogItem* FromWindowRef(VLDMWindowRef window) { return reinterpret_cast<DialogItem*>(window); }

    Dialog& Owner() const { return dialog_; }
    ItemKind Kind() const { return kind_; }
    int32_t Id() const { return id_; }
    QWidget* Widget() const { return widget_; }

    // Decorations (frames, group boxes, the dialog frame) take no pointer input.
    bool TakesPointer() const;
    void Show(bool visible);
    bool IsVisible() const;
    void Enable(bool enabled);
    bool IsEnabled() const;
    void Activate();
    QRect Bounds() const;
    void SetBounds(const QRect& bounds);

    // Drawing.
    void Invalidate(const std::optional<QRect>& localRect);
    void Update();
    // Paint event of the widget, after the widget's own painting.
    void PaintExtras(QWidget& widget, QPaintEvent& event);
    // User items: the paint event itself (copies the surface, drawing first).
    void PaintUserItem(QWidget& widget, QPaintEvent& event);
    // User items: the picture on the screen, with every invalidated part
    // drawn first (the draw callback runs when no other callback does).
    QImage DisplayedPicture();
    // The image a drawer made outside a draw callback paints into.
    QImage& DrawingSurface();
    // Called by such a drawer before it draws on area of the surface
    // (through surfacePainter): the surface is brought up to date there
    // unless the drawing covers all of it.
    void PrepareSurface(QPainter& surfacePainter, const QRect& area, bool covered);
    // Called when a drawer on DrawingSurface() is released.
    void SurfaceChanged(const QRect& localRect);

    // Appearance and values; false when the item's kind has no such property.
    void SetCursor(int32_t cursor);
    int32_t Cursor() const { return cursor_; }
    void SetToolTip(const QString& text);
    void SetFont(int32_t font);
    QString Text() const;
    void SetText(const QString& text);
    bool SetJustification(int32_t justification);
    bool SetDisplayOption(int32_t option);
    std::optional<int32_t> BooleanValue() const;
    bool SetBooleanValue(bool value);
    std::optional<int32_t> IntegerValue() const;
    bool SetIntegerValue(int32_t value);
    std::optional<int32_t> MinValue() const;
    bool SetMinValue(int32_t value);
    std::optional<int32_t> MaxValue() const;
    bool SetMaxValue(int32_t value);
    bool SetSmallStep(float step);
    bool SetLargeStep(float step);
    bool SetPicture(const QPixmap& picture);
    bool SetSelectedPicture(const QPixmap& picture);
    bool SetFrameStyle(int32_t style);

    // Callbacks.
    void SetDrawProc(VLDMItemDrawProc proc) { drawProc_ = proc; }
    void SetTrackProc(VLDMItemTrackProc proc) { trackProc_ = proc; }
    void SetNotifyProc(VLDMItemNotifyProc proc) { notifyProc_ = proc; }
    // Default mask: button down, up and drag for user items, nothing for the others.
    void SetActionMask(int32_t mask) { actionMask_ = mask; }
    bool TakesAction(int32_t action) const { return (actionMask_ & MaskBitOfAction(action)) != 0; }

    // Delivers a pointer or space-bar event: the track callback when the mask
    // takes the action, then a user-change notification when it asks for one.
    void Track(const Tracker& tracker);
    // Notifies the item of a change of that type (its callback or the default).
    void Notify(const char* notifierType);
    // The default handling of a notification (header contract).
    void DefaultNotify(const Notifier& notifier);
    // A user's click on a button kind, as the mouse would make it.
    void Click();

private:
    void ConnectNotifications();
    void RunDrawProc(QPainter& painter, const QRegion& clip);
    // The surface's part bounds with the draw callback run over region.
    QImage DrawnPart(const QRect& bounds, const QRegion& region);
    void ApplyFont();
    void ClearMarkings();
    void NotifyAfterValueChange();

    Dialog& dialog_;
    const ItemKind kind_;
    const int32_t id_;
    QWidget* widget_ = nullptr;
    bool ownsWidget_ = true;

    VLDMItemDrawProc drawProc_ = nullptr;
    VLDMItemTrackProc trackProc_ = nullptr;
    VLDMItemNotifyProc notifyProc_ = nullptr;
    int32_t actionMask_ = 0;
    int32_t cursor_ = vlDMCursorArrow;
    int32_t font_ = vlDMFontDialog;

    QImage surface_;         // user items: the item's picture
    QRegion pending_;        // user items: invalidated, not yet drawn
    QRegion stale_;          // user items: drawn straight onto the screen, not into the surface
    bool updating_ = false;  // user items: Update's own repaint runs
    QImage markings_;        // other kinds: drawings made outside a draw callback
    bool notifyOnValueChange_ = false;
};

}  // namespace vl::host
