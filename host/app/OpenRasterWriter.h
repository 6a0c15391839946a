// OpenRaster files (.ora), as layered-image editors open them: a zip
// archive whose first entry is the uncompressed "mimetype", then
// stack.xml (every used photo as a layer positioned at its bounds, the
// first photo at the bottom), one PNG per layer under data/, the merged
// image mergedimage.png and Thumbnails/thumbnail.png.
#pragma once

#include <string>

namespace vl::host {

class PanoramaComposer;

// Writes the file through an OutputFile: the layers are the photos with
// their gains, the merged image is the composer's panorama. Throws
// OutputError naming the file and the problem (CompositeError when a layer
// cannot be encoded), or CompositeCancelled when the composer's progress
// says stop.
void WriteOpenRaster(const PanoramaComposer& composer, const std::string& path);

}  // namespace vl::host
