// The finished panorama as a file: PNG, JPEG or TIFF by the file's
// extension (PNG and TIFF keep the uncovered background transparent, JPEG
// gets white), or an OpenRaster file (.ora) holding every used photo as its
// own positioned layer plus the merged image and a thumbnail. Every format
// is written through an OutputFile: the file appears whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/CompositeRenderer.h"
#include "app/ResultText.h"

namespace vl::host {

class HostDocument;

// Whether the path's extension names a format the writer knows.
bool IsCompositeFormat(const std::string& path);

// Why the panorama cannot be written to path, checked before any work: an
// extension that names no format, or a target OutputFile refuses.
std::optional<std::string> CompositeProblem(const std::string& path);

// Renders and writes the panorama of the used photos; each photo is the
// document layer of its name. Throws CompositeError or OutputError naming
// the file and the problem (nothing used, an unknown layer, a failed write).
void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path);

}  // namespace vl::host
