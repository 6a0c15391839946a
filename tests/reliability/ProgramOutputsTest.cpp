// The vistaloom program's outputs and inputs on targets of every kind: the
// longest file name, folders that do not exist, FIFOs, full devices and the
// file-size limit; each ends with the status and a message naming the file,
// before anything is loaded where the file system alone shows the problem.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/ProgramRun.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0, kExitUsage = 2, kExitFailure = 3;
constexpr int kPhotoWidth = 160, kPhotoHeight = 120;
// Room for a few rows of a panorama, not for a whole one.
constexpr rlim_t kFileSizeLimit = 4096;
constexpr std::size_t kSubfolderName = 150;

class ProgramOutputsTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.png", "b.png"}) {
            QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
            for (int y = 0; y < kPhotoHeight; ++y)
                for (int x = 0; x < kPhotoWidth; ++x)
                    photo.setPixel(x, y, qRgb((x * 7 + name[0]) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF));
            ASSERT_TRUE(photo.save(Path(name)));
        }
    }
    QString Path(const std::string& name) const {
        return QDir(folder_.path()).filePath(QString::fromStdString(name));
    }
    QStringList Photos() const { return {Path("a.png"), Path("b.png")}; }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path().toStdString()))
            names.insert(entry.path().filename());
        return names;
    }
    test::ProgramOutcome Run(const QStringList& options, std::function<void()> childSetup = nullptr) {
        return test::RunVistaloom(options + Photos(), {folder_.path(), {}, std::move(childSetup)});
    }

    QTemporaryDir folder_;
};

TEST_F(ProgramOutputsTest, PanoramaWithTheLongestFileNameIsWritten) {
    const std::string name = std::string(251, 'n') + ".png";
    const test::ProgramOutcome run = Run({"--auto", "-o", Path(name)});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_FALSE(QImage(Path(name)).isNull());
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.png", "b.png", name}));
}

