#include "dialogs/DialogManager.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/Drawer.h"
#include "dialogs/InputRouter.h"

namespace vl::host {

DialogManager& DialogManager::Instance() {
    static DialogManager manager;
    return manager;
}

DialogManager::DialogManager() = default;

DialogManager::~DialogManager() {
    delete router_;
}

const VLResource* DialogManager::FindResource(VLDMPluginRef plugin, uint32_t type, int32_t number) const {
    const auto table = tables_.find(plugin);
    return table == tables_.end() ? nullptr : VLFindResource(table->second, type, number);
}

std::span<const uint8_t> DialogManager::ResourceBytes(VLDMPluginRef plugin, uint32_t type,
                                                      int32_t number) const {
    const VLResource* resource = FindResource(plugin, type, number);
    if (!resource || !resource->data) return {};
    return {static_cast<const uint8_t*>(resource->data), resource->size};
}

VLDMIconRef DialogManager::Icon(VLDMPluginRef plugin, int32_t pictureId) {
    std::unique_ptr<QPixmap>& icon = icons_[{plugin, pictureId}];
    if (!icon) {
        const std::span<const uint8_t> bytes = ResourceBytes(plugin, kVLResourcePicture, pictureId);
        auto picture = std::make_unique<QPixmap>();
        if (bytes.empty() || !picture->loadFromData(bytes.data(), uint(bytes.size()), "PNG")) {
            icons_.erase({plugin, pictureId});
            return nullptr;
        }
        icon = std::move(picture);
    }
    return reinterpret_cast<VLDMIconRef>(icon.get());
}

const QPixmap* DialogManager::IconPicture(VLDMIconRef icon) const {
    for (const auto& [key, picture] : icons_)
        if (reinterpret_cast<VLDMIconRef>(picture.get()) == icon) return picture.get();
    return nullptr;
}

InputRouter& DialogManager::Router() {
    if (!router_) router_ = new InputRouter;
    return *router_;
}

void DialogManager::PushDialog(Dialog* dialog) {
    Router();  // installs the input routing before the first window exists
    dialogs_.push_back(dialog);
}

void DialogManager::PopDialog(Dialog* dialog) {
    std::erase(dialogs_, dialog);
    if (router_) router_->Forget(*dialog);
}

void DialogManager::NotifyShown(Dialog& dialog) {
    if (shownHook_) shownHook_(dialog);
}

DialogManager::CallbackScope::CallbackScope() {
    ++Instance().callbackDepth_;
}

DialogManager::CallbackScope::~CallbackScope() {
    DialogManager& manager = Instance();
    if (--manager.callbackDepth_ == 0 && !manager.idleFlushPosted_ &&
        (!manager.idleWork_.empty() || (manager.router_ && manager.router_->HasCapturedKeys()))) {
        // Keys typed during the callback and held-back events follow once
        // control is back in the event loop.
        manager.idleFlushPosted_ = true;
        QTimer::singleShot(0, qApp, [&manager] { manager.FlushIdleWork(); });
    }
}

void DialogManager::WhenIdle(std::function<void()> work) {
    if (callbackDepth_ == 0) {
        work();
        return;
    }
    idleWork_.push_back(std::move(work));
}

void DialogManager::FlushIdleWork() {
    idleFlushPosted_ = false;
    if (callbackDepth_ > 0) return;  // the scope that ends the callback posts again
    if (router_) router_->ReplayPendingKeys();
    while (!idleWork_.empty() && callbackDepth_ == 0) {
        auto work = std::move(idleWork_.front());
        idleWork_.pop_front();
        work();
    }
}

Dialog* DialogManager::Live(VLDMDialogRef ref) const {
    auto* dialog = reinterpret_cast<Dialog*>(ref);
    return liveDialogs_.count(dialog) ? dialog : nullptr;
}

DialogItem* DialogManager::Live(VLDMItemRef ref) const {
    auto* item = reinterpret_cast<DialogItem*>(ref);
    return liveItems_.count(item) ? item : nullptr;
}

Drawer* DialogManager::Live(VLDMDrawerRef ref) const {
    auto* drawer = reinterpret_cast<Drawer*>(ref);
    return liveDrawers_.count(drawer) ? drawer : nullptr;
}

Drawer* DialogManager::DrawerOfPort(VLDMPlatformPort port) const {
    auto* drawer = static_cast<Drawer*>(port);
    return liveDrawers_.count(drawer) ? drawer : nullptr;
}

void DialogManager::Alert(const QString& text, bool error) {
    if (unattended_) {
        std::fprintf(stderr, "alert: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    CallbackScope busy;  // the alert's own event loop must not call the plug-in
    QWidget* parent = CurrentDialog() ? CurrentDialog()->Window() : nullptr;
    const QString title = parent ? parent->windowTitle() : QString();
    if (error)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

void DialogManager::ErrorAlert(const QString& text) {
    Alert(text, true);
}

void DialogManager::MessageAlert(const QString& text) {
    Alert(text, false);
}

namespace {

// "description\0.ext\0...\0" as Qt name filters and the first extension.
QStringList NameFilters(const char* typeList, QString* firstExtension) {
    QStringList filters;
    const char* p = typeList;
    while (p && *p) {
        const QString description = QString::fromUtf8(p);
        p += std::strlen(p) + 1;
        const QString extension = QString::fromUtf8(p);
        if (*p) p += std::strlen(p) + 1;
        if (firstExtension->isEmpty()) *firstExtension = extension;
        const QString pattern = "*" + extension;
        filters << (description.contains(pattern) ? description : description + " (" + pattern + ")");
    }
    return filters;
}

}  // namespace

std::optional<std::string> DialogManager::SaveFile(const QString& prompt, const char* typeList,
                                                   const QString& folder, const QString& defaultName) {
    if (unattended_) {
        if (saveAnswers_.empty()) {
            std::fprintf(stderr, "save-file dialog \"%s\": no answer given, cancelled\n",
                         prompt.toUtf8().constData());
            return std::nullopt;
        }
        auto answer = std::move(saveAnswers_.front());
        saveAnswers_.pop_front();
        return answer;
    }
    CallbackScope busy;
    QString extension;
    QFileDialog dialog(CurrentDialog() ? CurrentDialog()->Window() : nullptr, prompt);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(NameFilters(typeList, &extension));
    if (extension.startsWith('.')) dialog.setDefaultSuffix(extension.mid(1));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

namespace {

// A headless run has no screen of its own; it reports a common wide desktop
// so that unattended runs lay the dialog out as a user would see it.
constexpr char kOffscreenPlatform[] = "offscreen";
constexpr int kOffscreenDesktopWidth = 1280;
constexpr int kOffscreenDesktopHeight = 800;

}  // namespace

VLHostRect DialogManager::ScreenBounds() const {
    if (QGuiApplication::platformName() == QLatin1String(kOffscreenPlatform))
        return VLHostRect{0, 0, kOffscreenDesktopHeight, kOffscreenDesktopWidth};
    QScreen* screen = CurrentDialog() && CurrentDialog()->Window()->screen()
                          ? CurrentDialog()->Window()->screen()
                          : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return VLHostRect{area.top(), area.left(), area.top() + area.height(), area.left() + area.width()};
}

void DialogManager::SetGlobalCursor(int32_t cursor) {
    const bool wait = cursor == vlDMCursorWait;
    if (wait == waitCursor_) return;
    waitCursor_ = wait;
    if (wait)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace vl::host
