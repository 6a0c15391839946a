// The program's text files: the piece list and the user-event script it
// reads, and the result text it writes (to standard output, or to a file
// through an OutputFile).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vl::host {

class TextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest text file read. A piece list line is a few hundred bytes per
// photo and a script line a few dozen per event: no real file comes near,
// while an endless input (a device, a runaway generator) is stopped here.
constexpr int64_t kMaxTextFileBytes = int64_t(16) << 20;

// Writes text to path through an OutputFile (a device or FIFO is written
// directly); an empty path means standard output. Throws OutputError or
// TextFileError naming the file and the problem. A last line without a line
// feed gets one, so that line-by-line readers (wc -l, a shell's read loop)
// see every line.
void WriteText(const std::string& path, const std::string& text);

// The whole content of a regular file of at most kMaxTextFileBytes; throws
// TextFileError naming the file and the problem ("cannot read piece list
// 'x': no such file"). A FIFO or device is refused without opening it, so
// that nothing waits for a writer that never comes.
std::string ReadText(const std::string& what, const std::string& path);

}  // namespace vl::host
