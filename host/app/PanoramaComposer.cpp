/*
 * The constructor prepares all that the rows depend on, and Rows then draws them with whichever
 * renderer was set up. The optional multi-band renderer doubles as the record of the blend chosen:
 * Rows tests it, not the options. A progress callback's false reaches the caller as
 * CompositeCancelled, from the constructor as well as from Rows.
 */
#include "app/PanoramaComposer.h"

#include "app/ExposureBalancer.h"

namespace vl::host {

PanoramaComposer::PanoramaComposer(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                                   const CompositeOptions& options)
    : renderer_(document, placed), options_(options) {
    Report(0);
    const bool multiBand = options.blend == BlendMode::kMultiBand;
    // A count equal to kNoPhoto is refused too, so the largest accepted is kNoPhoto - 1.
    if (multiBand && renderer_.PhotoCount() >= SeamFinder::kNoPhoto)
        throw CompositeError("seams cannot be found between more than " +
                             std::to_string(SeamFinder::kNoPhoto - 1) + " photos (use --blend feather)");
    if (options.exposure || multiBand) preview_.emplace(renderer_.Photos(), renderer_.Size());
    std::vector<ChannelGains> gains(renderer_.PhotoCount(), ChannelGains{1, 1, 1});
    if (options.exposure) {
        gains = ExposureBalancer(*preview_).Gains();
        renderer_.SetGains(gains);
    }
    if (multiBand) multiBand_.emplace(renderer_, *preview_, gains);
    Report(kPreparedFraction);
}

void PanoramaComposer::Rows(bool transparent, const std::function<void(const QRgb* row)>& takeRow,
                            double from, double to) const {
    // Maps the renderer's own fraction into this call's share: from 0.02 to 1, half done reports
    // 0.02 + 0.98 * 0.5 = 0.51.
    const auto progress = [&](double fraction) { return Going(from + (to - from) * fraction); };
    const bool finished = multiBand_
                              ? multiBand_->RenderRows(transparent, options_.threads, takeRow, progress)
                              : renderer_.RenderRows(transparent, takeRow, progress);
    if (!finished) throw CompositeCancelled("cancelled");
}

void PanoramaComposer::Report(double fraction) const {
    if (!Going(fraction)) throw CompositeCancelled("cancelled");
}

}  // namespace vl::host
