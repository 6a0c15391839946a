// Every file the program writes (the panorama in each format, the OpenRaster
// file, the result text, the screenshots) goes through OutputFile, so one set
// of rules holds for every kind of target:
//  - a new name or a regular file is written to a temporary file with a name
//    of its own in the target's folder, with the mode of the file it replaces
//    (a new file gets 0666 less the umask), flushed to the disk and renamed
//    over the target: the target appears whole or stays as it was;
//  - a symbolic link is followed to the file it names (also when that does
//    not exist yet), and that file is replaced in its own folder;
//  - a character device or a FIFO is written directly when the output allows
//    it (nothing is ever renamed over a device node), and refused otherwise;
//  - a folder, a socket or a block device is refused.
// A failure throws OutputError "cannot write WHAT 'PATH': REASON", REASON
// being the system's own words where the system failed.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace vl::host {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    // Whether a device node or FIFO may be the target (the result text and
    // the screenshots) or is refused (the panorama, whose formats expect a
    // file they can seek in).
    enum class SpecialFiles { kWriteThrough, kRefuse };

    // Ignores SIGXFSZ, so that a write past the file-size limit fails with
    // its error and the usual message, and removes every temporary file
    // still open when SIGINT, SIGTERM or SIGHUP ends the program. Call once,
    // early in main.
    static void InstallSignalHandlers();
    // Removes every temporary file still open; async-signal-safe, for a
    // program that ends at once (the watchdog's end).
    static void RemoveTemporaryFiles() noexcept;

    // Why path cannot be written, checked before any work is done: a target
    // of a refused kind, a folder that does not exist or may not be written.
    static std::optional<std::string> Problem(const std::string& what, const std::string& path,
                                              SpecialFiles special);

    // Opens the temporary file (or the device). what names the output in
    // messages ("panorama", "result"). Throws OutputError.
    OutputFile(std::string what, std::string path, SpecialFiles special);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The open descriptor, for encoders that seek; writes go through Write.
    int Descriptor() const { return descriptor_; }
    // Whether the target is a regular file (one that can seek).
    bool IsRegular() const { return regular_; }

    // Writes every byte; false when the system refused, with the reason kept
    // for Fail (for the C libraries' callbacks, which must not throw).
    bool TryWrite(const void* data, std::size_t size) noexcept;
    // Writes every byte or throws OutputError.
    void Write(const void* data, std::size_t size);
    // Flushes to the disk, closes and renames over the target; throws
    // OutputError, leaving the target as it was.
    void Commit();

    // Throws OutputError for this file: the reason of a failed write when
    // there was one (an encoder's own words say less), else problem.
    [[noreturn]] void Fail(const std::string& problem) const;

private:
    [[noreturn]] void FailWithErrno() const;
    // Closes the descriptor and removes the temporary file unless committed.
    void Discard() noexcept;

    std::string what_;
    std::string path_;    // as the user gave it
    std::string target_;  // with symbolic links followed
    std::string temporaryPath_;
    int descriptor_ = -1;
    int slot_ = -1;  // where the signal handlers find the temporary file
    bool regular_ = true;
    bool committed_ = false;
    std::string writeFailure_;
};

}  // namespace vl::host
