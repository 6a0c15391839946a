// The finished panorama: every used photo read at full size, warped by the
// projective map from its full rectangle to its placed corners (bilinear),
// blended with weights that fall off toward each photo's edges, cropped to
// the bounding box of the placed photos and written as PNG, JPEG or TIFF
// (by the file's extension). PNG and TIFF keep the uncovered background
// transparent; JPEG gets white. The file appears whole or not at all.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ResultText.h"

namespace vl::host {

class HostDocument;

class CompositeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the path's extension names a format the writer knows.
bool IsCompositeFormat(const std::string& path);

// Renders and writes the composite of the used photos; each photo is the
// document layer of its name. Throws CompositeError naming the file and
// the problem (nothing used, an unknown layer, a folder that cannot be
// written).
void WriteComposite(const HostDocument& document, const std::vector<PlacedPhoto>& placed, const std::string& path);

}  // namespace vl::host
