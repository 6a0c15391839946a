// The program's text files: the piece list it reads and the result text it
// writes (to standard output, or to a file that appears whole or not at all).
#pragma once

#include <stdexcept>
#include <string>

namespace vl::host {

class TextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes text to path through a temporary file in the same folder renamed
// over path once complete (an existing file survives a failed write); an
// empty path means standard output. Throws TextFileError naming the file and
// the problem. On a terminal a last line without a line feed gets one.
void WriteText(const std::string& path, const std::string& text);

// The whole content of a file; throws TextFileError naming the file and the
// problem ("cannot read piece list 'x': no such file").
std::string ReadText(const std::string& what, const std::string& path);

}  // namespace vl::host
