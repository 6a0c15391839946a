// Which file stands at a path. Saves write a new file and rename it into
// place, so a save that succeeded leaves another file at its path than the
// one that stood there before.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vl::host {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The file at path; none when nothing stands there.
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace vl::host
