/*
 * Takes a modal dialog from its template to the item that ends it. The constructor sizes and
 * centres the window and fills it with items; Run then calls the plug-in's init callback, shows
 * the window and spins a nested event loop until EndModal sets ended_. Close requests, resizes and
 * timers that arrive while a plug-in callback runs are queued with the manager's WhenIdle and find
 * the dialog again through Live, as it may be gone by then.
 */
#include "dialogs/Dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/ItemWidgets.h"

namespace vl::host {

namespace {

// A cursor resource: hot spot x and y as little-endian 16-bit values, then a PNG.
constexpr std::size_t kCursorHeaderSize = 4;
constexpr qreal kSmallFontStep = 1.0;

}  // namespace

struct Dialog::Timer {
    QTimer* timer = nullptr;  // deleted later: a timer may end inside its own signal
    VLDMTimerProc proc = nullptr;
    ~Timer() { timer->deleteLater(); }
};

Dialog::Dialog(VLDMPluginRef plugin, const DialogTemplate& dialogTemplate, const QString& title,
               int32_t style, void* userData)
    : plugin_(plugin),
      userData_(userData),
      style_(style),
      font_(DialogFont(dialogTemplate.fontName, dialogTemplate.pointSize)),
      window_(std::make_unique<DialogWindow>(*this, style == vlDMStyleResizableModal)) {
    DialogManager::Instance().Register(this);
    window_->setFont(font_);
    window_->setWindowTitle(title.isEmpty() ? QString::fromStdString(dialogTemplate.title) : title);
    const DialogUnits units(font_);
    const QSize size(units.X(dialogTemplate.widthUnits), units.Y(dialogTemplate.heightUnits));
    window_->resize(size);
    if (style_ != vlDMStyleResizableModal) window_->setFixedSize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and docks. On 1920 by 1040 at the origin, a 400
        // by 300 dialog is centred on (959, 519) and its top left lands at (760, 370).
        QRect placed(QPoint(), size);
        placed.moveCenter(screen->availableGeometry().center());
        window_->move(placed.topLeft());
    }
    // The starting size counts as already reported, so the window's first resize event sends no
    // bounds-changed notification.
    notifiedSize_ = size;
    frame_ = std::make_unique<DialogItem>(*this, ItemKind::kDialogFrame, vlDMDialogFrameItem, QRect());
    BuildItems(dialogTemplate);
}

Dialog::~Dialog() {
    timers_.clear();
    // Items delete their widgets themselves, so they must go while the window, the parent of those
    // widgets, still stands; the window would otherwise delete them first.
    items_.clear();
    frame_.reset();
    window_.reset();
    DialogManager::Instance().Unregister(this);
}

void Dialog::BuildItems(const DialogTemplate& dialogTemplate) {
    const DialogUnits units(font_);
    for (const TemplateItem& entry : dialogTemplate.items) {
        DialogItem* item = CreateItem(entry.type.c_str(), entry.id, units.ToPixels(entry.units));
        if (!item) continue;  // the template was checked when it was read
        item->SetText(QString::fromStdString(entry.caption));
        if (entry.border) item->SetFrameStyle(vlDMFrameSunken);
        if (entry.centredVertically) item->SetDisplayOption(vlDMDisplayVariant);
        item->Enable(entry.enabled);
        item->Show(entry.visible);
    }
}

QWidget* Dialog::Window() const {
    return window_.get();
}

VLErr Dialog::Run(VLDMDialogInitProc init, int32_t* endItem) {
    DialogManager& manager = DialogManager::Instance();
    manager.PushDialog(this);
    if (init) {
        DialogManager::CallbackScope scope;
        init(Ref());
    }
    if (!ended_ && !hiddenByPlugin_) window_->show();
    // Init may already have ended the run. Then the loop is not entered, since an exit asked of a
    // loop that is not running would be lost; running_ tells EndModal which case it is in.
    if (!ended_) {
        running_ = true;
        loop_.exec();
        running_ = false;
    }
    if (window_->isVisible()) manager.NotifyClosing(*this);
    if (destroyProc_) {
        DialogManager::CallbackScope scope;
        destroyProc_(Ref());
    }
    window_->hide();
    manager.PopDialog(this);
    *endItem = endItem_;
    return error_;
}

