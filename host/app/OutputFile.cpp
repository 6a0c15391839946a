#include "app/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace vl::host {

namespace {

// The temporary file of a write, in the target's folder (mkostemp's pattern):
// a name of its own, so that a target name near the longest a folder allows
// still writes.
constexpr char kTemporaryName[] = ".vistaloom-XXXXXX";
// The permissions a new file gets before the umask.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
// Links followed before the target counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Temporary files open at once (a panorama, a result, a screenshot, with
// room to spare). The signal handler reads these slots only, and touches
// nothing else: it may run at any moment on any thread.
constexpr int kSlots = 8;
enum SlotState : int { kFree, kFilling, kReady };
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot gSlots[kSlots];

int Register(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
        gSlots[i].state = kReady;
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot >= 0) gSlots[slot].state = kFree;
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
    OutputFile::RemoveTemporaryFiles();
    // The handler was reset (SA_RESETHAND): the signal now ends the program
    // as it would have, with the status the parent expects.
    ::raise(signal);
}

// Holds the signals that remove temporary files for the life of the object.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kCleanupSignals) sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

// The file a path finally names: symbolic links followed one at a time, so
// that a link to a name that does not exist yet gives that name.
std::string FollowLinks(const std::string& path, int& error) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), link, sizeof link);
        if (length < 0 || std::size_t(length) >= sizeof link) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return current;
        }
        const std::string text(link, std::size_t(length));
        current = text.front() == '/' ? text : FolderOf(current) + "/" + text;
    }
    error = ELOOP;
    return current;
}

// What is wrong with the kind of file at target, if anything.
std::optional<std::string> KindProblem(const struct stat& status, OutputFile::SpecialFiles special) {
    if (S_ISREG(status.st_mode)) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (S_ISSOCK(status.st_mode)) return "it is a socket";
    if ((S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) &&
        special == OutputFile::SpecialFiles::kWriteThrough)
        return std::nullopt;
    return "not a regular file";
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
}

std::string Message(const std::string& what, const std::string& path, const std::string& reason) {
    return "cannot write " + what + " '" + path + "': " + reason;
}

}  // namespace

void OutputFile::RemoveTemporaryFiles() noexcept {
    for (Slot& slot : gSlots)
        if (slot.state == kReady) ::unlink(slot.path);
}

void OutputFile::InstallSignalHandlers() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kCleanupSignals) {
        // A signal the program was started with ignored stays ignored.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

std::optional<std::string> OutputFile::Problem(const std::string& what, const std::string& path,
                                               SpecialFiles special) {
    // The kernel follows every link here, /dev/stdout's into a pipe too.
    struct stat status;
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) return Message(what, path, SystemReason(errno));
    if (exists) {
        if (auto problem = KindProblem(status, special)) return Message(what, path, *problem);
        if (!S_ISREG(status.st_mode)) {
            if (::access(path.c_str(), W_OK) != 0) return Message(what, path, SystemReason(errno));
            return std::nullopt;
        }
    }
    int error = 0;
    const std::string target = FollowLinks(path, error);
    if (error != 0) return Message(what, path, SystemReason(error));
    // A regular file or a new one is made in the folder.
    const std::string folder = FolderOf(target);
    struct stat folderStatus;
    if (::stat(folder.c_str(), &folderStatus) != 0) return Message(what, path, SystemReason(errno));
    if (!S_ISDIR(folderStatus.st_mode)) return Message(what, path, SystemReason(ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return Message(what, path, SystemReason(errno));
    return std::nullopt;
}

OutputFile::OutputFile(std::string what, std::string path, SpecialFiles special)
    : what_(std::move(what)), path_(std::move(path)) {
    // The kernel follows every link here, /dev/stdout's into a pipe too.
    struct stat status;
    const bool exists = ::stat(path_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) FailWithErrno();
    if (exists) {
        if (auto problem = KindProblem(status, special)) Fail(*problem);
        regular_ = S_ISREG(status.st_mode);
    }
    if (!regular_) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor_ < 0) FailWithErrno();
        return;
    }
    // A regular file or a new one: the file the links name is replaced.
    int error = 0;
    target_ = FollowLinks(path_, error);
    if (error != 0) Fail(SystemReason(error));
    temporaryPath_ = FolderOf(target_) + "/" + kTemporaryName;
    {
        // A signal between making the file and registering it would leave it.
        const SignalsHeld held;
        descriptor_ = ::mkostemp(temporaryPath_.data(), O_CLOEXEC);
        if (descriptor_ >= 0) slot_ = Register(temporaryPath_);
    }
    if (descriptor_ < 0) {
        temporaryPath_.clear();
        FailWithErrno();
    }
    // mkostemp makes the file private; it gets the mode of the file it
    // replaces, or the usual one.
    if (::fchmod(descriptor_, exists ? status.st_mode & kPermissionBits : NewFileMode()) != 0) {
        const int error = errno;
        Discard();
        Fail(SystemReason(error));
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!committed_ && !temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    Unregister(slot_);
    slot_ = -1;
}

bool OutputFile::TryWrite(const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing and gives no reason has met the end
            // of the space it may use.
            writeFailure_ = SystemReason(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (!TryWrite(data, size)) Fail(writeFailure_);
}

void OutputFile::Commit() {
    if (regular_ && ::fsync(descriptor_) != 0) FailWithErrno();
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) FailWithErrno();
    if (!regular_) {
        committed_ = true;
        return;
    }
    if (std::rename(temporaryPath_.c_str(), target_.c_str()) != 0) FailWithErrno();
    committed_ = true;
    Discard();
}

void OutputFile::Fail(const std::string& problem) const {
    throw OutputError(Message(what_, path_, writeFailure_.empty() ? problem : writeFailure_));
}

void OutputFile::FailWithErrno() const {
    Fail(SystemReason(errno));
}

}  // namespace vl::host
