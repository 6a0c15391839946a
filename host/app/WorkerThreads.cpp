#include "app/WorkerThreads.h"

#include <sched.h>

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vl::host {

namespace {

// How long the pool's threads may take to start: far more than any start.
constexpr int kPoolStartMs = 10000;
// Qt's pool threads convert and scale pictures in segments: a small stack
// is plenty, and keeps the address space they reserve small.
constexpr uint kPoolStackBytes = 512 * 1024;

// Starts threads while the system lets it; those that did start are kept.
template <class Body>
void StartWhilePossible(std::vector<std::thread>& threads, int count, const Body& body) {
    for (int i = 0; i < count; ++i) {
        try {
            threads.emplace_back(body);
        } catch (const std::system_error&) {
            return;  // no more threads: the ones there do the work
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

}  // namespace

void RunOnWorkers(int workers, const std::function<void(const std::atomic<bool>& failed)>& work) {
    std::atomic<bool> failed{false};
    std::mutex guard;
    std::exception_ptr first;
    const auto body = [&] {
        try {
            work(failed);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(guard);
            if (!first) first = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(std::size_t(workers > 1 ? workers - 1 : 0));
    } catch (const std::bad_alloc&) {
        // No room to keep threads: the caller's thread does it all.
    }
    StartWhilePossible(threads, int(threads.capacity()), body);
    body();
    for (std::thread& thread : threads) thread.join();
    if (first) std::rethrow_exception(first);
}

int UsableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int ThreadHeadroom(int wanted) {
    std::mutex guard;
    std::condition_variable released;
    bool release = false;
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(wanted > 0 ? wanted : 0));
    StartWhilePossible(threads, int(threads.capacity()), [&] {
        std::unique_lock<std::mutex> lock(guard);
        released.wait(lock, [&] { return release; });
    });
    {
        const std::lock_guard<std::mutex> lock(guard);
        release = true;
    }
    released.notify_all();
    for (std::thread& thread : threads) thread.join();
    return int(threads.size());
}

bool KeepThreadPoolStarted(QThreadPool& pool, int threads) {
    pool.setStackSize(kPoolStackBytes);
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(threads);
    // Shared: a thread that starts late still finds them.
    const auto started = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    // Each runnable holds its thread until all have started, so that each
    // one gets a thread of its own.
    for (int i = 0; i < threads; ++i)
        pool.start([started, release] {
            started->release();
            release->acquire();
        });
    const bool all = started->tryAcquire(threads, kPoolStartMs);
    release->release(threads);
    return all;
}

}  // namespace vl::host
