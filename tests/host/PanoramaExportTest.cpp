// The panorama's write in a window run, on the offscreen platform (the
// application is the one FileDialogsTest.cpp sets up for this program): its
// progress window shows the fraction done, and Cancel stops the write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/CompositeWriter.h"
#include "app/PanoramaExport.h"
#include "services/HostDocument.h"

namespace vl::host {
namespace {

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PanoramaExportTest, ProgressWindowShowsTheFractionAndItsCancelStopsTheWrite) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HostDocument document;
    document.AddLayer("left.png", 600, 400, false);
    document.AddLayer("right.png", 600, 400, false);
    const std::vector<PlacedPhoto> placed = {{"left.png", true, {0, 0, 600, 0, 600, 400, 0, 400}},
                                             {"right.png", true, {400, 0, 1000, 0, 1000, 400, 400, 400}}};
    const QString path = folder.filePath("pano.png");
    CompositeOptions options;
    options.threads = 1;  // progress after every tile
    ExportPanorama(document, placed, path.toStdString(), options, true);
    const QByteArray old = Contents(path);
    ASSERT_FALSE(old.isEmpty());

    // The window hears its Cancel while the write runs on this thread: the
    // click comes from the events the write lets through.
    int shown = 0, steps = 0;
    QString label;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<QProgressDialog*>(widget);
            if (!window || window->value() <= 0) continue;
            shown = window->value();
            steps = window->maximum();
            label = window->labelText();
            poll.stop();
            QPushButton* cancel = window->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        }
    });
    poll.start(0);
    EXPECT_THROW(ExportPanorama(document, placed, path.toStdString(), options, true), CompositeCancelled);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, steps) << "the write was over before it was cancelled";
    EXPECT_TRUE(label.contains("pano.png")) << label.toStdString();
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"pano.png"});
}

}  // namespace
}  // namespace vl::host
