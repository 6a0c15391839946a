/*
 * Proposes a file name and runs the save dialog until it gives a name in a known format or the
 * user cancels. The extension of an accepted name is kept in QSettings and shapes the proposal the
 * next time a path is asked for. An unattended run returns its first answer before the format
 * check, so it neither shows the message nor changes the remembered extension.
 */
#include "app/PanoramaSaveDialog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include "app/CompositeWriter.h"
#include "app/HostScript.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogManager.h"

namespace vl::host {

namespace {

constexpr char kPrompt[] = "Save Panorama";
// The save-file dialog's type list: "description\0.extension\0" each.
constexpr char kPanoramaTypes[] =
    "JPEG image (*.jpg *.jpeg)\0.jpg\0"
    "PNG image\0.png\0"
    "TIFF image (*.tif *.tiff)\0.tif\0"
    "OpenRaster image, every photo a layer\0.ora\0";
// Held without its dot, as the stored setting is; DefaultPanoramaName puts the dot in.
constexpr char kFirstExtension[] = "jpg";
constexpr char kNameSuffix[] = "panorama";
// The format chosen last, as its extension.
constexpr char kExtensionSetting[] = "panorama/extension";

}  // namespace

std::string DefaultPanoramaName(const std::string& folder, const std::string& extension) {
    const std::string folderName = FileNameOf(folder);
    // The hyphen comes with the folder name, so an empty one leaves no leading hyphen.
    return (folderName.empty() ? std::string() : folderName + "-") + kNameSuffix + "." + extension;
}

std::optional<std::string> AskForPanoramaPath(const std::string& firstPhoto) {
    DialogManager& manager = DialogManager::Instance();
    QSettings settings;
    // Read once before the loop, so after a refused name the dialog proposes the same default
    // again.
    const std::string extension = settings.value(kExtensionSetting, kFirstExtension).toString().toStdString();
    const std::string folder = FolderOf(firstPhoto);
    for (;;) {
        const std::optional<std::string> path =
            manager.SaveFile(kPrompt, kPanoramaTypes, QString::fromStdString(folder),
                             QString::fromStdString(DefaultPanoramaName(folder, extension)));
        // A script's answer is written as it is: a wrong one fails there.
        if (!path || manager.Unattended()) return path;
        if (IsCompositeFormat(*path)) {
            // suffix() takes what follows the last dot, so "Hill.v2.JPG" is remembered as "jpg".
            settings.setValue(kExtensionSetting, QFileInfo(QString::fromStdString(*path)).suffix().toLower());
            return path;
        }
        const DialogManager::CallbackScope busy;  // the message's own loop must not call the plug-in
        Dialog* open = manager.CurrentDialog();
        QMessageBox::warning(open ? open->Window() : nullptr, kPrompt,
                             QString("Vistaloom cannot write '%1': choose a name ending in .jpg, .png, "
                                     ".tif or .ora.")
                                 .arg(QFileInfo(QString::fromStdString(*path)).fileName()));
    }
}

}  // namespace vl::host
