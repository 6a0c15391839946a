// Work shared out over threads, safely under any limit: every thread that
// was started is joined before anything is passed on, an exception thrown
// by a worker reaches the caller, and a thread that cannot be started (a
// process or memory limit) leaves the work to the threads that could.
#pragma once

#include <atomic>
#include <functional>

class QThreadPool;

namespace vl::host {

// Runs work on the calling thread and on up to workers - 1 more, and returns
// once every one of them has returned. work is called once per thread with
// a flag that turns true when another worker has failed: it should stop
// taking new pieces then. The first exception a worker throws is rethrown
// here after all have ended. Needs no thread besides the caller's.
void RunOnWorkers(int workers, const std::function<void(const std::atomic<bool>& failed)>& work);

// The cores this process may run on (its affinity mask, not the machine's
// count), at least 1: more threads than these only wait for one another
// and each touches memory of its own.
int UsableCores();

// How many threads, up to wanted, this process can run at once besides its
// own: each is started, all are held until the last has started, then all
// are joined. 0 means not one can start.
int ThreadHeadroom(int wanted);

// Starts threads threads of pool now, with small stacks, and keeps them for
// the life of the program. Qt's painter hands work to its pool and waits
// for it, so a pool thread that could not start later (a process or memory
// limit reached meanwhile) would make it wait forever; with its threads
// there from the start, the pool never starts one. False when not all of
// them started in time: the pool then holds a thread that never ran, and
// the program must end without waiting for its pool.
bool KeepThreadPoolStarted(QThreadPool& pool, int threads);

}  // namespace vl::host
