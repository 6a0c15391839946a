// The panorama made tile by tile and handed over row by row, top first, on
// the calling thread. Tiles are kTileSide pixels square and taken in order
// by helper threads (RunOnWorkers); a band of tiles (kTileSide rows across
// the panorama) is handed over once all its tiles are done, while the
// helpers go on with the next band, so at most kBandsInFlight bands of
// pixels are held at once. The calling thread meanwhile reports progress,
// and asks whether to go on, at least every kReportInterval while it waits
// for tiles and while it hands rows over, and between the tiles it makes
// itself: those of the band it waits for that no helper has taken (all of
// them when no helper thread could start).
#pragma once

#include <QRect>
#include <QRgb>
#include <chrono>
#include <cstddef>
#include <functional>

namespace vl::host {

class TileScheduler {
public:
    static constexpr int kTileSide = 512;
    static constexpr int kBandsInFlight = 2;
    static constexpr std::chrono::milliseconds kReportInterval{50};

    // Makes one tile's pixels into rows stride pixels apart; worker (0 ..
    // Workers() - 1) tells the threads' workspaces apart: no two threads
    // make tiles with the same worker at once.
    using RenderTile = std::function<void(const QRect& tile, QRgb* out, std::ptrdiff_t stride, int worker)>;
    using TakeRow = std::function<void(const QRgb* row)>;
    // The fraction of the work done, never falling back; false stops the work.
    using Progress = std::function<bool(double fraction)>;

    // threads: the threads that make tiles, the calling thread among them
    // (0: one per core, at most kMaxWorkers); with 1 the calling thread makes
    // them all.
    TileScheduler(QSize size, int threads);

    int Workers() const { return workers_; }

    // Makes every tile and hands the rows over. Returns false when progress
    // stopped the work (no row after that is handed over); an exception of
    // a tile or of takeRow is thrown again here once the workers have stopped.
    bool Run(const RenderTile& renderTile, const TakeRow& takeRow, const Progress& progress) const;

private:
    static constexpr int kMaxWorkers = 8;
    static constexpr int kCallersWorkspace = 0;

    bool RunHere(const RenderTile& renderTile, const TakeRow& takeRow, const Progress& progress) const;
    bool HandOver(const QRgb* band, int index, double fraction, const TakeRow& takeRow,
                  const Progress& progress) const;
    QRect Tile(int index) const;

    QSize size_;
    int columns_, bands_;
    int workers_;
};

}  // namespace vl::host
