#include "app/TileScheduler.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vl::host {

namespace {

int Ceiling(int value, int step) {
    return (value + step - 1) / step;
}

// What the calling thread and the workers share.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int nextTile = 0;
    int released = 0;  // bands handed over, whose buffers are free again
    int done[TileScheduler::kBandsInFlight] = {};
    int tilesDone = 0;
    bool stop = false;
    std::exception_ptr failure;
};

// Stops the workers and joins every one that started, however Run ends.
class WorkerThreads {
public:
    explicit WorkerThreads(Shared& shared) : shared_(shared) {}
    ~WorkerThreads() {
        {
            const std::lock_guard<std::mutex> lock(shared_.mutex);
            shared_.stop = true;
        }
        shared_.changed.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts as many of count as the system allows; the number started.
    template <typename Work>
    int Start(int count, const Work& work) {
        try {
            for (int worker = 0; worker < count; ++worker) threads_.emplace_back(work, worker);
        } catch (const std::system_error&) {
        }
        return int(threads_.size());
    }

private:
    Shared& shared_;
    std::vector<std::thread> threads_;
};

}  // namespace

TileScheduler::TileScheduler(QSize size, int threads)
    : size_(size), columns_(Ceiling(size.width(), kTileSide)), bands_(Ceiling(size.height(), kTileSide)) {
    const int wanted = threads > 0 ? threads : int(std::thread::hardware_concurrency());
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
            renderTile(tile, band.data() + tile.left(), width, 0);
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
    auto work = [&](int worker) {
        for (;;) {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.changed.wait(lock, [&] {
                return shared.stop || shared.nextTile >= total ||
                       shared.nextTile / columns_ < shared.released + kBandsInFlight;
            });
            if (shared.stop || shared.nextTile >= total) return;
            const int index = shared.nextTile++;
            lock.unlock();
            const QRect tile = Tile(index);
            const int slot = index / columns_ % kBandsInFlight;
            try {
                renderTile(tile, buffers[slot].data() + tile.left(), width, worker);
            } catch (...) {
                lock.lock();
                if (!shared.failure) shared.failure = std::current_exception();
                shared.stop = true;
                shared.changed.notify_all();
                return;
            }
            lock.lock();
            ++shared.done[slot];
            ++shared.tilesDone;
            shared.changed.notify_all();
        }
    };
    WorkerThreads threads(shared);
    if (threads.Start(workers_, work) == 0) return RunHere(renderTile, takeRow, progress);

    for (int b = 0; b < bands_; ++b) {
        const int slot = b % kBandsInFlight;
        std::unique_lock<std::mutex> lock(shared.mutex);
        while (shared.done[slot] < columns_ && !shared.failure) {
            shared.changed.wait_for(lock, kReportInterval);
            const double fraction = shared.tilesDone / double(total);
            lock.unlock();
            if (!progress(fraction)) return false;
            lock.lock();
        }
        if (shared.failure) std::rethrow_exception(shared.failure);
        shared.done[slot] = 0;
        lock.unlock();
        if (!HandOver(buffers[slot].data(), b, (b + 1) * columns_ / double(total), takeRow, progress))
            return false;
        lock.lock();
        shared.released = b + 1;
        shared.changed.notify_all();
    }
    return progress(1.0);
}

}  // namespace vl::host
