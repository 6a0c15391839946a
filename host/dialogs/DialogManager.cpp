/*
 * Holds the process-wide state that running dialogs share and opens the alerts and file dialogs
 * shown on the plug-in's behalf. The stack of dialogs filled by PushDialog and PopDialog decides
 * which window is the parent of an alert and whose screen is reported. A depth counter tells
 * whether the plug-in is being called: work handed in meanwhile is queued, and the end of the
 * outermost scope posts one flush that replays captured keys and then runs the queue. Alerts and
 * file dialogs open such a scope themselves, because their own event loops would otherwise let
 * that work through. In unattended runs they return before any window is made.
 */
#include "dialogs/DialogManager.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstring>
#include <utility>

#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/Drawer.h"
#include "dialogs/InputRouter.h"
#include "services/ProgressLine.h"

namespace vl::host {

DialogManager& DialogManager::Instance() {
    static DialogManager manager;
    return manager;
}

DialogManager::DialogManager() = default;

// The router is held by a raw pointer and created on demand, so it may still be null here, which
// delete accepts.
DialogManager::~DialogManager() {
    delete router_;
}

const VLResource* DialogManager::FindResource(VLDMPluginRef plugin, uint32_t type, int32_t number) const {
    const auto table = tables_.find(plugin);
    return table == tables_.end() ? nullptr : VLFindResource(table->second, type, number);
}

std::span<const uint8_t> DialogManager::ResourceBytes(VLDMPluginRef plugin, uint32_t type,
                                                      int32_t number) const {
    // The span only points into the plug-in's table and copies nothing, so it is valid no longer
    // than that table. An unknown plug-in, an unknown resource and a resource without data all
    // give an empty span.
    const VLResource* resource = FindResource(plugin, type, number);
    if (!resource || !resource->data) return {};
    return {static_cast<const uint8_t*>(resource->data), resource->size};
}

VLDMIconRef DialogManager::Icon(VLDMPluginRef plugin, int32_t pictureId) {
    // The lookup inserts an empty entry for a new key. It is filled on success and erased again on
    // failure, so a missing or undecodable picture leaves nothing behind and is tried anew at the
    // next call.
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
    // The handle is only compared with the addresses of the pictures held here and not
    // dereferenced, so a foreign value gives null.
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
    // Removes the dialog wherever it stands in the stack, not just at its end, so dialogs may
    // finish out of order.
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
    // The decrement stands first so that it happens at every scope end. With two nested scopes the
    // inner end goes from 2 to 1 and posts nothing; the outer one reaches 0 and posts, unless a
    // flush is already on its way.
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
    // Cleared before the depth check: if a callback is running now, the end of its scope must find
    // the flag down to be able to post the next flush.
    idleFlushPosted_ = false;
    if (callbackDepth_ > 0) return;  // the scope that ends the callback posts again
    if (router_) router_->ReplayPendingKeys();
    while (!idleWork_.empty() && callbackDepth_ == 0) {
        // The entry is taken off the queue before it runs, since the work may itself queue more or
        // bring about another flush, which must not meet it again.
        auto work = std::move(idleWork_.front());
        idleWork_.pop_front();
        work();
    }
}

Dialog* DialogManager::Live(VLDMDialogRef ref) const {
    // The reference is only looked up by its address in the set of registered dialogs before
    // anyone uses it as a pointer; null or an unregistered address gives null. The other lookups
    // work the same way.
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
        ProgressLine::StandardError().Print("alert: " + text.toStdString());
        if (alertHook_) alertHook_(text, error);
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

bool DialogManager::ConfirmAlert(const QString& text, const QString& confirm) {
    if (unattended_) {
        ProgressLine::StandardError().Print("alert: " + text.toStdString());
        return true;
    }
    CallbackScope busy;  // the alert's own event loop must not call the plug-in
    QWidget* parent = CurrentDialog() ? CurrentDialog()->Window() : nullptr;
    QMessageBox question(QMessageBox::Warning, parent ? parent->windowTitle() : QString(), text,
                         QMessageBox::NoButton, parent);
    QPushButton* goAhead = question.addButton(confirm, QMessageBox::DestructiveRole);
    // Cancel is the default button, so pressing Enter at once does not go ahead. Any way of
    // closing the box other than the confirm button returns false.
    question.setDefaultButton(question.addButton(QMessageBox::Cancel));
    question.exec();
    return question.clickedButton() == goAhead;
}

void DialogManager::ErrorAlert(const QString& text) {
    Alert(text, true);
}

void DialogManager::MessageAlert(const QString& text) {
    Alert(text, false);
}

namespace {

constexpr QSize kFileDialogSize(900, 560);
constexpr double kMostOfTheScreen = 0.8;

}  // namespace

void SizeFileDialog(QWidget& dialog) {
    // Width and height are limited separately: with 1280 by 600 available, the limit is 1024 by
    // 480 and the dialog becomes 900 by 480.
    QSize size = kFileDialogSize;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * kMostOfTheScreen);
    dialog.resize(size);
    // Qt's own dialog keeps its columns narrow whatever its size: the size,
    // type and date columns fit what they show, the names take the rest.
    for (QTreeView* list : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all sections, which would otherwise set the name column back to
        // fitting its contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

namespace {

// One type of a save-file dialog's type list "description\0.ext\0...\0".
struct FileType {
    QString filter;     // as Qt shows it: "description (*.ext)"
    QString extension;  // without its dot
};

// Reads pairs of strings until an empty description. For "PNG image\0.png\0" the filter is "PNG
// image (*.png)" and the extension "png"; a description that already contains "*.png" is kept as
// it is.
std::vector<FileType> FileTypes(const char* typeList) {
    std::vector<FileType> types;
    const char* p = typeList;
    while (p && *p) {
        const QString description = QString::fromUtf8(p);
        p += std::strlen(p) + 1;
        QString extension = QString::fromUtf8(p);
        // An empty extension is not stepped over: p stays on its terminator, which ends the loop.
        if (*p) p += std::strlen(p) + 1;
        const QString pattern = "*" + extension;
        if (extension.startsWith('.')) extension.remove(0, 1);
        types.push_back(
            {description.contains(pattern) ? description : description + " (" + pattern + ")", extension});
    }
    return types;
}

// The chosen type's extension goes to a name typed without one, and
// replaces the extension of the name in the dialog when another type is
// chosen: the file is written in the format the dialog shows.
void FollowChosenType(QFileDialog& dialog, const std::vector<FileType>& types, const QString& name) {
    QStringList filters;
    for (const FileType& type : types) filters << type.filter;
    dialog.setNameFilters(filters);
    const QString suffix = QFileInfo(name).suffix();
    const auto named = std::find_if(types.begin(), types.end(), [&](const FileType& type) {
        return suffix.compare(type.extension, Qt::CaseInsensitive) == 0;
    });
    // The type matching the name's suffix wins, whatever its case: "clip.MOV" selects a "mov"
    // type. Otherwise the first type is taken, and an empty list leaves the dialog without a
    // default suffix.
    const FileType* chosen = named != types.end() ? &*named : types.empty() ? nullptr : &types.front();
    if (!chosen) return;
    dialog.selectNameFilter(chosen->filter);
    dialog.setDefaultSuffix(chosen->extension);
    // The types are captured by copy because the caller passes a temporary that is gone before the
    // dialog runs.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, types](const QString& filter) {
        const auto type =
            std::find_if(types.begin(), types.end(), [&](const FileType& t) { return t.filter == filter; });
        if (type == types.end()) return;
        dialog.setDefaultSuffix(type->extension);
        const QStringList typed = dialog.selectedFiles();
        // With no file chosen, Qt may report the folder shown, which must not be renamed.
        if (typed.isEmpty() || QFileInfo(typed.front()).isDir()) return;
        const QFileInfo file(typed.front());
        // Only the last suffix is replaced: "shot.v2.mp4" becomes "shot.v2.mov".
        dialog.selectFile(file.completeBaseName() + "." + type->extension);
    });
}

}  // namespace

std::optional<std::string> DialogManager::SaveFile(const QString& prompt, const char* typeList,
                                                   const QString& folder, const QString& defaultName) {
    // Taken and cleared in one step, so a suggestion serves a single call, even an unattended one
    // that does not use it.
    const QString suggested = std::exchange(suggestedSave_, QString());
    if (unattended_) {
        if (saveAnswers_.empty()) {
            ProgressLine::StandardError().Print("save-file dialog \"" + prompt.toStdString() +
                                                "\": no answer given, cancelled");
            return std::nullopt;
        }
        auto answer = std::move(saveAnswers_.front());
        saveAnswers_.pop_front();
        // A file dialog answers with an absolute path, which the plug-in
        // keeps paths in the composition relative to; a relative answer
        // means the current folder, as on a command line.
        if (answer) answer = QFileInfo(QString::fromStdString(*answer)).absoluteFilePath().toStdString();
        return answer;
    }
    CallbackScope busy;
    QFileDialog dialog(CurrentDialog() ? CurrentDialog()->Window() : nullptr, prompt);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    SizeFileDialog(dialog);
    const QFileInfo start(suggested.isEmpty() ? QDir(folder).filePath(defaultName) : suggested);
    // Without a suggestion or a folder, the dialog keeps the directory Qt opens it in.
    if (!suggested.isEmpty() || !folder.isEmpty()) dialog.setDirectory(start.absolutePath());
    FollowChosenType(dialog, FileTypes(typeList), start.fileName());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void DialogManager::NotePluginSave(const std::string& path) {
    const int64_t number = lastPluginSave_ ? lastPluginSave_->number + 1 : 1;
    // The file's identity is read at this moment, so the call has to come before the plug-in
    // writes to the path.
    lastPluginSave_ = PluginSave{path, IdentityOf(path), userActions_, number};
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
    // Bottom and right are computed from the size because QRect's own bottom() and right() lie one
    // pixel short. An area of 1440 by 875 at (0, 25) gives top 25, left 0, bottom 900, right 1440.
    return VLHostRect{area.top(), area.left(), area.top() + area.height(), area.left() + area.width()};
}

void DialogManager::SetGlobalCursor(int32_t cursor) {
    const bool wait = cursor == vlDMCursorWait;
    // Qt stacks override cursors, so a repeated request must not push a second one: each restore
    // below undoes exactly one push. Changes between cursors other than the wait cursor have no
    // effect here.
    if (wait == waitCursor_) return;
    waitCursor_ = wait;
    if (wait)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace vl::host
