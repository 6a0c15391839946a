#include "app/PanoramaExport.h"

#include <cmath>

#include "app/CompositeWriter.h"
#include "app/HostScript.h"
#include "app/StepProgress.h"
#include "app/TerminalCancel.h"

namespace vl::host {

namespace {

// Steps of the progress window's bar.
constexpr int kWindowSteps = 1000;
constexpr int kPercent = 100;

}  // namespace

void ExportPanorama(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                    const std::string& path, CompositeOptions options, bool inWindow) {
    TerminalCancel terminal;
    StepProgress progress(inWindow,
                          QStringLiteral("Writing panorama ") + QString::fromStdString(FileNameOf(path)),
                          kWindowSteps);
    const std::string text = "Writing panorama '" + path + "': ";
    const std::string cancels =
        terminal.HearsEscape() ? "% (Escape or Ctrl-C cancels)" : "% (Ctrl-C cancels)";
    // The write calls this on this thread several times a second, so the
    // window stays drawn and hears Cancel.
    options.progress = [&](double fraction) {
        progress.Set(int(std::lround(fraction * kWindowSteps)),
                     text + std::to_string(int(std::floor(fraction * kPercent))) + cancels);
        return !progress.Cancelled() && !terminal.Requested();
    };
    WriteComposite(document, placed, path, options);
    progress.Finish("wrote panorama '" + path + "'");
}

}  // namespace vl::host
