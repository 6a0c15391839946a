// The panorama written with its progress shown: a progress window with the
// fraction done and Cancel in a window run, the progress line on standard
// error otherwise. Cancel or Escape in the window, Escape typed on the
// terminal and Ctrl-C stop the write (see TerminalCancel.h).
#pragma once

#include <string>
#include <vector>

#include "app/PanoramaComposer.h"
#include "app/ResultText.h"

namespace vl::host {

class HostDocument;

// WriteComposite with progress (options.progress is its own); throws what
// it throws: CompositeCancelled when the user stopped it, CompositeError.
void ExportPanorama(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path, CompositeOptions options, bool inWindow);

}  // namespace vl::host
