// Work over threads under any limit, and the watchdog of stalled runs.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "app/WorkerThreads.h"
#include "services/Watchdog.h"

namespace vl::host {
namespace {

constexpr int kWorkers = 8;
constexpr int kPieces = 1000;
// A user id no account has: nothing else counts against its process limit.
constexpr uid_t kUnusedUser = 61235;
constexpr int kChildFailed = 99;

// Runs body in a child process; its exit code, or -signal.
int InChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return kChildFailed;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Takes pieces until none is left or another worker failed.
void TakePieces(std::atomic<int>& next, std::atomic<int>& done, const std::atomic<bool>& failed) {
    for (int piece = next++; piece < kPieces && !failed; piece = next++) ++done;
}

TEST(WorkerThreads, AWorkersExceptionReachesTheCallerAfterAllHaveEnded) {
    std::atomic<int> next{0}, done{0}, running{0};
    std::atomic<bool> thrown{false};
    try {
        RunOnWorkers(kWorkers, [&](const std::atomic<bool>& failed) {
            if (!thrown.exchange(true)) throw std::runtime_error("no room for the band");
            ++running;
            TakePieces(next, done, failed);
            --running;
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no room for the band");
    }
    EXPECT_EQ(running, 0) << "every worker had returned";
}

TEST(WorkerThreads, WithoutThreadsTheCallerDoesAllTheWork) {
    if (::geteuid() != 0) GTEST_SKIP() << "process limits bind only other users: needs to switch users";
    const int code = InChild([] {
        ::setgroups(0, nullptr);
        if (::setgid(kUnusedUser) != 0 || ::setuid(kUnusedUser) != 0) return kChildFailed;
        // This process alone: not one thread more.
        const rlimit one{1, 1};
        ::setrlimit(RLIMIT_NPROC, &one);
        if (ThreadHeadroom(kWorkers) != 0) return 1;
        std::atomic<int> next{0}, done{0};
        RunOnWorkers(kWorkers, [&](const std::atomic<bool>& failed) { TakePieces(next, done, failed); });
        return done == kPieces ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << "1: threads could start; 2: work was lost";
}

TEST(Watchdog, EndsARunOnlyWhenItStopsBeating) {
    constexpr auto kLimit = std::chrono::milliseconds(200);
    constexpr auto kBeatEvery = std::chrono::milliseconds(20);
    constexpr int kBeats = 30;  // three times the limit in all
    constexpr int kStalled = 7;
    const int code = InChild([&] {
        Watchdog::Arm(kLimit, [] { ::_exit(kStalled); });
        for (int beat = 0; beat < kBeats; ++beat) {
            std::this_thread::sleep_for(kBeatEvery);
            Watchdog::Beat();
        }
        // Alive so far; now the work stops.
        std::this_thread::sleep_for(kLimit * 5);
        return 0;
    });
    EXPECT_EQ(code, kStalled);
}

}  // namespace
}  // namespace vl::host
