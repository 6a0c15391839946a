#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>
#include <filesystem>
#include <numbers>

#include "BlendFixtures.h"
#include "support/PhotoSets.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// The photo as the plug-in holds a layer (bytes blue, green, red, alpha),
// halved once as the plug-in's reduced reading would.
HostPtr<TColorRaster> ReadReducedPhoto(const fs::path& path) {
    const HostPtr<TColorRaster> full = test::ReadPhoto(path);
    if (!full) return nullptr;
    return HostPtr<TColorRaster>(static_cast<TColorRaster*>(full->LevelAsRaster(1).release()));
}

// The three photos of the hill set (200 × 150 after halving) arranged by
// hand: the first flat, the second turned by 4 degrees, the third in
// perspective, each overlapping the one before by about a third.
TEST(PhotoRender, HandArrangedPanoramaMatchesTheGoldenPicture) {
    const fs::path set = fs::path(VISTALOOM_PHOTOS_DIR) / "hill";
    const char* const kNames[] = {"1.JPG", "2.JPG", "3.JPG"};
    for (const char* name : kNames)
        if (!fs::exists(set / name)) GTEST_SKIP() << "no photo " << (set / name).string();

    test::ShowingCanvas canvas(480, 190);
    HostPtr<TColorRaster> photos[3];
    for (int k = 0; k < 3; ++k) {
        photos[k] = ReadReducedPhoto(set / kNames[k]);
        ASSERT_TRUE(photos[k]) << "unreadable photo " << kNames[k];
    }
    test::AddAt(canvas, std::move(photos[0]), kNames[0], {10, 20});
    TPiece* turned = test::AddAt(canvas, std::move(photos[1]), kNames[1], {140, 12});
    turned->Rotate(4.0 * std::numbers::pi / 180.0);
    TPiece* perspective = test::AddAt(canvas, std::move(photos[2]), kNames[2], {0, 0});
    DoubleQuad corners;
    corners[0] = {272.0, 14.5};
    corners[1] = {468.25, 30.0};
    corners[2] = {466.0, 160.75};
    corners[3] = {270.5, 178.0};
    perspective->SetCorners(corners);
    canvas.Render(kAllRect, true);

    // The photos are not part of the project, so neither is a picture made
    // of them: the golden is the digest of the rendered pixels. A mismatch
    // leaves the picture in the build tree for a look.
    const std::vector<uint32_t> picture = test::Picture(canvas);
    const QByteArray pixels(reinterpret_cast<const char*>(picture.data()),
                            static_cast<qsizetype>(picture.size() * sizeof(uint32_t)));
    const QByteArray digest = QCryptographicHash::hash(pixels, QCryptographicHash::Sha256).toHex();
    const QString goldenPath = QString(VISTALOOM_BLEND_TEST_DIR) + "/golden/render_hill.sha256";
    QFile golden(goldenPath);
    if (test::UpdateGolden()) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate)) << goldenPath.toStdString();
        golden.write(digest + "\n");
        golden.close();
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << "missing golden digest " << goldenPath.toStdString();
    const QByteArray expected = golden.readAll().trimmed();
    if (digest != expected) {
        const QImage actual(reinterpret_cast<const uchar*>(picture.data()), canvas.Width(), canvas.Height(),
                            QImage::Format_ARGB32);
        actual.save("render_hill_actual.png", "PNG");
        ADD_FAILURE() << "rendered pixels differ from the golden digest; the picture is in "
                      << fs::absolute("render_hill_actual.png").string();
    }
}

}  // namespace
}  // namespace vl
