// The host's dialog manager: runs the plug-in's dialogs on Qt Widgets and
// serves the dialog manager suites of VLDialogSuites.h. One per process,
// used on the GUI thread only; a QApplication must exist while dialogs run.
//
// Callbacks into the plug-in are counted: while one runs (a long operation
// polling the keyboard, an alert), events from the window system that would
// call the plug-in again are held back (timers, resizes, closing) or, for
// the dialog's window, taken apart by the input router (keys wait in the key
// queue, pointer input is dropped), and delivered once no callback runs.
#pragma once

#include <QPixmap>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VLDialogSuites.h"
#include "VLResources.h"
#include "dialogs/FileIdentity.h"

class QWidget;

namespace vl::host {

class Dialog;
class DialogItem;
class Drawer;
class InputRouter;

// Gives a file dialog the size that shows whole names, sizes and dates:
// kFileDialogSize, or most of the screen when that is smaller.
void SizeFileDialog(QWidget& dialog);

class DialogManager {
public:
    static DialogManager& Instance();

    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // The resource table of the plug-in that `plugin` refers to (its exported
    // table); it must stay valid while dialogs of that plug-in run.
    void RegisterPlugin(VLDMPluginRef plugin, const VLResource* table) { tables_[plugin] = table; }
    void UnregisterPlugin(VLDMPluginRef plugin) { tables_.erase(plugin); }
    // Resource (type, number) of a plug-in, or null.
    const VLResource* FindResource(VLDMPluginRef plugin, uint32_t type, int32_t number) const;
    // The bytes of a resource; empty when there is none.
    std::span<const uint8_t> ResourceBytes(VLDMPluginRef plugin, uint32_t type, int32_t number) const;

    // Icons of "PNGI" pictures, made once per (plug-in, picture) and kept
    // for the life of the program; null when the picture is missing or no PNG.
    VLDMIconRef Icon(VLDMPluginRef plugin, int32_t pictureId);
    // The picture of an icon this manager made, or null.
    const QPixmap* IconPicture(VLDMIconRef icon) const;

    // Unattended runs: alerts are answered at once and printed on stderr as
    // "alert: TEXT"; the save-file dialog takes the queued answers.
    void SetUnattended(bool unattended) { unattended_ = unattended; }
    bool Unattended() const { return unattended_; }
    // Queues the answer for the next save-file dialog: a path (a relative one
    // names a file of the current folder), or nullopt to cancel.
    void QueueSaveFileAnswer(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }
    bool HasSaveFileAnswer() const { return !saveAnswers_.empty(); }
    // The next save-file dialog a user sees starts at this path (its folder
    // and name) instead of the caller's; empty: none.
    void SuggestNextSaveFile(QString path) { suggestedSave_ = std::move(path); }

    // What the user did in a dialog: a pointer press or a key stroke, other
    // than those that press OK. Tells whether anything may have changed
    // since a save.
    void CountUserAction() { ++userActions_; }
    int64_t UserActions() const { return userActions_; }
    // The plug-in's last save-file dialog that was answered with a path:
    // the path, the file that stood there before, the user actions counted
    // until then and its number among such answers (from 1).
    struct PluginSave {
        std::string path;
        std::optional<FileIdentity> before;
        int64_t actions = 0;
        int64_t number = 0;
    };
    void NotePluginSave(const std::string& path);
    const std::optional<PluginSave>& LastPluginSave() const { return lastPluginSave_; }

    // Asked when OK is about to end a dialog by its default handling;
    // false keeps the dialog open. Runs while no callback of the plug-in
    // does, so it may show windows and press the dialog's buttons.
    void SetOkHook(std::function<bool(Dialog&)> hook) { okHook_ = std::move(hook); }
    bool MayEndWithOk(Dialog& dialog) { return !okHook_ || okHook_(dialog); }

    // Called for every dialog whose window is still shown just before it
    // closes (the driver's closing screenshot).
    void SetClosingHook(std::function<void(Dialog&)> hook) { closingHook_ = std::move(hook); }
    void NotifyClosing(Dialog& dialog) {
        if (closingHook_) closingHook_(dialog);
    }
    // Called with the text of every alert of an unattended run, and whether
    // it is an error alert.
    void SetAlertHook(std::function<void(const QString&, bool error)> hook) { alertHook_ = std::move(hook); }

