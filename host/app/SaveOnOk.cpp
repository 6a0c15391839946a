/*
 * Hooks into the dialogs' OK for as long as the object lives and settles two saves before the
 * dialog may close. The panorama path is asked first and kept for the caller. The composition
 * follows only if the last save or the opened file no longer matches the user's action count. The
 * hook's result decides the outcome: true lets OK go on, false keeps the dialog open, and the next
 * OK asks for both again.
 */
#include "app/SaveOnOk.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "app/HostScript.h"
#include "app/PanoramaSaveDialog.h"
#include "dialogs/AutoPlacer.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogItem.h"
#include "dialogs/DialogManager.h"
#include "dialogs/FileIdentity.h"

namespace vl::host {

namespace {

constexpr char kCompositionExtension[] = "vlm";

}  // namespace

SaveOnOk::SaveOnOk(SaveOnOkOptions options) : options_(std::move(options)) {
    // The hook holds this object's address, so the destructor has to take it out before the object
    // goes.
    DialogManager::Instance().SetOkHook([this](Dialog& dialog) { return OnOk(dialog); });
}

SaveOnOk::~SaveOnOk() {
    DialogManager::Instance().SetOkHook(nullptr);
}

bool SaveOnOk::OnOk(Dialog& dialog) {
    const DialogManager& manager = DialogManager::Instance();
    if (manager.Unattended() && !manager.HasSaveFileAnswer()) return true;
    asked_ = true;
    // Comes before the composition steps because SuggestedComposition may build its name from this
    // path. A cancelled dialog leaves it empty and the composition is still offered.
    panorama_ = AskForPanoramaPath(options_.firstPhoto);
    if (CompositionSaved() || !WantsComposition(dialog)) return true;
    return SaveComposition(dialog);
}

bool SaveOnOk::CompositionSaved() const {
    const DialogManager& manager = DialogManager::Instance();
    // Any action after the save makes the counts differ; an unchanged file identity means that
    // save wrote nothing.
    if (const auto& save = manager.LastPluginSave())
        return manager.UserActions() == save->actions && IdentityOf(save->path) != save->before;
    return !options_.composition.empty() && manager.UserActions() == 0;
}

QString SaveOnOk::SuggestedComposition() const {
    if (const auto& save = DialogManager::Instance().LastPluginSave())
        return QString::fromStdString(save->path);
    if (!options_.composition.empty()) return QString::fromStdString(options_.composition);
    if (panorama_) {
        const QFileInfo file(QString::fromStdString(*panorama_));
        // Only the last suffix is replaced: trip.day1.jpg suggests trip.day1.vlm.
        return file.dir().filePath(file.completeBaseName() + "." + kCompositionExtension);
    }
    const std::string folder = FolderOf(options_.firstPhoto);
    return QString::fromStdString(folder + "/" + DefaultPanoramaName(folder, kCompositionExtension));
}

bool SaveOnOk::WantsComposition(Dialog& dialog) const {
    const DialogManager& manager = DialogManager::Instance();
    if (manager.Unattended()) return manager.HasSaveFileAnswer();
    const DialogManager::CallbackScope busy;  // the question's own loop must not call the plug-in
    QMessageBox question(QMessageBox::Question, QStringLiteral("Save Composition"),
                         QStringLiteral("Save the arrangement as a composition too?"), QMessageBox::NoButton,
                         dialog.Window());
    question.setInformativeText(
        QStringLiteral("A composition keeps every photo's place, so that you can open the panorama "
                       "again and change it."));
    QPushButton* save = question.addButton(QStringLiteral("Save Composition…"), QMessageBox::AcceptRole);
    question.addButton(QStringLiteral("Don't Save"), QMessageBox::RejectRole);
    question.setDefaultButton(save);
    question.exec();
    // Closing the box without choosing counts as not saving.
    return question.clickedButton() == save;
}

bool SaveOnOk::SaveComposition(Dialog& dialog) const {
    DialogItem* button = dialog.Item(kLayoutSaveComposition);
    if (!button || !button->IsEnabled() || !button->IsVisible()) return true;
    DialogManager& manager = DialogManager::Instance();
    // Compared by number, not path, so saving again to the same file still counts as new: 2 before
    // and 3 after is a save, 2 and 2 is none.
    const int64_t savesBefore = manager.LastPluginSave() ? manager.LastPluginSave()->number : 0;
    manager.SuggestNextSaveFile(SuggestedComposition());
    // The outcome is read right after this call, so the save must have ended when it returns.
    button->Click();
    manager.SuggestNextSaveFile(QString());
    const auto& save = manager.LastPluginSave();
    if (!save || save->number == savesBefore) return true;  // the save was cancelled: OK goes on
    // A failed save was shown by the plug-in; the arrangement stays open.
    return IdentityOf(save->path) != save->before;
}

}  // namespace vl::host
