/*
 * Builds the dialog for opening photos and runs it. The two functions share one QSettings entry:
 * an accepted choice stores its folder, and the next dialog built starts there. Cancelling leaves
 * the entry as it was.
 */
#include "app/PhotoChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/PhotoLoader.h"
#include "dialogs/DialogManager.h"

namespace vl::host {

namespace {

constexpr char kFolderSetting[] = "open/folder";

}  // namespace

std::unique_ptr<QFileDialog> MakePhotoDialog() {
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Open Photos"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    SizeFileDialog(*dialog);
    dialog->setNameFilters({QStringLiteral("Photos (%1)").arg(QString::fromLatin1(kPhotoNamePatterns)),
                            QStringLiteral("All files (*)")});
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString last = QSettings().value(kFolderSetting).toString();
    // A remembered folder that has since been deleted fails isDir(), so the choice falls to
    // Pictures, and to the home folder when that is missing too.
    dialog->setDirectory(!last.isEmpty() && QFileInfo(last).isDir()           ? last
                         : !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures
                                                                              : QDir::homePath());
    return dialog;
}

QStringList ChoosePhotos() {
    const std::unique_ptr<QFileDialog> dialog = MakePhotoDialog();
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList photos = dialog->selectedFiles();
    // The first photo's folder stands for the whole choice: "/photos/hill/a.jpg" stores
    // "/photos/hill".
    if (!photos.isEmpty()) QSettings().setValue(kFolderSetting, QFileInfo(photos.front()).absolutePath());
    return photos;
}

}  // namespace vl::host
