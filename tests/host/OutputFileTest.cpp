// Every output of the program on every kind of target: what is replaced,
// what is written through, what is refused and what is left behind when a
// write fails or a signal ends the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "app/CompositeWriter.h"
#include "app/OutputFile.h"
#include "app/ScreenshotFile.h"
#include "app/TextFiles.h"
#include "services/HostDocument.h"

namespace vl::host {
namespace {

namespace fs = std::filesystem;

constexpr char kOld[] = "the file as it was";
constexpr int kPhotoSide = 8;
// The longest file name most file systems allow.
constexpr std::size_t kLongestName = 255;
// Room for the headers of a picture, not for a whole one.
constexpr rlim_t kFileSizeLimit = 64;
constexpr int kResultLines = 10;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's outputs, each writing something to a path.
struct Writer {
    const char* name;
    const char* extension;
    bool refusesSpecialFiles;
    std::function<void(const std::string& path)> write;
};

class OutputFileTest : public testing::Test {
protected:
    OutputFileTest() {
        const int layer = document_.AddLayer("a.png", kPhotoSide, kPhotoSide, false);
        for (int c = 0; c < kCompositeChannels; ++c) {
            ChannelPlane& plane = document_.Plane(layer, Channel(c));
            std::fill(plane.pixels.begin(), plane.pixels.end(), uint8_t(40 * c));
        }
        placed_ = {{"a.png", true, {0, 0, kPhotoSide, 0, kPhotoSide, kPhotoSide, 0, kPhotoSide}}};
    }

    std::vector<Writer> Writers() const {
        const auto panorama = [this](const std::string& path) { WriteComposite(document_, placed_, path); };
        return {
            {"PNG panorama", ".png", true, panorama},
            {"JPEG panorama", ".jpg", true, panorama},
            {"TIFF panorama", ".tif", true, panorama},
            {"OpenRaster panorama", ".ora", true, panorama},
            {"result", ".txt", false,
             [](const std::string& path) {
                 std::string text;
                 for (int line = 0; line < kResultLines; ++line) text += "fName=a.png\tfUsed=true\n";
                 WriteText(path, text);
             }},
            {"screenshot", ".png", false,
             [](const std::string& path) {
                 QImage picture(kPhotoSide, kPhotoSide, QImage::Format_ARGB32);
                 picture.fill(Qt::darkGreen);
                 WriteScreenshot(picture, path);
             }},
        };
    }

    fs::path Folder() const { return fs::path(folder_.path().toStdString()); }
    // The names in the folder, to see that nothing was left beside a target.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) names.insert(entry.path().filename());
        return names;
    }

    QTemporaryDir folder_;
    HostDocument document_;
    std::vector<PlacedPhoto> placed_;
};

// The message the writer threw ("" when it wrote).
std::string MessageOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST_F(OutputFileTest, RegularTargetsAreReplacedWholeKeepingTheirModeAndLinks) {
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const fs::path kept = Folder() / (std::string("kept") + writer.extension);
        std::ofstream(kept) << kOld;
        ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
        const fs::path link = Folder() / (std::string("link") + writer.extension);
        fs::create_symlink(kept.filename(), link);
        const fs::path dangling = Folder() / (std::string("dangling") + writer.extension);
        fs::create_symlink(std::string("new") + writer.extension, dangling);
        const std::string longest =
            std::string(kLongestName - std::strlen(writer.extension), 'n') + writer.extension;

        writer.write(link);
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
        EXPECT_NE(Slurp(kept), kOld) << "the file it names was replaced";
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0600)) << "with the mode it had";
        writer.write(dangling);
        EXPECT_TRUE(fs::is_symlink(dangling));
        EXPECT_GT(fs::file_size(Folder() / (std::string("new") + writer.extension)), 0u);
        writer.write(Folder() / longest);
        EXPECT_GT(fs::file_size(Folder() / longest), 0u);
        EXPECT_EQ(Entries().size(), 5u) << "no temporary file is left";
        fs::remove_all(Folder());
        fs::create_directory(Folder());
    }
}

