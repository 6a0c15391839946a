/*
 * Ties one dialog item to the Qt widget that shows it. The kind picks the widget at construction;
 * later calls test the widget's class and answer false or nullopt where it has no such property.
 * Clicks, slider steps and handled tracking events meet in Notify, which calls the notification
 * callback or, without one, DefaultNotify. A user item draws through two regions: pending_ holds
 * parts waiting for the draw callback, and stale_ holds parts that are on the screen but not yet
 * in surface_. Other kinds keep drawings in markings_, which PaintExtras puts on the widget.
 */
#include "dialogs/DialogItem.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QVariant>
#include <cmath>
#include <cstring>

#include "dialogs/Dialog.h"
#include "dialogs/DialogManager.h"
#include "dialogs/Drawer.h"
#include "dialogs/InputRouter.h"
#include "dialogs/ItemWidgets.h"

namespace vl::host {

namespace {

struct KindName {
    ItemKind kind;
    const char* name;
};

// Searched both by type name and by kind; a kind left out could not be created from a template.
constexpr KindName kKindNames[] = {
    {ItemKind::kDefaultButton, kVLDMDefaultButtonType},
    {ItemKind::kButton, kVLDMButtonType},
    {ItemKind::kPicturePushButton, kVLDMPicturePushButtonType},
    {ItemKind::kPictureRadioButton, kVLDMPictureRadioButtonType},
    {ItemKind::kCheckBox, kVLDMCheckBoxType},
    {ItemKind::kRadioButton, kVLDMRadioButtonType},
    {ItemKind::kSlider, kVLDMSliderType},
    {ItemKind::kScrollbar, kVLDMScrollbarType},
    {ItemKind::kUser, kVLDMUserType},
    {ItemKind::kGroupBox, kVLDMGroupBoxType},
    {ItemKind::kFrame, kVLDMFrameType},
    {ItemKind::kStaticText, kVLDMStaticTextType},
    {ItemKind::kDialogFrame, kVLDMDialogFrameType},
};

// User items hear the button and drags unless told otherwise.
constexpr int32_t kUserItemDefaultMask = vlDMMaskButtonDown | vlDMMaskButtonUp | vlDMMaskMoveButtonDown;

// Whether a paint event is being handled: a drawing then reaches the screen
// with that paint, not through a repaint of its own.
bool gPainting = false;

class PaintingScope {
public:
    PaintingScope() : previous_(gPainting) { gPainting = true; }
    // Restores the earlier value instead of false, so a paint nested in another leaves gPainting
    // true for the outer one.
    ~PaintingScope() { gPainting = previous_; }
    PaintingScope(const PaintingScope&) = delete;
    PaintingScope& operator=(const PaintingScope&) = delete;

private:
    bool previous_;
};

bool IsButtonKind(ItemKind kind) {
    return kind == ItemKind::kDefaultButton || kind == ItemKind::kButton ||
           kind == ItemKind::kPicturePushButton;
}

// Slider steps are whole and at least 1: 0.3 rounds to 0 and becomes 1, 2.5 becomes 3 and -4
// becomes 1. The step must be finite, which both callers check.
int RoundedStep(float step) {
    return std::max(1, int(std::lround(step)));
}

}  // namespace

std::optional<ItemKind> KindOfTypeName(const char* typeName) {
    if (!typeName) return std::nullopt;
    for (const KindName& entry : kKindNames)
        if (std::strcmp(entry.name, typeName) == 0) return entry.kind;
    return std::nullopt;
}

const char* TypeNameOfKind(ItemKind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "";
}

DialogItem::DialogItem(Dialog& dialog, ItemKind kind, int32_t id, const QRect& bounds)
    : dialog_(dialog), kind_(kind), id_(id) {
    QWidget* parent = dialog.Window();
    switch (kind) {
        case ItemKind::kDefaultButton: {
            auto* button = new ItemWidget<QPushButton>(*this, parent);
            button->setDefault(true);
            widget_ = button;
            break;
        }
        case ItemKind::kButton:
            widget_ = new ItemWidget<QPushButton>(*this, parent);
            break;
        case ItemKind::kPicturePushButton:
            widget_ = new PictureButton(*this, false, parent);
            break;
        case ItemKind::kPictureRadioButton:
            widget_ = new PictureButton(*this, true, parent);
            break;
        case ItemKind::kCheckBox:
            widget_ = new ItemWidget<QCheckBox>(*this, parent);
            break;
        case ItemKind::kRadioButton:
            widget_ = new ItemWidget<QRadioButton>(*this, parent);
            break;
        case ItemKind::kSlider:
        case ItemKind::kScrollbar: {
            QAbstractSlider* slider =
                kind == ItemKind::kSlider
                    ? static_cast<QAbstractSlider*>(new ItemWidget<QSlider>(*this, parent))
                    : new ItemWidget<QScrollBar>(*this, parent);
            // Direction follows the shape once, here: 120 by 16 is horizontal, while a square is
            // vertical. A later SetBounds does not turn it.
            slider->setOrientation(bounds.width() > bounds.height() ? Qt::Horizontal : Qt::Vertical);
            widget_ = slider;
            break;
        }
        case ItemKind::kUser:
            widget_ = new UserItemWidget(*this, parent);
            actionMask_ = kUserItemDefaultMask;
            break;
        case ItemKind::kGroupBox:
            widget_ = new ItemWidget<QGroupBox>(*this, parent);
            break;
        case ItemKind::kFrame:
            widget_ = new FrameWidget(*this, parent);
            break;
        case ItemKind::kStaticText: {
            auto* label = new ItemWidget<QLabel>(*this, parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            widget_ = label;
            break;
        }
        case ItemKind::kDialogFrame:
            widget_ = parent;
            // The window belongs to the dialog, so the destructor leaves it alone and the set-up
            // below is skipped.
            ownsWidget_ = false;
            break;
    }
    if (ownsWidget_) {
        // Clicks and Tab do not give these kinds the focus; Activate still can, since setFocus
        // ignores the policy.
        if (kind != ItemKind::kUser) widget_->setFocusPolicy(Qt::NoFocus);
        if (!TakesPointer()) {
            // Decorations lie under every other item, whenever they are made.
            widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget_->lower();
        }
        widget_->setGeometry(bounds);
        ApplyFont();
        // Qt keeps a child added to a window already on the screen hidden until it is shown.
        widget_->show();
    }
    ConnectNotifications();
    DialogManager::Instance().Register(this);
}

DialogItem::~DialogItem() {
    DialogManager& manager = DialogManager::Instance();
    manager.Unregister(this);
    manager.Router().ItemDestroyed(this);
    if (!ownsWidget_) return;
    if (manager.InCallback()) {
        // The plug-in may destroy an item from inside the widget's own signal
        // (a button's click): the widget goes once its event has returned.
        widget_->hide();
        widget_->setParent(nullptr);
        widget_->deleteLater();
    } else {
        delete widget_;
    }
}

// Buttons listen to clicked, which user clicks and click() send but setChecked does not, so values
// set by SetBooleanValue send no notification.
void DialogItem::ConnectNotifications() {
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) {
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this] { Notify(kVLDMUserChangedNotifier); });
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget_)) {
        // Steps notify once their value is in; a drag notifies at its end.
        QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [this, slider](int action) {
            // At this signal sliderPosition is the new position and value still the old one. A
            // step up from 100 with a maximum of 100 leaves both equal; no valueChanged will
            // follow, so the flag must not be set.
            if (action != QAbstractSlider::SliderMove && slider->sliderPosition() != slider->value())
                notifyOnValueChange_ = true;
        });
        QObject::connect(slider, &QAbstractSlider::valueChanged, slider,
                         [this] { NotifyAfterValueChange(); });
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                         [this] { Notify(kVLDMUserChangedNotifier); });
    }
}