TEST_F(ProgramOutputsTest, OutputsThroughStandardOutputsLinksReachItsPipe) {
    // /dev/stdout links to /proc/self/fd/1, which names a pipe here.
    const test::ProgramOutcome run = Run({"--auto", "--result", "/dev/stdout"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out.rfind("fName=a.png\t", 0), 0u) << run.out;
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.png", "b.png"}));
}

TEST_F(ProgramOutputsTest, TargetsThatCannotBeWrittenAreRefusedBeforeLoading) {
    ASSERT_EQ(::mkfifo(Path("fifo.png").toUtf8().constData(), 0600), 0);
    const QString missing = Path("missing/out.png");
    static const struct {
        const char* name;
        QStringList options;
        std::string message;
    } kCases[] = {
        {"panorama into a missing folder",
         {"--auto", "-o", missing},
         "vistaloom: cannot write panorama '" + missing.toStdString() + "': No such file or directory"},
        {"screenshot into a missing folder",
         {"--auto", "--screenshot", missing},
         "vistaloom: cannot write screenshot '" + missing.toStdString() + "': No such file or directory"},
        {"result into a missing folder", {"--auto", "--result", missing}, "cannot write result"},
        {"composition into a missing folder",
         {"--auto", "--save-composition", missing},
         "cannot write composition"},
        {"panorama onto a FIFO", {"--auto", "-o", Path("fifo.png")}, "': not a regular file"},
        {"panorama onto a folder", {"--auto", "-o", folder_.path() + "/"}, "unknown format"},
        {"result onto a folder", {"--auto", "--result", folder_.path()}, "': it is a folder"},
    };
    for (const auto& c : kCases) {
        const test::ProgramOutcome run = Run(c.options);
        EXPECT_EQ(run.status, kExitUsage) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_EQ(Entries(), (std::set<std::string>{"a.png", "b.png", "fifo.png"})) << c.name;
    }
}

TEST_F(ProgramOutputsTest, FailedWritesEndWithStatus3TheReasonAndNothingLeft) {
    static const struct {
        const char* name;
        QStringList options;
        bool fileSizeLimit;
        std::string message;
    } kCases[] = {
        {"result onto the full device",
         {"--auto", "--result", "/dev/full"},
         false,
         "vistaloom: cannot write result '/dev/full': No space left on device"},
        {"screenshot onto the full device",
         {"--auto", "--screenshot", "/dev/full"},
         false,
         "vistaloom: cannot write screenshot '/dev/full': No space left on device"},
        {"script screenshot onto the full device",
         {"--script", "@script"},
         false,
         "cannot write screenshot '/dev/full': No space left on device"},
        // Without SIGXFSZ ignored by the parent: the program ignores it itself.
        {"PNG past the file size limit", {"--auto", "-o", "big.png"}, true, "File too large"},
        {"TIFF past the file size limit", {"--auto", "-o", "big.tif"}, true, "File too large"},
        {"OpenRaster past the file size limit", {"--auto", "-o", "big.ora"}, true, "File too large"},
    };
    ASSERT_TRUE(test::WriteFile(Path("script.txt"), "screenshot /dev/full\nok\n"));
    for (const auto& c : kCases) {
        QStringList options = c.options;
        options.replaceInStrings("@script", Path("script.txt"));
        const test::ProgramOutcome run = Run(options, c.fileSizeLimit ? std::function<void()>([] {
                                                 const rlimit size{kFileSizeLimit, kFileSizeLimit};
                                                 ::setrlimit(RLIMIT_FSIZE, &size);
                                             })
                                                                      : nullptr);
        EXPECT_EQ(run.status, kExitFailure) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(Entries(), (std::set<std::string>{"a.png", "b.png", "script.txt"})) << c.name;
    }
}

TEST_F(ProgramOutputsTest, InputsThatNeverEndAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(Path("fifo").toUtf8().constData(), 0600), 0);
    const std::string fifo = Path("fifo").toStdString();
    static const struct {
        const char* name;
        QStringList options;
        std::string message;
    } kCases[] = {
        {"photo from a FIFO",
         {"--auto", Path("fifo")},
         "cannot read photo '" + fifo + "': not a regular file"},
        {"composition from a FIFO",
         {"--auto", "--composition", Path("fifo")},
         "cannot read composition '" + fifo + "': not a regular file"},
        {"piece list from a FIFO",
         {"--auto", "--piece-list", Path("fifo")},
         "cannot read piece list '" + fifo + "': not a regular file"},
        {"script from a FIFO",
         {"--script", Path("fifo")},
         "cannot read script '" + fifo + "': not a regular file"},
        {"piece list from an endless device",
         {"--auto", "--piece-list", "/dev/zero"},
         "cannot read piece list '/dev/zero': not a regular file"},
        {"script from an endless device",
         {"--script", "/dev/zero"},
         "cannot read script '/dev/zero': not a regular file"},
    };
    for (const auto& c : kCases) {
        const test::ProgramOutcome run = Run(c.options);
        EXPECT_EQ(run.status, kExitUsage) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST_F(ProgramOutputsTest, TextInputsLargerThanAnyRealOneAreRefused) {
    // Sparse: the size is there without the bytes.
    const QString huge = Path("huge.txt");
    ASSERT_TRUE(test::WriteFile(huge, {}));
    ASSERT_TRUE(QFile::resize(huge, (qint64(16) << 20) + 1));
    for (const QStringList& options :
         {QStringList{"--auto", "--piece-list", huge}, QStringList{"--script", huge}}) {
        const test::ProgramOutcome run = Run(options);
        EXPECT_EQ(run.status, kExitUsage) << options.join(' ').toStdString() << ": " << run.err;
        EXPECT_NE(run.err.find("': larger than 16 MiB"), std::string::npos) << run.err;
    }
}

TEST_F(ProgramOutputsTest, PathsLongerThanThePluginHoldsAreRefusedNamingTheLimit) {
    // A path of exactly length bytes (ASCII: as many characters) in a
    // subfolder (a single name holds at most 255).
    const std::string start = Path(std::string(kSubfolderName, 'd')).toStdString() + "/";
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(start)));
    const auto pathOf = [&](std::size_t length, const std::string& extension) {
        return QString::fromStdString(start + std::string(length - start.size() - extension.size(), 'n') +
                                      extension);
    };
    const QString longest = pathOf(299, ".png"), tooLong = pathOf(300, ".png");
    ASSERT_TRUE(QFile::copy(Path("a.png"), longest));
    ASSERT_TRUE(QFile::copy(Path("a.png"), tooLong));
    static const struct {
        const char* name;
        QStringList arguments;
        int status;
        std::string message;
    } kCases[] = {
        {"photo path of 299 characters", {"--auto", longest, Path("b.png")}, kExitOk, ""},
        {"photo path of 300 characters",
         {"--auto", tooLong, Path("b.png")},
         kExitUsage,
         "': its full path is 300 characters long, more than the 299 the plug-in holds"},
        {"composition path of 300 bytes",
         {"--auto", "--composition", pathOf(300, ".vlm"), Path("b.png")},
         kExitUsage,
         "cannot use composition '"},
        {"recent composition path of 300 bytes",
         {"--auto", "--recent", pathOf(300, ".vlm"), Path("b.png")},
         kExitUsage,
         "cannot use recent composition '"},
    };
    for (const auto& c : kCases) {
        const test::ProgramOutcome run = test::RunVistaloom(c.arguments, {folder_.path(), {}, {}});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST_F(ProgramOutputsTest, PhotosTooShortAsTheyAreReadAreRefusedNamingTheFileAndTheMinimum) {
    // The largest photo sets one reduction for all: 1600 is read halved,
    // 4200 at an eighth.
    const auto photo = [&](const char* name, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(qRgb(90, 140, 200));
        EXPECT_TRUE(picture.save(Path(name)));
        return Path(name);
    };
    static const struct {
        const char* name;
        QStringList photos;
        int status;
        std::string message;
    } kCases[] = {
        {"1 x 1 alone",
         {photo("one.png", 1, 1)},
         kExitUsage,
         "one.png': 1 x 1 pixels is too small: every photo needs at least 9 pixels each way"},
        {"400 x 8 beside 1600 x 1200",
         {photo("flat.png", 400, 8), photo("wide.png", 1600, 1200)},
         kExitUsage,
         "flat.png': 400 x 8 pixels is too small beside the largest photo (read at 1/2 size it would be 200 "
         "x 4)"},
        {"64 x 48 beside 4200 x 100",
         {photo("thumb.png", 64, 48), photo("long.png", 4200, 100)},
         kExitUsage,
         "thumb.png': 64 x 48 pixels is too small beside the largest photo (read at 1/8 size it would be 8 x "
         "6)"},
        {"400 x 17 beside 1600 x 1200, read 9 high",
         {photo("low.png", 400, 17), Path("wide.png")},
         kExitOk,
         ""},
    };
    for (const auto& c : kCases) {
        const test::ProgramOutcome run =
            test::RunVistaloom(QStringList{"--auto"} + c.photos, {folder_.path(), {}, {}});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST_F(ProgramOutputsTest, AnUnattendedRunEndsWhenItsCompositionFailsToLoadAndSavesNothing) {
    const QString composition = Path("k.vlm");
    const QByteArray broken = "VISPIECES 2\nPIECE\n PATH <a.png>\n CORNER oops\n";
    ASSERT_TRUE(test::WriteFile(Path("save.txt"), "ok\n"));
    for (const QStringList& mode : {QStringList{"--auto"}, QStringList{"--script", Path("save.txt")}}) {
        ASSERT_TRUE(test::WriteFile(composition, broken));
        const test::ProgramOutcome run =
            Run(mode + QStringList{"--composition", composition, "--save-composition", composition, "-o",
                                   Path("pano.png")});
        const std::string name = mode.join(' ').toStdString();
        EXPECT_EQ(run.status, kExitFailure) << name << ": " << run.err;
        EXPECT_NE(run.err.find("vistaloom: cannot load composition '" + composition.toStdString() + "'"),
                  std::string::npos)
            << name << ": " << run.err;
        QFile kept(composition);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), broken) << name << ": the broken file is not replaced";
        EXPECT_FALSE(QFile::exists(Path("pano.png"))) << name;
        EXPECT_TRUE(run.out.empty()) << name;
    }
}

}  // namespace
}  // namespace vl::host
