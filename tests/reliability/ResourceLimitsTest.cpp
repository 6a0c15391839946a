// The vistaloom program under process and memory limits: every run ends by
// itself, with the panorama or with status 3 and a message saying what ran
// short, and leaves no temporary file. Process limits bind only users
// without privileges, so those runs switch to a user id of their own.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/ProgramRun.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0, kExitFailure = 3;
constexpr int kPhotoWidth = 1600, kPhotoHeight = 1200, kPhotoShift = 500;
// A user id no account has, so that no other process counts against its
// process limit.
constexpr uid_t kUnusedUser = 61234;

enum class Limit { kProcesses, kAddressSpace };

struct LimitCase {
    const char* name;
    Limit limit;
    rlim_t value;  // processes, or kilobytes of address space
};

// Sets the limit in the child just before the program starts.
void Apply(const LimitCase& c) {
    if (c.limit == Limit::kProcesses) {
        ::setgroups(0, nullptr);
        if (::setgid(kUnusedUser) != 0 || ::setuid(kUnusedUser) != 0) ::_exit(126);
        const rlimit processes{c.value, c.value};
        ::setrlimit(RLIMIT_NPROC, &processes);
    } else {
        constexpr rlim_t kBytesPerKilobyte = 1024;
        const rlimit space{c.value * kBytesPerKilobyte, c.value * kBytesPerKilobyte};
        ::setrlimit(RLIMIT_AS, &space);
    }
}

// Under the sanitizers the leak checker starts a thread of its own as the
// program ends, which a process limit this low may refuse while the
// program's own threads are still winding down (a loaded machine makes it
// likely): the limited runs go without it, their own handling of the limit
// is what is tested.
std::vector<std::pair<QString, QString>> SanitizerEnvironment(const LimitCase& c) {
#if defined(__SANITIZE_ADDRESS__)
    if (c.limit == Limit::kProcesses)
        return {{"ASAN_OPTIONS", QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS")) + ":detect_leaks=0"}};
#endif
    (void)c;
    return {};
}

TEST(ResourceLimits, EveryRunEndsWithThePanoramaOrAMessageAndLeavesNothing) {
    static const LimitCase kCases[] = {
        {"2 processes", Limit::kProcesses, 2},    {"4 processes", Limit::kProcesses, 4},
        {"12 processes", Limit::kProcesses, 12},  {"500 MB", Limit::kAddressSpace, 500000},
        {"600 MB", Limit::kAddressSpace, 600000}, {"700 MB", Limit::kAddressSpace, 700000},
    };
    QTemporaryDir folder;
    // Three views of one picture, shifted: they overlap and match.
    QImage scene(kPhotoWidth + 2 * kPhotoShift, kPhotoHeight, QImage::Format_RGB32);
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x)
            scene.setPixel(x, y, qRgb((x * x / 97 + y) & 0xFF, (y * y / 89 + x) & 0xFF, (x * y / 61) & 0xFF));
    QStringList photos;
    for (int i = 0; i < 3; ++i) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("view-%1.jpg").arg(i));
        ASSERT_TRUE(scene.copy(i * kPhotoShift, 0, kPhotoWidth, kPhotoHeight).save(path));
        photos << path;
    }
    // The user of the limited runs writes the panorama here.
    ASSERT_EQ(::chmod(folder.path().toUtf8().constData(), 0777), 0);
    const std::set<std::string> before = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path().toStdString()))
            names.insert(entry.path().filename());
        return names;
    }();

    for (const LimitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.limit == Limit::kProcesses && ::geteuid() != 0) continue;  // cannot switch users
#if defined(__SANITIZE_ADDRESS__)
        if (c.limit == Limit::kAddressSpace) continue;  // the sanitizers reserve more than any such limit
#endif
        const QString panorama = QDir(folder.path()).filePath("pano.png");
        const test::ProgramOutcome run =
            test::RunVistaloom(QStringList{"--auto", "-o", panorama} + photos,
                               {folder.path(), SanitizerEnvironment(c), [&c] { Apply(c); }});
        ASSERT_NE(run.status, -1) << "killed or stalled: " << run.err;
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(folder.path().toStdString()))
            if (entry.path().filename() != "pano.png") after.insert(entry.path().filename());
        EXPECT_EQ(after, before) << "no temporary file is left";
        if (run.status == kExitOk) {
            EXPECT_FALSE(QImage(panorama).isNull());
        } else {
            EXPECT_EQ(run.status, kExitFailure) << run.err;
            const bool said = run.err.find("out of memory") != std::string::npos ||
                              run.err.find("cannot start a thread") != std::string::npos;
            EXPECT_TRUE(said) << run.err;
            EXPECT_FALSE(fs::exists(panorama.toStdString()));
        }
        fs::remove(panorama.toStdString());
    }
}

}  // namespace
}  // namespace vl::host
