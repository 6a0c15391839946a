// OpenRaster files (.ora), as layered-image editors open them: a zip
// archive whose first entry is the uncompressed "mimetype", then
// stack.xml (every used photo as a layer positioned at its bounds, the
// first photo at the bottom), one PNG per layer under data/, the merged
// image mergedimage.png and Thumbnails/thumbnail.png.
#pragma once

#include <string>

namespace vl::host {

class CompositeRenderer;

// Writes the file through an OutputFile. Throws OutputError naming the file
// and the problem (CompositeError when a layer cannot be encoded).
void WriteOpenRaster(const CompositeRenderer& renderer, const std::string& path);

}  // namespace vl::host
