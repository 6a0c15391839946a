#include "app/TileScheduler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/WorkerThreads.h"
#include "services/Watchdog.h"

namespace vl::host {

namespace {

int Ceiling(int value, int step) {
    return (value + step - 1) / step;
}

// What the calling thread and the helpers share.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int nextTile = 0;
    int released = 0;  // bands handed over, whose buffers are free again
    int done[TileScheduler::kBandsInFlight] = {};
    int tilesDone = 0;
    bool stop = false;  // the calling thread is through, or a helper failed
};

// Tells every thread waiting on shared that the work is over.
void StopAll(Shared& shared) {
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.stop = true;
    }
    shared.changed.notify_all();
}

}  // namespace

TileScheduler::TileScheduler(QSize size, int threads)
    : size_(size), columns_(Ceiling(size.width(), kTileSide)), bands_(Ceiling(size.height(), kTileSide)) {
    const int wanted = threads > 0 ? threads : UsableCores();
    workers_ = std::clamp(wanted, 1, std::max(1, std::min(kMaxWorkers, columns_ * bands_)));
}

QRect TileScheduler::Tile(int index) const {
    const int left = index % columns_ * kTileSide, top = index / columns_ * kTileSide;
    return QRect(left, top, std::min(kTileSide, size_.width() - left),
                 std::min(kTileSide, size_.height() - top));
}

// Hands a band's rows over, asking progress whether to go on whenever
// kReportInterval has passed (handing rows over to a slow encoder can take
// longer than making them).
bool TileScheduler::HandOver(const QRgb* band, int index, double fraction, const TakeRow& takeRow,
                             const Progress& progress) const {
    auto reported = std::chrono::steady_clock::now();
    const int rows = std::min(kTileSide, size_.height() - index * kTileSide);
    for (int y = 0; y < rows; ++y) {
        takeRow(band + std::size_t(y) * size_.width());
        const auto now = std::chrono::steady_clock::now();
        if (now - reported >= kReportInterval) {
            if (!progress(fraction)) return false;
            reported = now;
        }
    }
    return true;
}

bool TileScheduler::RunHere(const RenderTile& renderTile, const TakeRow& takeRow,
                            const Progress& progress) const {
    const int width = size_.width();
    std::vector<QRgb> band(std::size_t(kTileSide) * width);
    const double tiles = double(columns_) * bands_;
    for (int b = 0; b < bands_; ++b) {
        for (int column = 0; column < columns_; ++column) {
            const QRect tile = Tile(b * columns_ + column);
            renderTile(tile, band.data() + tile.left(), width, kCallersWorkspace);
            Watchdog::Beat();
            if (!progress((b * columns_ + column + 1) / tiles)) return false;
        }
        if (!HandOver(band.data(), b, (b + 1) * columns_ / tiles, takeRow, progress)) return false;
    }
    return true;
}

bool TileScheduler::Run(const RenderTile& renderTile, const TakeRow& takeRow,
                        const Progress& reportTo) const {
    if (workers_ == 1) return RunHere(renderTile, takeRow, reportTo);
    // The workers' tiles run ahead of the rows handed over: what is reported
    // while a band is handed over never falls back below what was reached.
    double reached = 0;
    const Progress progress = [&](double fraction) {
        reached = std::max(reached, fraction);
        return reportTo(reached);
    };
    const int width = size_.width(), total = columns_ * bands_;
    std::vector<QRgb> buffers[kBandsInFlight];
    for (auto& buffer : buffers) buffer.resize(std::size_t(kTileSide) * width);

    Shared shared;
    // Makes a tile taken from shared; every thread's way of making one.
    const auto make = [&](int index, int worker) {
        const QRect tile = Tile(index);
        const int slot = index / columns_ % kBandsInFlight;
        renderTile(tile, buffers[slot].data() + tile.left(), width, worker);
        Watchdog::Beat();
        const std::lock_guard<std::mutex> lock(shared.mutex);
        ++shared.done[slot];
        ++shared.tilesDone;
        shared.changed.notify_all();
    };
    // A helper thread: the next tile, within the bands in flight, until none
    // is left or the calling thread is through.
    const auto help = [&](int worker) {
        std::unique_lock<std::mutex> lock(shared.mutex);
        for (;;) {
            shared.changed.wait(lock, [&] {
                return shared.stop || shared.nextTile >= total ||
                       shared.nextTile / columns_ < shared.released + kBandsInFlight;
            });
            if (shared.stop || shared.nextTile >= total) return;
            const int index = shared.nextTile++;
            lock.unlock();
            make(index, worker);
            lock.lock();
        }
    };
    // The calling thread: the bands handed over in order, the progress
    // reported while it waits for one, and a tile of the band it waits for
    // made when no helper has taken it (all of them when no helper could
    // start). False: progress stopped the work, or a helper failed.
    const auto handOver = [&]() {
        for (int b = 0; b < bands_; ++b) {
            const int slot = b % kBandsInFlight;
            std::unique_lock<std::mutex> lock(shared.mutex);
            while (shared.done[slot] < columns_) {
                if (shared.stop) return false;
                if (shared.nextTile < (b + 1) * columns_) {
                    const int index = shared.nextTile++;
                    lock.unlock();
                    make(index, kCallersWorkspace);
                    lock.lock();
                } else {
                    shared.changed.wait_for(lock, kReportInterval);
                }
                const double fraction = shared.tilesDone / double(total);
                lock.unlock();
                if (!progress(fraction)) return false;
                lock.lock();
            }
            shared.done[slot] = 0;
            lock.unlock();
            if (!HandOver(buffers[slot].data(), b, (b + 1) * columns_ / double(total), takeRow, progress))
                return false;
            Watchdog::Beat();
            lock.lock();
            shared.released = b + 1;
            shared.changed.notify_all();
        }
        return progress(1.0);
    };

    // RunOnWorkers runs the same work on the calling thread and its helpers;
    // the calling thread is told apart by its id, the helpers take the other
    // workspaces.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> nextHelper{kCallersWorkspace + 1};
    bool finished = false;
    RunOnWorkers(workers_, [&](const std::atomic<bool>&) {
        try {
            if (std::this_thread::get_id() == caller) {
                finished = handOver();
            } else {
                help(nextHelper++);
                return;
            }
        } catch (...) {
            StopAll(shared);
            throw;
        }
        StopAll(shared);
    });
    return finished;
}

}  // namespace vl::host