void Dialog::EndModal(int32_t itemId) {
    // The first end wins: after EndModal(1), a later EndModal(2) or an error changes neither
    // endItem_ nor error_.
    if (ended_) return;
    ended_ = true;
    endItem_ = itemId;
    if (running_) loop_.exit(0);
}

void Dialog::EndWithError(VLErr error) {
    if (ended_) return;
    error_ = error;
    EndModal(vlDMCancelItem);
}

bool Dialog::DeferWhileBusy(void (Dialog::*action)()) {
    DialogManager& manager = DialogManager::Instance();
    if (!manager.InCallback()) return false;
    // Captures the ref instead of this. The action runs from its start again, so it tests afresh
    // whatever changed while it waited.
    manager.WhenIdle([ref = Ref(), action] {
        if (Dialog* dialog = DialogManager::Instance().Live(ref)) (dialog->*action)();
    });
    return true;
}

void Dialog::Cancel() {
    if (!DeferWhileBusy(&Dialog::Cancel)) EndModal(vlDMCancelItem);
}

void Dialog::RequestClose() {
    if (DeferWhileBusy(&Dialog::RequestClose) || ended_) return;
    if (!notifyProc_) {
        Cancel();  // the default handling
        return;
    }
    // The dialog stays open unless the callback ends it.
    NotifyDialog(kVLDMCloseRequestNotifier);
}

void Dialog::PressDefaultButton() {
    for (const auto& item : items_) {
        if (item->Kind() == ItemKind::kDefaultButton && item->IsVisible() && item->IsEnabled()) {
            item->Click();
            return;
        }
    }
}

void Dialog::Show(bool visible) {
    // Hiding a window not yet on the screen, as init may do, is remembered so that Run leaves it
    // hidden; the event loop still runs.
    if (!visible && !window_->isVisible()) hiddenByPlugin_ = true;
    window_->setVisible(visible);
}

QRect Dialog::Bounds() const {
    return window_->geometry();
}

void Dialog::SetBounds(const QRect& bounds) {
    window_->setGeometry(bounds);
    // setGeometry may already have reported the change through WindowResized. If a running
    // callback held that back, the report is made here and the queued WindowResized later finds
    // the sizes equal. The size is read back because a fixed or minimum size can override the one
    // asked for.
    if (window_->size() != notifiedSize_) NotifyBoundsChanged();
}

void Dialog::SetMinimumSize(int32_t width, int32_t height) {
    // Other styles have a fixed size, which a new minimum would loosen.
    if (style_ == vlDMStyleResizableModal) window_->setMinimumSize(std::max(width, 0), std::max(height, 0));
}

void Dialog::WindowResized() {
    // Several resizes during one callback end in one notification: the first queued call reports
    // the final size and the rest find it already in notifiedSize_.
    if (window_->size() == notifiedSize_ || DeferWhileBusy(&Dialog::WindowResized)) return;
    NotifyBoundsChanged();
}

void Dialog::WindowShown() {
    if (shownOnce_) return;
    shownOnce_ = true;
    DialogManager::Instance().NotifyShown(*this);
}

void Dialog::NotifyBoundsChanged() {
    // Stored before the callback, so setting the same size again from inside it does not notify a
    // second time.
    notifiedSize_ = window_->size();
    if (notifyProc_) NotifyDialog(kVLDMBoundsChangedNotifier);  // the default handling does nothing
}

void Dialog::NotifyDialog(const char* notifierType) {
    Notifier notifier{frame_.get(), notifierType};
    DialogManager::CallbackScope scope;
    notifyProc_(Ref(), ToRef(&notifier));
}

DialogItem* Dialog::Item(int32_t id) const {
    if (id == vlDMDialogFrameItem) return frame_.get();
    for (const auto& item : items_)
        if (item->Id() == id) return item.get();
    return nullptr;
}

DialogItem* Dialog::CreateItem(const char* typeName, int32_t id, const QRect& bounds) {
    const std::optional<ItemKind> kind = KindOfTypeName(typeName);
    // Ids stay unique because Item returns the first match. The frame type is refused since the
    // constructor makes the one frame item.
    if (!kind || *kind == ItemKind::kDialogFrame || Item(id)) return nullptr;
    items_.push_back(std::make_unique<DialogItem>(*this, *kind, id, bounds));
    return items_.back().get();
}

void Dialog::DestroyItem(DialogItem* item) {
    std::erase_if(items_, [item](const auto& owned) { return owned.get() == item; });
}