void DialogItem::NotifyAfterValueChange() {
    // valueChanged also comes during a drag and from the setters; the flag singles out a step.
    if (!notifyOnValueChange_) return;
    notifyOnValueChange_ = false;
    Notify(kVLDMUserChangedNotifier);
}

bool DialogItem::TakesPointer() const {
    return kind_ != ItemKind::kFrame && kind_ != ItemKind::kGroupBox && kind_ != ItemKind::kDialogFrame;
}

void DialogItem::Show(bool visible) {
    // Goes through the dialog, which remembers a hide made before the window was shown.
    if (kind_ == ItemKind::kDialogFrame)
        dialog_.Show(visible);
    else
        widget_->setVisible(visible);
}

bool DialogItem::IsVisible() const {
    // An item counts as visible before its window is shown, unless it was hidden itself; isVisible
    // would be false until then.
    return kind_ == ItemKind::kDialogFrame ? widget_->isVisible() : !widget_->isHidden();
}

void DialogItem::Enable(bool enabled) {
    widget_->setEnabled(enabled);
}

bool DialogItem::IsEnabled() const {
    // Set only when the widget itself was disabled, so an item in a disabled window still reports
    // its own state.
    return !widget_->testAttribute(Qt::WA_ForceDisabled);
}

void DialogItem::Activate() {
    widget_->setFocus(Qt::OtherFocusReason);
}

