// The finished panorama with seams and multi-band blending: the seams are
// found once on the preview, then the blender makes the panorama tile by
// tile on the scheduler's threads and the rows are handed over in order.
// Memory beyond the photos: the preview, a few tiles' pyramids per thread
// and two bands of finished rows, whatever the panorama's size.
#pragma once

#include <functional>
#include <vector>

#include "app/CompositeRenderer.h"
#include "app/GainTables.h"
#include "app/PanoramaPreview.h"
#include "app/SeamFinder.h"

namespace vl::host {

class MultiBandRenderer {
public:
    using Progress = std::function<bool(double fraction)>;

    // renderer and preview must outlive this; gains are the photos'
    // exposure gains in the renderer's photo order.
    MultiBandRenderer(const CompositeRenderer& renderer, const PanoramaPreview& preview,
                      const std::vector<ChannelGains>& gains);

    // Hands the panorama over row by row, top first, on the calling thread,
    // made on threads threads (0: one per core). Returns false when progress
    // stopped it. Uncovered pixels are transparent (ARGB32) or white (RGB32).
    bool RenderRows(bool transparent, int threads, const std::function<void(const QRgb* row)>& takeRow,
                    const Progress& progress) const;

private:
    const CompositeRenderer& renderer_;
    const PanoramaPreview& preview_;
    GainTables tables_;
    SeamFinder seams_;
};

}  // namespace vl::host