void Dialog::TurnOffOtherRadioButtons(const DialogItem& on) {
    for (const auto& item : items_)
        if (item.get() != &on && item->Kind() == ItemKind::kRadioButton) item->SetBooleanValue(false);
}

DialogItem* Dialog::ItemAt(const QPoint& point) const {
    // Backwards, because later items lie on top; disabled items are found too.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        DialogItem* item = it->get();
        if (item->TakesPointer() && item->IsVisible() && item->Bounds().contains(point)) return item;
    }
    return nullptr;
}

DialogItem* Dialog::FocusItem() const {
    const QWidget* focus = QApplication::focusWidget();
    for (const auto& item : items_)
        if (focus && (item->Widget() == focus || item->Widget()->isAncestorOf(focus))) return item.get();
    return nullptr;
}

bool Dialog::Track(const Tracker& tracker) {
    if (!trackProc_ || !(actionMask_ & MaskBitOfAction(tracker.action))) return false;
    Tracker delivered = tracker;
    DialogManager::CallbackScope scope;
    return trackProc_(Ref(), ToRef(&delivered)) != 0;
}

VLDMTimerRef Dialog::CreateTimer(int32_t periodMs, VLDMTimerProc proc) {
    auto owned = std::make_unique<Timer>();
    Timer* timer = owned.get();
    timer->timer = new QTimer;
    timer->proc = proc;
    timer->timer->setSingleShot(true);
    QObject::connect(timer->timer, &QTimer::timeout, window_.get(), [this, timer] { FireTimer(timer); });
    timer->timer->start(std::max(periodMs, 0));
    timers_.emplace(timer, std::move(owned));
    return reinterpret_cast<VLDMTimerRef>(timer);
}

void Dialog::CancelTimer(VLDMTimerRef timer) {
    // The ref is only compared as a key, so one that has fired or been cancelled matches nothing.
    timers_.erase(reinterpret_cast<Timer*>(timer));
}

void Dialog::FireTimer(Timer* timer) {
    DialogManager& manager = DialogManager::Instance();
    if (manager.InCallback()) {
        manager.WhenIdle([ref = Ref(), timer] {
            Dialog* dialog = DialogManager::Instance().Live(ref);
            // The timer may have been cancelled while it waited.
            if (dialog && dialog->timers_.count(timer)) dialog->FireTimer(timer);
        });
        return;
    }
    // The timer ends as it fires; cancelling it in its callback does nothing.
    std::unique_ptr<Timer> fired = std::move(timers_.at(timer));
    timers_.erase(timer);
    // A timer that falls due after the run has ended is dropped without a call.
    if (ended_ || !fired->proc) return;
    DialogManager::CallbackScope scope;
    fired->proc(Ref(), reinterpret_cast<VLDMTimerRef>(timer));
}

QPixmap Dialog::Picture(int32_t pictureId) const {
    const std::span<const uint8_t> bytes =
        DialogManager::Instance().ResourceBytes(plugin_, kVLResourcePicture, pictureId);
    QPixmap picture;
    if (!bytes.empty()) picture.loadFromData(bytes.data(), uint(bytes.size()), "PNG");
    return picture;
}

QCursor Dialog::CursorOf(int32_t cursorId) const {
    if (cursorId == vlDMCursorWait) return QCursor(Qt::WaitCursor);
    if (cursorId < 0) return QCursor(Qt::ArrowCursor);
    const std::span<const uint8_t> bytes =
        DialogManager::Instance().ResourceBytes(plugin_, kVLResourceCursor, cursorId);
    QPixmap shape;
    if (bytes.size() <= kCursorHeaderSize ||
        !shape.loadFromData(bytes.data() + kCursorHeaderSize, uint(bytes.size() - kCursorHeaderSize), "PNG"))
        return QCursor(Qt::ArrowCursor);
    // The shift binds before the or: bytes 08 00 give 8 and FF FF give -1. Qt puts a negative hot
    // spot at the centre of the picture.
    const int hotX = int16_t(bytes[0] | bytes[1] << 8);
    const int hotY = int16_t(bytes[2] | bytes[3] << 8);
    return QCursor(shape, hotX, hotY);
}

QFont Dialog::SmallFont() const {
    QFont small = font_;
    small.setPointSizeF(font_.pointSizeF() - kSmallFontStep);
    return small;
}

}  // namespace vl::host
