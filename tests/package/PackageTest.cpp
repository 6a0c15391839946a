// The program as users install it: cmake --install under a temporary prefix
// and the Debian package unpacked into a fresh folder. Each copy runs from a
// folder of its own, with nothing pointing it at the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "support/ProgramRun.h"

namespace vl::test {
namespace {

// Relative to the install prefix.
const char* const kInstalledFiles[] = {
    "bin/vistaloom",
    "lib/vistaloom/libvistaloom.so",
    "share/applications/vistaloom.desktop",
    "share/icons/hicolor/scalable/apps/vistaloom.svg",
    "share/icons/hicolor/48x48/apps/vistaloom.png",
    "share/icons/hicolor/256x256/apps/vistaloom.png",
    "share/man/man1/vistaloom.1",
};

class PackageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QDir photos(Path("photos"));
        const ProgramOutcome made = RunProgram(QStringLiteral(VISTALOOM_SAMPLE_PROGRAM), {photos.path()});
        ASSERT_EQ(made.status, 0) << made.err;
        for (const QString& name : photos.entryList({"view-*.jpg"}, QDir::Files, QDir::Name))
            photos_ << photos.filePath(name);
        ASSERT_FALSE(photos_.isEmpty());
    }

    QString Path(const char* name) const { return QDir(folder_.path()).filePath(QString::fromLatin1(name)); }

    // The copy under prefix is whole, tells its version and writes a
    // panorama, run from a folder that holds nothing of it.
    void ExpectInstalledCopyWorks(const QString& prefix) {
        const QDir installed(prefix);
        for (const char* file : kInstalledFiles) EXPECT_TRUE(QFile::exists(installed.filePath(file))) << file;
        const QString program = installed.filePath("bin/vistaloom");
        ProgramOptions elsewhere;
        elsewhere.folder = Path("elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere.folder));
        // An empty value counts as unset: the copy finds its own plug-in.
        elsewhere.environment = {{"VISTALOOM_PLUGIN", ""}};

        const ProgramOutcome version = RunProgram(program, {"--version"}, elsewhere);
        EXPECT_EQ(version.status, 0) << prefix.toStdString() << ": " << version.err;
        EXPECT_FALSE(version.out.empty());
        const ProgramOutcome run =
            RunProgram(program, QStringList{"--auto", "-o", "panorama.png"} + photos_, elsewhere);
        ASSERT_EQ(run.status, 0) << prefix.toStdString() << ": " << run.err;
        EXPECT_FALSE(QImage(QDir(elsewhere.folder).filePath("panorama.png")).isNull());
    }

    QTemporaryDir folder_;
    QStringList photos_;
};

TEST_F(PackageTest, InstalledCopyRunsFromAnyFolder) {
    const QString prefix = Path("prefix");
    const ProgramOutcome install =
        RunProgram(QStringLiteral(VISTALOOM_CMAKE), {"--install", VISTALOOM_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ExpectInstalledCopyWorks(prefix);

    const QDir installed(prefix);
    const ProgramOutcome entry =
        RunProgram("desktop-file-validate", {installed.filePath("share/applications/vistaloom.desktop")});
    EXPECT_EQ(entry.status, 0) << entry.out << entry.err;
    // The manual page is the program's --help.
    QFile manual(installed.filePath("share/man/man1/vistaloom.1"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QByteArray page = manual.readAll();
    for (const char* text :
         {".SH NAME", "vistaloom \\- lay overlapping photos", "\\-\\-auto", "\\-\\-output"})
        EXPECT_TRUE(page.contains(text)) << text;
}

TEST_F(PackageTest, DebianPackageNamesItsDependenciesAndRunsUnpacked) {
    const QString output = Path("package");
    const ProgramOutcome built =
        RunProgram(QStringLiteral(VISTALOOM_CPACK),
                   {"-G", "DEB", "--config", VISTALOOM_BUILD_DIR "/CPackConfig.cmake", "-B", output});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const QStringList packages = QDir(output).entryList({"*.deb"}, QDir::Files);
    ASSERT_EQ(packages.size(), 1) << built.out;
    const QString package = QDir(output).filePath(packages.front());

    const ProgramOutcome info = RunProgram("dpkg-deb", {"--info", package});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::size_t field = info.out.find("\n Depends: ");
    ASSERT_NE(field, std::string::npos) << info.out;
    const std::string depends = info.out.substr(field, info.out.find('\n', field + 1) - field);
    // Computed from what the program and the plug-in link, and Qt's TIFF
    // reader, which is loaded at run time and so named by hand.
    for (const char* dependency :
         {"libc6", "libqt6widgets6", "libfftw3-single3", "qt6-image-formats-plugins"})
        EXPECT_NE(depends.find(dependency), std::string::npos) << dependency << " in" << depends;

    const QString root = Path("root");
    const ProgramOutcome unpacked = RunProgram("dpkg", {"-x", package, root});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    ExpectInstalledCopyWorks(QDir(root).filePath("usr"));
}

}  // namespace
}  // namespace vl::test