QRect DialogItem::Bounds() const {
    return widget_->geometry();
}

void DialogItem::SetBounds(const QRect& bounds) {
    if (kind_ == ItemKind::kDialogFrame)
        dialog_.SetBounds(bounds);
    else
        widget_->setGeometry(bounds);
}

void DialogItem::Invalidate(const std::optional<QRect>& localRect) {
    // A rectangle with swapped edges is put right, then cut to the item: 20 by 10 at (-5, 0) on a
    // 100 by 50 item leaves 15 by 10 at (0, 0).
    const QRect area = localRect ? localRect->normalized() & widget_->rect() : widget_->rect();
    if (area.isEmpty()) return;
    if (kind_ == ItemKind::kUser) {
        pending_ |= area;
    } else if (!markings_.isNull()) {
        QPainter painter(&markings_);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(area, Qt::transparent);
    }
    widget_->update(area);
}

// Brings the item up to date now instead of at the next paint. A user item's pending parts go to
// the screen through a repaint; whatever that did not reach is drawn into the surface.
void DialogItem::Update() {
    if (!widget_->isVisible()) return;
    if (kind_ != ItemKind::kUser) {
        if (!gPainting) widget_->repaint();
        return;
    }
    DrawingSurface();  // a new size marks the whole item
    if (pending_.isEmpty()) return;
    if (!gPainting) {
        // The paint event runs the draw callback straight onto the screen.
        updating_ = true;
        // updating_ lets PaintUserItem run the draw callback even when Update was itself called
        // from a callback. Parts still pending afterwards were not painted and go to the surface
        // below.
        widget_->repaint(pending_.boundingRect());
        updating_ = false;
        if (pending_.isEmpty()) return;
    }
    // No paint now (inside another paint event, or the window is not on the
    // screen yet): the callback draws into the surface, shown with the next paint.
    const QRegion drawn = pending_;
    // Cleared before the callback, so parts it invalidates while drawing stay marked for the next
    // round.
    pending_ = QRegion();
    stale_ -= drawn;
    QPainter painter(&surface_);
    RunDrawProc(painter, drawn);
    painter.end();
    widget_->update(drawn.boundingRect());
}

void DialogItem::RunDrawProc(QPainter& painter, const QRegion& clip) {
    // The clip confines the callback to the parts being redrawn, even if it draws the whole item.
    painter.setClipRegion(clip);
    Drawer drawer(painter);
    if (!drawProc_) return;  // the default drawing leaves the item as it is
    DialogManager::CallbackScope scope;
    drawProc_(Ref(), drawer.Ref());
}

void DialogItem::PaintExtras(QWidget& widget, QPaintEvent& event) {
    PaintingScope painting;
    QPainter painter(&widget);
    if (!markings_.isNull()) painter.drawImage(0, 0, markings_);
    if (drawProc_ && !DialogManager::Instance().InCallback()) RunDrawProc(painter, event.region());
}

void DialogItem::PaintUserItem(QWidget& widget, QPaintEvent& event) {
    PaintingScope painting;
    // First, because a changed size replaces the surface and marks the whole item pending.
    DrawingSurface();
    DialogManager& manager = DialogManager::Instance();
    if (!drawProc_) pending_ -= event.region();  // the default drawing leaves the item as it is
    // Invalidated parts, and parts last drawn straight onto the screen, are
    // drawn by the callback; the rest comes from the surface. While another
    // callback runs the plug-in is not called: the invalidated parts wait.
    const bool mayCall = drawProc_ && (updating_ || !manager.InCallback());
    // With columns 0 to 49 pending, 50 to 69 stale and all 100 painted, the callback draws 0 to 69
    // and the surface supplies 70 to 99. If the callback may not run, the surface supplies 0 to 49
    // and 70 to 99, and 50 to 69 stay as they are on the screen.
    const QRegion direct = mayCall ? (pending_ | stale_) & event.region() : QRegion();
    if (!mayCall && !(pending_ & event.region()).isEmpty()) {
        // pending_ keeps its marks, so the paint asked for here can draw them once no callback
        // runs.
        manager.WhenIdle([ref = Ref()] {
            if (DialogItem* item = DialogManager::Instance().Live(ref)) item->Widget()->update();
        });
    }
    QPainter painter(&widget);
    // Parts drawn straight onto the screen that cannot be drawn again now
    // are left as the screen has them.
    const QRegion copied = event.region() - (mayCall ? direct : stale_);
    if (!copied.isEmpty()) {
        const QRect bounds = copied.boundingRect();
        painter.setClipRegion(copied);
        painter.drawImage(bounds, surface_, bounds);
    }
    if (direct.isEmpty()) return;
    // The picture goes to the screen in one copy; the surface behind it is
    // brought up to date only when something needs it (FreshenSurface).
    pending_ -= direct;
    stale_ |= direct;
    RunDrawProc(painter, direct);
}

