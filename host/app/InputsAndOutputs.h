// The files a run reads and the files it writes, told apart before anything
// is loaded: an output that is one of the inputs would destroy it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vl::host {

// A file named on the command line (or in a script), with what it is for:
// "photo", "panorama", "result", ...
struct NamedFile {
    std::string role;
    std::string path;
};

// The first output that is the same file as an input, as the message
// "cannot write ROLE 'PATH': it is the ROLE 'PATH'"; none when no output is
// one of the inputs. Files are compared by identity (device and inode), so
// another spelling of the path, a hard link or a symbolic link to an input
// is that input; an output that does not exist yet is none of them.
std::optional<std::string> OutputThatIsAnInput(const std::vector<NamedFile>& outputs,
                                               const std::vector<NamedFile>& inputs);

}  // namespace vl::host