// A FIFO with a reader that takes everything written to it.
class DrainedFifo {
public:
    explicit DrainedFifo(const fs::path& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        reader_ = std::thread([this] { bytes_ = Slurp(path_); });
    }
    // The bytes the reader got; the writer must have closed.
    std::string Bytes() {
        reader_.join();
        return bytes_;
    }
    ~DrainedFifo() {
        if (reader_.joinable()) {
            // Nobody wrote: open once so the reader's open returns (once the
            // reader is waiting in it).
            int unblock;
            while ((unblock = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::close(unblock);
            reader_.join();
        }
    }
    DrainedFifo(const DrainedFifo&) = delete;
    DrainedFifo& operator=(const DrainedFifo&) = delete;

private:
    fs::path path_;
    std::thread reader_;
    std::string bytes_;
};

TEST_F(OutputFileTest, SpecialTargetsAreWrittenThroughOrRefusedAndNeverReplaced) {
    const bool superuser = ::geteuid() == 0;
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        // A FIFO: written through with the whole output, or refused.
        const fs::path fifo = Folder() / (std::string("fifo") + writer.extension);
        {
            DrainedFifo reader(fifo);
            const std::string message = MessageOf([&] { writer.write(fifo); });
            if (writer.refusesSpecialFiles) {
                EXPECT_EQ(message, "cannot write panorama '" + fifo.string() + "': not a regular file");
            } else {
                EXPECT_EQ(message, "");
                EXPECT_FALSE(reader.Bytes().empty());
            }
        }
        EXPECT_TRUE(fs::is_fifo(fifo));
        // A device node of our own: the machine's null device, never
        // replaced by a file.
        const fs::path null = Folder() / (std::string("null") + writer.extension);
        if (superuser && ::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            const std::string message = MessageOf([&] { writer.write(null); });
            EXPECT_EQ(message.empty(), !writer.refusesSpecialFiles) << message;
            EXPECT_TRUE(fs::is_character_file(null));
        }
        // A folder and a socket are refused.
        const fs::path folder = Folder() / (std::string("folder") + writer.extension);
        fs::create_directory(folder);
        EXPECT_NE(MessageOf([&] { writer.write(folder); }).find("': it is a folder"), std::string::npos);
        EXPECT_TRUE(fs::is_directory(folder));
        const fs::path socketPath = Folder() / (std::string("socket") + writer.extension);
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            EXPECT_NE(MessageOf([&] { writer.write(socketPath); }).find("': it is a socket"),
                      std::string::npos);
        }
        ::close(listening);
        std::set<std::string> expected = {fifo.filename(), folder.filename(), socketPath.filename()};
        if (fs::exists(null)) expected.insert(null.filename());
        EXPECT_EQ(Entries(), expected);
        fs::remove_all(Folder());
        fs::create_directory(Folder());
    }
}

// How a child process ended: its exit code or the signal that ended it,
// and what it sent back.
struct ChildEnd {
    int exitCode = -1;
    int signal = 0;
    std::string message;
};

// Runs action in a child process and sends back the message it caught.
// withoutPrivileges: the child first enters a user namespace of its own,
// where it holds no rights over the files of this one; a child that cannot
// exits with 2.
ChildEnd InChild(const std::function<std::string()>& action, bool withoutPrivileges = false) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (withoutPrivileges && ::unshare(CLONE_NEWUSER) != 0) ::_exit(2);
        const std::string message = action();
        const bool sent =
            ::write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    ChildEnd end;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        end.message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

