/*
 * Moves whole texts between files and strings, throwing TextFileError for the failures it detects
 * itself. Reading checks the path, opens it, checks the open descriptor again, then gathers blocks
 * until end of file. Writing completes the last line, then goes to standard output or to an
 * OutputFile, committed only after Write has returned.
 */
#include "TextFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/OutputFile.h"

namespace vl::host {

namespace {

// Closes the descriptor when the scope ends.
struct DescriptorCloser {
    int descriptor;
    ~DescriptorCloser() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

}  // namespace

void WriteText(const std::string& path, const std::string& text) {
    // Empty text stays empty instead of becoming a blank line; testing it first also keeps back()
    // off an empty string, which would be undefined.
    const std::string lines = text.empty() || text.back() == '\n' ? text : text + '\n';
    if (path.empty()) {
        // fwrite may only fill the stream's buffer, so a full disk can first show at the flush.
        if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() || std::fflush(stdout) != 0)
            throw TextFileError(std::string("cannot write the result to standard output: ") +
                                std::strerror(errno));
        return;
    }
    OutputFile file("result", path, OutputFile::SpecialFiles::kWriteThrough);
    file.Write(lines.data(), lines.size());
    file.Commit();
}

std::string ReadText(const std::string& what, const std::string& path) {
    const auto fail = [&](const std::string& reason) {
        return TextFileError("cannot read " + what + " '" + path + "': " + reason);
    };
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) throw fail("no such file");
        throw fail(std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) throw fail("it is a folder");
    if (!S_ISREG(status.st_mode)) throw fail("not a regular file");
    // O_NONBLOCK: a file swapped for a FIFO after the check still does not wait.
    const DescriptorCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.descriptor < 0) throw fail(std::strerror(errno));
    // Overwrites the earlier status: type and size now belong to the file actually opened, even if
    // the path was replaced meanwhile.
    if (::fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) throw fail("not a regular file");
    const auto tooLarge = [&] {
        return fail("larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB, which no " + what +
                    " is");
    };
    if (status.st_size > kMaxTextFileBytes) throw tooLarge();
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.descriptor, buffer, sizeof buffer);
        // A signal came before any byte was read, so nothing is lost by reading again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw fail(std::strerror(errno));
        if (got == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (int64_t(text.size()) + got > kMaxTextFileBytes) throw tooLarge();
        text.append(buffer, std::size_t(got));
    }
    return text;
}

}  // namespace vl::host