    // The dialog of the innermost modal run, or null.
    Dialog* CurrentDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back(); }
    // Called by every dialog run as it starts and ends.
    void PushDialog(Dialog* dialog);
    void PopDialog(Dialog* dialog);
    // Called whenever the text of an item changes (the driver echoes the status line).
    void SetTextHook(std::function<void(const DialogItem&, const QString&)> hook) {
        textHook_ = std::move(hook);
    }
    void NotifyTextChanged(const DialogItem& item, const QString& text) {
        if (textHook_) textHook_(item, text);
    }
    // Called once the window of a dialog is first shown (the script driver starts there).
    void SetShownHook(std::function<void(Dialog&)> hook) { shownHook_ = std::move(hook); }
    void NotifyShown(Dialog& dialog);

    // Callback accounting. A scope counts one callback into the plug-in.
    class CallbackScope {
    public:
        CallbackScope();
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;
    };
    bool InCallback() const { return callbackDepth_ > 0; }
    // Runs work now when no callback runs, else once the last one returned.
    void WhenIdle(std::function<void()> work);

    // Current modifier bits (vlDMMod...), kept from the latest input.
    int32_t Modifiers() const { return modifiers_; }
    void SetModifiers(int32_t modifiers) { modifiers_ = modifiers; }

    // Handle checks: dialogs, items and drawers register while they live.
    void Register(Dialog* dialog) { liveDialogs_.insert(dialog); }
    void Unregister(Dialog* dialog) { liveDialogs_.erase(dialog); }
    void Register(DialogItem* item) { liveItems_.insert(item); }
    void Unregister(DialogItem* item) { liveItems_.erase(item); }
    void Register(Drawer* drawer) { liveDrawers_.insert(drawer); }
    void Unregister(Drawer* drawer) { liveDrawers_.erase(drawer); }
    Dialog* Live(VLDMDialogRef ref) const;
    DialogItem* Live(VLDMItemRef ref) const;
    Drawer* Live(VLDMDrawerRef ref) const;
    // The drawer whose platform port this is, or null.
    Drawer* DrawerOfPort(VLDMPlatformPort port) const;

    // Basic suite services.
    void ErrorAlert(const QString& text);
    void MessageAlert(const QString& text);
    // Whether the user went ahead (the button captioned confirm) rather than
    // cancelled; unattended runs go ahead at once, printing the question.
    bool ConfirmAlert(const QString& text, const QString& confirm);
    // The chosen path, or nullopt when cancelled.
    std::optional<std::string> SaveFile(const QString& prompt, const char* typeList, const QString& folder,
                                        const QString& defaultName);
    VLHostRect ScreenBounds() const;
    void SetGlobalCursor(int32_t cursor);

    InputRouter& Router();

private:
    DialogManager();
    ~DialogManager();

    void Alert(const QString& text, bool error);
    void FlushIdleWork();

    std::unordered_map<VLDMPluginRef, const VLResource*> tables_;
    std::map<std::pair<VLDMPluginRef, int32_t>, std::unique_ptr<QPixmap>> icons_;
    bool unattended_ = false;
    std::deque<std::optional<std::string>> saveAnswers_;
    QString suggestedSave_;
    int64_t userActions_ = 0;
    std::optional<PluginSave> lastPluginSave_;
    std::function<bool(Dialog&)> okHook_;
    std::vector<Dialog*> dialogs_;
    std::function<void(Dialog&)> shownHook_;
    std::function<void(Dialog&)> closingHook_;
    std::function<void(const QString&, bool)> alertHook_;
    std::function<void(const DialogItem&, const QString&)> textHook_;
    int callbackDepth_ = 0;
    std::deque<std::function<void()>> idleWork_;
    bool idleFlushPosted_ = false;
    int32_t modifiers_ = 0;
    bool waitCursor_ = false;
    std::unordered_set<Dialog*> liveDialogs_;
    std::unordered_set<DialogItem*> liveItems_;
    std::unordered_set<Drawer*> liveDrawers_;
    InputRouter* router_ = nullptr;
};

}  // namespace vl::host
