// The Save dialog of the panorama: PNG, JPEG, TIFF or OpenRaster, starting
// in the first photo's folder at "<folder>-panorama.<ext>", in the format
// the user chose last time (JPEG at first). It is the dialog manager's
// save-file dialog, so that in a script run the script's savefile answers it.
#pragma once

#include <optional>
#include <string>

namespace vl::host {

// The name the dialog proposes for photos in folder (an absolute path):
// "hill-panorama.jpg" for "/photos/hill", "panorama.jpg" for "/".
std::string DefaultPanoramaName(const std::string& folder, const std::string& extension);

// Asks where to write the panorama of photos whose first is firstPhoto (an
// absolute path). In a window run a name of no known format is refused with
// a message and asked again. None when the dialog was cancelled.
std::optional<std::string> AskForPanoramaPath(const std::string& firstPhoto);

}  // namespace vl::host
