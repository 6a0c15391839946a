// The finished panorama as a file: PNG, JPEG or TIFF by the file's
// extension (PNG and TIFF keep the uncovered background transparent, JPEG
// gets white), or an OpenRaster file (.ora) holding every used photo as its
// own positioned layer plus the merged image and a thumbnail. The file
// appears whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "app/CompositeRenderer.h"
#include "app/ResultText.h"

namespace vl::host {

class HostDocument;

// Whether the path's extension names a format the writer knows.
bool IsCompositeFormat(const std::string& path);

// Renders and writes the panorama of the used photos; each photo is the
// document layer of its name. Throws CompositeError naming the file and the
// problem (nothing used, an unknown layer, a folder that cannot be written).
void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path);

}  // namespace vl::host