// Draws a region into a copy of that part of the surface, so surface_ needs no second painter
// while a caller may have one open on it. Undrawn pixels keep the surface's content. With bounds
// at (40, 20), the shift puts item point (50, 30) at (10, 10) in the copy.
QImage DialogItem::DrawnPart(const QRect& bounds, const QRegion& region) {
    QImage part = surface_.copy(bounds);
    QPainter painter(&part);
    painter.translate(-bounds.topLeft());
    RunDrawProc(painter, region);
    return part;
}

// Readies the surface under area before something is drawn there. Stale parts are fetched from the
// draw callback first, as the new drawing would otherwise lie on an outdated background.
void DialogItem::PrepareSurface(QPainter& surfacePainter, const QRect& area, bool covered) {
    if (kind_ != ItemKind::kUser) return;
    const QRegion stale = stale_ & area;
    if (stale.isEmpty()) return;
    // Taken off before the callback runs, so a nested call for the same area finds nothing stale
    // and returns.
    stale_ -= area;
    if (covered) return;  // what is drawn hides what the surface lacks
    const QRect bounds = stale.boundingRect();
    surfacePainter.drawImage(bounds.topLeft(), DrawnPart(bounds, stale));
}

QImage DialogItem::DisplayedPicture() {
    // Update may draw pending parts straight to the screen, which makes them stale; the second
    // step then draws the stale parts into the surface. Inside a callback neither step runs and
    // the image is returned as it stands.
    if (!DialogManager::Instance().InCallback()) {
        Update();
        if (!stale_.isEmpty()) {
            const QRect bounds = stale_.boundingRect();
            const QImage part = DrawnPart(bounds, stale_);
            stale_ = QRegion();
            QPainter(&surface_).drawImage(bounds.topLeft(), part);
        }
    }
    return DrawingSurface();
}

// Makes the image on first use and again when the widget's size differs. A user item's image is
// opaque and starts in the window colour; the markings of other kinds start transparent so the
// control shows through.
QImage& DialogItem::DrawingSurface() {
    const QSize size = widget_->size();
    QImage& image = kind_ == ItemKind::kUser ? surface_ : markings_;
    if (image.size() == size) return image;
    QImage resized(size,
                   kind_ == ItemKind::kUser ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    resized.fill(kind_ == ItemKind::kUser ? widget_->palette().color(QPalette::Window)
                                          : QColor(Qt::transparent));
    if (!image.isNull()) {
        QPainter painter(&resized);
        // Source copies the old pixels with their alpha instead of blending. Going from 80 to 100
        // wide keeps the left 80 columns and leaves 20 with the fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
    }
    image = std::move(resized);
    if (kind_ == ItemKind::kUser) {
        pending_ = QRegion(widget_->rect());
        stale_ = QRegion();
    }
    return image;
}

void DialogItem::SurfaceChanged(const QRect& localRect) {
    if (localRect.isEmpty()) return;
    // A repaint from inside a paint event could recurse, so there the area waits for the next
    // paint; otherwise the drawing shows at once.
    if (gPainting || !widget_->isVisible())
        widget_->update(localRect);
    else
        widget_->repaint(localRect);
}

void DialogItem::ClearMarkings() {
    markings_ = QImage();
}

void DialogItem::SetCursor(int32_t cursor) {
    cursor_ = cursor;
    widget_->setCursor(dialog_.CursorOf(cursor));
}

void DialogItem::SetToolTip(const QString& text) {
    widget_->setToolTip(text);
}

void DialogItem::SetFont(int32_t font) {
    font_ = font;
    ApplyFont();
}

void DialogItem::ApplyFont() {
    // Child widgets inherit a font set on the window, so the frame item must not set one.
    if (kind_ == ItemKind::kDialogFrame) return;
    widget_->setFont(font_ == vlDMFontSmall ? dialog_.SmallFont() : dialog_.Font());
}

// Tests the widget classes in the same order as SetText, so a text is read from where it was put.
QString DialogItem::Text() const {
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget_)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget_)) return group->title();
    if (auto* frame = dynamic_cast<FrameWidget*>(widget_)) return frame->Caption();
    if (kind_ == ItemKind::kDialogFrame) return widget_->windowTitle();
    return widget_->property("vlText").toString();
}

