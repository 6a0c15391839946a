// The program's own file dialogs as a user meets them, on the offscreen
// platform: the Open dialog of a run given no photos and the panorama's Save
// dialog, each answered through its own controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/PanoramaSaveDialog.h"
#include "app/PhotoChooser.h"
#include "support/ProgramRun.h"

namespace vl::host {
namespace {

// One application for the whole test program.
class WindowEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Standard folders (Pictures) of Qt's test location, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setOrganizationName(QStringLiteral("vistaloom"));
        QApplication::setApplicationName(QStringLiteral("test_host_windows"));
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[32] = "test_host_windows";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] testing::Environment* const gWindows =
    testing::AddGlobalTestEnvironment(new WindowEnvironment);

// Runs answer on the modal window of type W once it shows; the window's own
// event loop runs the polling.
template <typename W>
void WhenShown(std::function<void(W&)> answer) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        W* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window) return;
        poll->stop();
        poll->deleteLater();
        answer(*window);
    });
    poll->start(1);
}

// What the user types into a file dialog's name box.
void Type(QFileDialog& dialog, const QString& names) {
    QLineEdit* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    box->setText(names);
}

// The user's click on Open or Save.
void Accept(QFileDialog& dialog) {
    QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* accept = buttons->button(
        dialog.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled());
    accept->click();
}

class FileDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // Settings of this test alone: tests run side by side.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.path());
    }
    // A folder of the test with empty files of the given names.
    QDir Folder(const char* name, const QStringList& files) const {
        const QDir folder(root_.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
        for (const QString& file : files) EXPECT_TRUE(test::WriteFile(folder.filePath(file), {}));
        return folder;
    }
    QTemporaryDir root_;
};

TEST_F(FileDialogsTest, OpenDialogTakesSeveralPhotosAndStartsWhereTheLastCameFrom) {
    const QDir photos = Folder("trip", {"1.JPG", "2.png", "notes.txt"});
    const std::unique_ptr<QFileDialog> first = MakePhotoDialog();
    EXPECT_EQ(first->fileMode(), QFileDialog::ExistingFiles);
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.png", "*.tif", "*.tiff"})
        EXPECT_TRUE(first->nameFilters().front().contains(QLatin1String(pattern))) << pattern;
    EXPECT_NE(first->directory(), photos);

    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(photos);
        Type(dialog, QStringLiteral("\"1.JPG\" \"2.png\""));
        Accept(dialog);
    });
    EXPECT_EQ(ChoosePhotos(), (QStringList{photos.filePath("1.JPG"), photos.filePath("2.png")}));
    EXPECT_EQ(MakePhotoDialog()->directory(), photos);

    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(ChoosePhotos().isEmpty());
}

TEST_F(FileDialogsTest, SaveDialogProposesTheFolderNameAndWritesTheFormatItShows) {
    const QDir hill = Folder("hill", {"1.JPG"});
    const std::string firstPhoto = hill.filePath("1.JPG").toStdString();
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.selectedFiles().value(0), hill.filePath("hill-panorama.jpg"));
        EXPECT_TRUE(dialog.selectedNameFilter().startsWith("JPEG"))
            << dialog.selectedNameFilter().toStdString();
        // Choosing another type in the type box changes the name's extension.
        const QString png = dialog.nameFilters().filter(QStringLiteral("*.png")).value(0);
        dialog.selectNameFilter(png);
        emit dialog.filterSelected(png);
        EXPECT_EQ(dialog.selectedFiles().value(0), hill.filePath("hill-panorama.png"));
        Accept(dialog);
    });
    EXPECT_EQ(AskForPanoramaPath(firstPhoto), hill.filePath("hill-panorama.png").toStdString());

    // The format chosen last is proposed; a name of no known format is
    // refused with a message and asked again.
    bool refused = false;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.selectedFiles().value(0), hill.filePath("hill-panorama.png"));
        WhenShown<QMessageBox>([&](QMessageBox& message) {
            refused = message.text().contains("pano.bmp");
            message.accept();
            WhenShown<QFileDialog>([](QFileDialog& again) { again.reject(); });
        });
        Type(dialog, QStringLiteral("pano.bmp"));
        Accept(dialog);
    });
    EXPECT_EQ(AskForPanoramaPath(firstPhoto), std::nullopt);
    EXPECT_TRUE(refused);
}

TEST(PanoramaName, IsTheFolderNameAndPanorama) {
    static const struct {
        const char* folder;
        const char* extension;
        const char* name;
    } kCases[] = {
        {"/photos/hill", "jpg", "hill-panorama.jpg"},
        {"/photos/my trip", "tif", "my trip-panorama.tif"},
        {"/", "png", "panorama.png"},
    };
    for (const auto& c : kCases) EXPECT_EQ(DefaultPanoramaName(c.folder, c.extension), c.name) << c.folder;
}

}  // namespace
}  // namespace vl::host