TEST_F(OutputFileTest, FailedWritesNameTheReasonAndLeaveTheOldFile) {
    enum class Limit { kReadOnlyFolder, kFileSize, kNoDescriptors };
    static const struct {
        const char* name;
        Limit limit;
        const char* reason;
    } kCases[] = {
        {"read-only folder", Limit::kReadOnlyFolder, "Permission denied"},
        {"file size limit", Limit::kFileSize, "File too large"},
        {"no free descriptors", Limit::kNoDescriptors, "Too many open files"},
    };
    for (const Writer& writer : Writers()) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
#if defined(__SANITIZE_ADDRESS__)
            if (c.limit == Limit::kNoDescriptors) continue;  // the sanitizers need descriptors of their own
#endif
            const fs::path target = Folder() / (std::string("old") + writer.extension);
            std::ofstream(target) << kOld;
            const auto write = [&] { return MessageOf([&] { writer.write(target); }); };
            ChildEnd end;
            if (c.limit == Limit::kReadOnlyFolder) {
                // Folder permissions do not bind the superuser: write as nobody
                // then (the writes fail before any picture is drawn, so the
                // forked child needs no thread of its parent's).
                ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
                end = ::geteuid() == 0 ? InChild(write, true) : ChildEnd{0, 0, write()};
                ::chmod(Folder().c_str(), 0755);
            } else {
                const int resource = c.limit == Limit::kFileSize ? RLIMIT_FSIZE : RLIMIT_NOFILE;
                rlimit old{};
                ASSERT_EQ(::getrlimit(resource, &old), 0);
                rlimit limited = old;
                if (c.limit == Limit::kFileSize) {
                    limited.rlim_cur = kFileSizeLimit;
                } else {
                    const int probe = ::dup(0);
                    ::close(probe);
                    limited.rlim_cur = rlim_t(probe);
                }
                // As the program has it: a write past the size limit fails
                // instead of ending the process.
                auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
                ASSERT_EQ(::setrlimit(resource, &limited), 0);
                end.message = write();
                ::setrlimit(resource, &old);
                std::signal(SIGXFSZ, oldHandler);
            }
            if (end.exitCode == 2) GTEST_SKIP() << "no user namespace to drop the superuser's rights in";
            const std::string what = writer.refusesSpecialFiles ? "panorama" : writer.name;
            EXPECT_EQ(end.message, "cannot write " + what + " '" + target.string() + "': " + c.reason);
            EXPECT_EQ(Slurp(target), kOld);
            EXPECT_EQ(Entries(), std::set<std::string>{target.filename()});
            fs::remove(target);
        }
    }
}

TEST_F(OutputFileTest, FullDeviceFailsTheResultWithTheSystemsReason) {
    // The machine's full device, written through: every write fails.
    const std::string message = MessageOf([] { WriteText("/dev/full", "fName=a.png\n"); });
    EXPECT_EQ(message, "cannot write result '/dev/full': No space left on device");
}

TEST_F(OutputFileTest, SignalsThatEndTheProgramRemoveTheTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path target = Folder() / "pano.png";
        std::ofstream(target) << kOld;
        const ChildEnd end = InChild([&] {
            OutputFile::InstallSignalHandlers();
            OutputFile file("panorama", target, OutputFile::SpecialFiles::kRefuse);
            file.Write("half", 4);
            ::raise(signal);
            return std::string("still running");
        });
        EXPECT_EQ(end.signal, signal) << "the signal still ends the program";
        EXPECT_EQ(end.message, "");
        EXPECT_EQ(Slurp(target), kOld);
        EXPECT_EQ(Entries(), std::set<std::string>{"pano.png"});
    }
}

TEST_F(OutputFileTest, ProblemsAreFoundBeforeAnyWork) {
    const std::string missing = (Folder() / "no-folder" / "p.png").string();
    const std::string folder = Folder().string();
    ::mkfifo((Folder() / "fifo.png").c_str(), 0600);
    constexpr auto kRefuse = OutputFile::SpecialFiles::kRefuse;
    constexpr auto kThrough = OutputFile::SpecialFiles::kWriteThrough;
    static const struct {
        const char* name;
        std::string path;
        OutputFile::SpecialFiles special;
        std::string problem;  // empty: none
    } kCases[] = {
        {"new name", folder + "/new.png", kRefuse, ""},
        {"missing folder", missing, kRefuse,
         "cannot write panorama '" + missing + "': No such file or directory"},
        {"a folder", folder, kThrough, "cannot write panorama '" + folder + "': it is a folder"},
        {"FIFO refused", folder + "/fifo.png", kRefuse,
         "cannot write panorama '" + folder + "/fifo.png': not a regular file"},
        {"FIFO written through", folder + "/fifo.png", kThrough, ""},
        {"under a file", folder + "/fifo.png/x.png", kThrough,
         "cannot write panorama '" + folder + "/fifo.png/x.png': Not a directory"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(OutputFile::Problem("panorama", c.path, c.special).value_or(""), c.problem) << c.name;
}

}  // namespace
}  // namespace vl::host