void DialogItem::SetText(const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget_))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget_))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget_))
        group->setTitle(text);
    else if (auto* frame = dynamic_cast<FrameWidget*>(widget_))
        frame->SetCaption(text);
    else if (kind_ == ItemKind::kDialogFrame)
        widget_->setWindowTitle(text);
    else
        widget_->setProperty("vlText", text);  // kept for a kind that shows no text
    // Markings were drawn over the old text, so they go with it.
    ClearMarkings();
    widget_->update();
    DialogManager::Instance().NotifyTextChanged(*this, text);
}

bool DialogItem::SetJustification(int32_t justification) {
    auto* label = qobject_cast<QLabel*>(widget_);
    if (!label) return false;
    const Qt::Alignment horizontal = justification == vlDMJustifyCenter  ? Qt::AlignHCenter
                                     : justification == vlDMJustifyRight ? Qt::AlignRight
                                                                         : Qt::AlignLeft;
    // Keeps the vertical part, which SetDisplayOption sets; that method in turn keeps the
    // horizontal one.
    label->setAlignment(horizontal | (label->alignment() & Qt::AlignVertical_Mask));
    return true;
}

bool DialogItem::SetDisplayOption(int32_t option) {
    if (auto* label = qobject_cast<QLabel*>(widget_)) {
        const Qt::Alignment vertical = option == vlDMDisplayVariant ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | vertical);
        return true;
    }
    if (auto* button = dynamic_cast<PictureButton*>(widget_)) {
        button->SetBare(option == vlDMDisplayVariant);
        return true;
    }
    return false;
}

std::optional<int32_t> DialogItem::BooleanValue() const {
    auto* button = qobject_cast<QAbstractButton*>(widget_);
    // Nullopt sets a control without an on or off state apart from one that is off, which gives 0.
    if (!button || !button->isCheckable()) return std::nullopt;
    return button->isChecked() ? 1 : 0;
}

bool DialogItem::SetBooleanValue(bool value) {
    auto* button = qobject_cast<QAbstractButton*>(widget_);
    if (!button || !button->isCheckable()) return false;
    // The plug-in sets every radio button itself, so exclusivity must not
    // refuse turning the checked one off.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(value);
    button->setAutoExclusive(exclusive);
    return true;
}

std::optional<int32_t> DialogItem::IntegerValue() const {
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget_)) return slider->value();
    return BooleanValue();
}

bool DialogItem::SetIntegerValue(int32_t value) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget_)) {
        // A value set by the plug-in must not use up a flag left by a user's step and notify. Qt
        // also holds the value to the range, so 140 with a maximum of 100 becomes 100; set the
        // range first.
        notifyOnValueChange_ = false;
        slider->setValue(value);
        return true;
    }
    return SetBooleanValue(value != 0);
}

std::optional<int32_t> DialogItem::MinValue() const {
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget_)) return slider->minimum();
    return std::nullopt;
}

bool DialogItem::SetMinValue(int32_t value) {
    auto* slider = qobject_cast<QAbstractSlider*>(widget_);
    if (!slider) return false;
    // Raising the minimum from 0 to 10 moves a value of 4 to 10 and sends valueChanged, which must
    // not notify. A minimum above the maximum raises the maximum with it.
    notifyOnValueChange_ = false;
    slider->setMinimum(value);
    return true;
}

std::optional<int32_t> DialogItem::MaxValue() const {
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget_)) return slider->maximum();
    return std::nullopt;
}

