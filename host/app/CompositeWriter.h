// The finished panorama as a file: PNG, JPEG or TIFF by the file's
// extension (PNG and TIFF keep the uncovered background transparent, JPEG
// gets white), or an OpenRaster file (.ora) holding every used photo as its
// own positioned layer plus the merged image and a thumbnail. Every format
// is written through an OutputFile: the file appears whole or not at all.
//
// By default the photos' exposures are balanced (a gain per photo fitted
// over the overlaps), each overlap is cut along a seam where the photos
// differ least and the seams are blended band by band (fine detail sharp at
// the seam, broad tones blended widely); the panorama is made tile by tile
// in memory bounded by the tiles, whatever its size. The feather blend is
// the window's own: weights falling off toward each photo's edges.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/PanoramaComposer.h"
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
// the file and the problem (nothing used, an unknown layer, a failed write),
// or CompositeCancelled when options.progress cancelled it; either way no
// partial file is left and an existing file at path is unchanged.
void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path, const CompositeOptions& options = {});

}  // namespace vl::host
