// The finished panorama's pixels as the write's options ask for them: the
// photos' exposure gains fitted on the preview (or none), then either the
// seams blended band by band or the feather blend, handed over row by row.
// Progress goes to the options' callback, whose "stop" ends the work with
// CompositeCancelled.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/CompositeRenderer.h"
#include "app/MultiBandRenderer.h"
#include "app/PanoramaPreview.h"

namespace vl::host {

enum class BlendMode { kMultiBand, kFeather };

struct CompositeOptions {
    bool exposure = true;  // balance the photos' exposures
    BlendMode blend = BlendMode::kMultiBand;
    int threads = 0;  // threads that blend; 0: one per core
    // Called on the writing thread with the fraction done, from 0 to 1,
    // several times a second while the panorama is made; returning false
    // cancels the write (WriteComposite then throws CompositeCancelled and
    // leaves the target as it was). It may run the caller's event loop.
    std::function<bool(double fraction)> progress;
};

class PanoramaComposer {
public:
    // Fits the gains and finds the seams; document, placed and options must
    // outlive the composer. Throws CompositeError as CompositeRenderer does.
    PanoramaComposer(const HostDocument& document, const std::vector<PlacedPhoto>& placed,
                     const CompositeOptions& options);

    // The photos, with the gains applied to what it renders.
    const CompositeRenderer& Renderer() const { return renderer_; }

    // Every row, top first, its progress reported as the part [from, to] of
    // the write; throws CompositeCancelled when progress says stop.
    void Rows(bool transparent, const std::function<void(const QRgb* row)>& takeRow,
              double from = kPreparedFraction, double to = 1) const;

    // Reports progress; throws CompositeCancelled when told to stop.
    void Report(double fraction) const;

private:
    // The part of a write's progress spent before the first row: the
    // preview, the gains and the seams.
    static constexpr double kPreparedFraction = 0.02;

    bool Going(double fraction) const { return !options_.progress || options_.progress(fraction); }

    CompositeRenderer renderer_;
    const CompositeOptions& options_;
    std::optional<PanoramaPreview> preview_;
    std::optional<MultiBandRenderer> multiBand_;
};

}  // namespace vl::host