bool DialogItem::SetMaxValue(int32_t value) {
    auto* slider = qobject_cast<QAbstractSlider*>(widget_);
    if (!slider) return false;
    // The range gives way here too: a maximum of 5 on a range of 10 to 100 pulls the minimum down,
    // giving 5 to 5.
    notifyOnValueChange_ = false;
    slider->setMaximum(value);
    return true;
}

bool DialogItem::SetSmallStep(float step) {
    auto* slider = qobject_cast<QAbstractSlider*>(widget_);
    if (!slider || !std::isfinite(step)) return false;
    slider->setSingleStep(RoundedStep(step));
    return true;
}

bool DialogItem::SetLargeStep(float step) {
    auto* slider = qobject_cast<QAbstractSlider*>(widget_);
    if (!slider || !std::isfinite(step)) return false;
    // On a scroll bar the page step also sets the length of the handle.
    slider->setPageStep(RoundedStep(step));
    return true;
}

bool DialogItem::SetPicture(const QPixmap& picture) {
    auto* button = dynamic_cast<PictureButton*>(widget_);
    if (!button) return false;
    button->SetPicture(picture);
    return true;
}

bool DialogItem::SetSelectedPicture(const QPixmap& picture) {
    auto* button = dynamic_cast<PictureButton*>(widget_);
    if (!button) return false;
    button->SetSelectedPicture(picture);
    return true;
}

bool DialogItem::SetFrameStyle(int32_t style) {
    if (auto* frame = dynamic_cast<FrameWidget*>(widget_)) {
        frame->SetStyle(style);
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(widget_)) {
        // A style other than none, line and sunken gets the sunken box.
        label->setFrameStyle(style == vlDMFrameNone     ? QFrame::NoFrame
                             : style == vlDMFrameLine   ? QFrame::Box | QFrame::Plain
                             : style == vlDMFrameSunken ? QFrame::Panel | QFrame::Sunken
                                                        : QFrame::Box | QFrame::Sunken);
        return true;
    }
    return false;
}

void DialogItem::Track(const Tracker& tracker) {
    if (!(actionMask_ & MaskBitOfAction(tracker.action))) return;
    bool notify = false;  // the default handling asks for nothing
    if (trackProc_) {
        Tracker delivered = tracker;
        DialogManager::CallbackScope scope;
        notify = trackProc_(Ref(), ToRef(&delivered)) != 0;
    }
    // The track callback may have destroyed this item, so Notify is reached only if the manager
    // still knows it.
    if (notify && DialogManager::Instance().Live(Ref())) Notify(kVLDMUserChangedNotifier);
}

// Reports a change to the plug-in, now or once no callback runs. A set callback replaces
// DefaultNotify, so an OK button then ends nothing by itself. The type pointer is queued as it is
// and must outlive the wait, as string constants do.
void DialogItem::Notify(const char* notifierType) {
    DialogManager& manager = DialogManager::Instance();
    if (manager.InCallback()) {
        // A control's own timer (a held scroll arrow) must not call in while the plug-in is busy.
        manager.WhenIdle([ref = Ref(), notifierType] {
            if (DialogItem* item = DialogManager::Instance().Live(ref)) item->Notify(notifierType);
        });
        return;
    }
    Notifier notifier{this, notifierType};
    if (!notifyProc_) {
        DefaultNotify(notifier);
        return;
    }
    DialogManager::CallbackScope scope;
    notifyProc_(Ref(), ToRef(&notifier));
}

void DialogItem::DefaultNotify(const Notifier& notifier) {
    if (std::strcmp(notifier.type, kVLDMUserChangedNotifier) != 0) return;
    if (IsButtonKind(kind_) && (id_ == vlDMOKItem || id_ == vlDMCancelItem)) {
        // The manager can refuse an OK; it is not asked about Cancel.
        if (id_ == vlDMOKItem && !DialogManager::Instance().MayEndWithOk(dialog_)) return;
        dialog_.EndModal(id_);
    } else if (kind_ == ItemKind::kPictureRadioButton || kind_ == ItemKind::kRadioButton) {
        SetBooleanValue(true);
        // The neighbours of a picture radio button stay as they are; the plug-in has to turn them
        // off.
        if (kind_ == ItemKind::kRadioButton) dialog_.TurnOffOtherRadioButtons(*this);
    }
}

void DialogItem::Click() {
    // Takes the same path as a mouse click, through clicked to Notify. Qt ignores the call on a
    // disabled button.
    if (auto* button = qobject_cast<QAbstractButton*>(widget_)) button->click();
}

}  // namespace vl::host
