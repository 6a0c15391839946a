/*
 * Identifies a file by the device and inode that stat reports, following symbolic links.
 */
#include "dialogs/FileIdentity.h"

#include <sys/stat.h>

namespace vl::host {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace vl::host
