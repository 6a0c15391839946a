/*
 * Joins the blender to the tile scheduler: the constructor prepares gain tables and seams, and
 * each RenderRows call reads them to blend tiles, whose rows the scheduler passes to takeRow.
 */
#include "app/MultiBandRenderer.h"

#include "app/BandBlender.h"
#include "app/TileScheduler.h"

namespace vl::host {

MultiBandRenderer::MultiBandRenderer(const CompositeRenderer& renderer, const PanoramaPreview& preview,
                                     const std::vector<ChannelGains>& gains)
    : renderer_(renderer), preview_(preview), tables_(gains), seams_(preview, gains) {}

bool MultiBandRenderer::RenderRows(bool transparent, int threads,
                                   const std::function<void(const QRgb* row)>& takeRow,
                                   const Progress& progress) const {
    const BandBlender blender(renderer_.Photos(), tables_, seams_, preview_.Scale(), renderer_.Size());
    const TileScheduler scheduler(renderer_.Size(), threads);
    // One workspace per worker, picked by the worker's index, so that tiles blended at the same
    // time do not share scratch memory.
    std::vector<BandBlender::Workspace> workspaces(scheduler.Workers());
    return scheduler.Run(
        [&](const QRect& tile, QRgb* out, std::ptrdiff_t stride, int worker) {
            blender.Blend(tile, transparent, out, stride, workspaces[worker]);
        },
        takeRow, progress);
}

}  // namespace vl::host
