// The panorama written with its progress shown: a progress window in a
// window run (the write runs on a worker thread, so that the window stays
// drawn), the progress line on standard error otherwise.
#pragma once

#include <string>
#include <vector>

#include "app/PanoramaComposer.h"
#include "app/ResultText.h"

namespace vl::host {

class HostDocument;

// WriteComposite with progress; throws what it throws (CompositeError).
void ExportPanorama(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path, const CompositeOptions& options, bool inWindow);

}  // namespace vl::host
