// Saving over an existing file (a composition, a panorama, the result, a
// screenshot) when the writes fail: the old file stays byte for byte,
// nothing else is left in its folder, and the program says what was not
// written and why instead of ending as if it had been.
// The file-size limit fails every write anywhere; the small file systems
// (a full one, a read-only one) need a process that may mount them.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "support/ProgramRun.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;

constexpr int kExitUsage = 2, kExitFailure = 3;
// Room for a few lines of a composition, not for the whole of one.
constexpr rlim_t kFileSizeLimit = 100;
constexpr char kSmallFileSystem[] = "size=64k";
constexpr char kOldComposition[] = "VISPIECES 0\nthe arrangement saved last week\n";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QStringList HillPhotos() {
    QStringList photos;
    for (const char* name : {"1.JPG", "2.JPG", "3.JPG"})
        photos << QString::fromStdString((fs::path(VISTALOOM_PHOTOS_DIR) / "hill" / name).string());
    return photos;
}

// A small file system mounted on a folder for the life of the object;
// Mounted() is false when this process may not mount one.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& folder, unsigned long flags) : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, kSmallFileSystem) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount(folder_.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return mounted_; }
    // Makes the composition file in a read-only file system: mounted
    // writable, the file written, then mounted again read-only.
    bool MakeReadOnly() {
        return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// Fills the file system holding folder up to its last bytes.
void Fill(const fs::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
}

// The name each output is given in the failing folder.
std::string TargetName(const std::string& option) {
    if (option == "-o") return "hill.png";
    if (option == "--result") return "hill.txt";
    if (option == "--screenshot") return "window.png";
    return "hill.vlm";
}

TEST(SavingSafely, FailedWritesLeaveTheOldFileByteForByte) {
    const QStringList photos = HillPhotos();
    if (!fs::exists(photos.front().toStdString()))
        GTEST_SKIP() << "no hill photos in " << VISTALOOM_PHOTOS_DIR;

    enum class Failure { kFileSizeLimit, kFullFileSystem, kReadOnlyFileSystem };
    static const struct {
        const char* name;
        Failure failure;
        const char* option;  // the output written into the failing folder
        int status;
        const char* message;
    } kCases[] = {
        {"composition, file size limit", Failure::kFileSizeLimit, "--save-composition", kExitFailure,
         "could not be saved to '@': Unable to create composition file. Error File too large"},
        {"composition, full file system", Failure::kFullFileSystem, "--save-composition", kExitFailure,
         "could not be saved to '@': Unable to create composition file. Error No space left on device"},
        // Seen before anything is loaded.
        {"composition, read-only file system", Failure::kReadOnlyFileSystem, "--save-composition", kExitUsage,
         "cannot write composition '@': Read-only file system"},
        {"panorama, file size limit", Failure::kFileSizeLimit, "-o", kExitFailure,
         "cannot write panorama '@': File too large"},
        {"panorama, full file system", Failure::kFullFileSystem, "-o", kExitFailure,
         "cannot write panorama '@': No space left on device"},
        {"result, full file system", Failure::kFullFileSystem, "--result", kExitFailure,
         "cannot write result '@': No space left on device"},
        {"screenshot, full file system", Failure::kFullFileSystem, "--screenshot", kExitFailure,
         "cannot write screenshot '@': No space left on device"},
    };
    int tried = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const fs::path folder = fs::path(work.path().toStdString()) / "compositions";
        fs::create_directory(folder);
        std::optional<SmallFileSystem> mounted;
        if (c.failure != Failure::kFileSizeLimit) {
            mounted.emplace(folder, 0);
            if (!mounted->Mounted()) continue;  // no permission to mount here
        }
        const fs::path composition = folder / TargetName(c.option);
        std::ofstream(composition, std::ios::binary) << kOldComposition;
        if (c.failure == Failure::kFullFileSystem) Fill(folder);
        if (c.failure == Failure::kReadOnlyFileSystem) {
            ASSERT_TRUE(mounted->MakeReadOnly());
        }
        std::set<fs::path> before;
        for (const auto& entry : fs::directory_iterator(folder)) before.insert(entry.path());

        test::ProgramOptions options{work.path(), {}, {}};
        if (c.failure == Failure::kFileSizeLimit)
            options.childSetup = [] {
                const rlimit size{kFileSizeLimit, kFileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &size);
                std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            };
        const test::ProgramOutcome run = test::RunVistaloom(
            QStringList{"--auto", c.option, QString::fromStdString(composition.string())} + photos, options);
        ++tried;
        std::string message = c.message;
        message.replace(message.find('@'), 1, composition.string());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        if (std::string(c.option) != "-o") {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        EXPECT_EQ(ReadBytes(composition), kOldComposition);
        std::set<fs::path> after;
        for (const auto& entry : fs::directory_iterator(folder)) after.insert(entry.path());
        EXPECT_EQ(after, before);
    }
    std::printf("saving tried with %d of %zu kinds of failing writes (the others need leave to mount)\n",
                tried, std::size(kCases));
}

}  // namespace
}  // namespace vl::host
