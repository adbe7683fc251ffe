// Pieces of work done by threads beside the run, or by the run itself, and
// taken back strictly in the order they were handed out. The pool knows
// nothing of what a piece is: a task is a function and its context. With
// no workers (one processor, or --jobs=1) nothing is handed out and every
// task runs when it is taken, on the run's own thread, so that both ways
// come to the same bytes in the same order.
//
// A task must touch nothing the run changes until the task is taken: it
// reads what it was given and writes only its own. It throws nothing but
// std::bad_alloc, which reaches the run when the task is taken.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace work {

struct Task {
  void (*run)(void* context) = nullptr;
  void* context = nullptr;
  size_t weight = 1;        ///< how much work it is, in the caller's units
  bool handed_out = false;  ///< queued for a worker (guarded by the pool)
  bool running = false;     ///< a worker has it (guarded by the pool)
  bool done = false;        ///< it has run (guarded by the pool)
  bool threw = false;       ///< it ran out of memory on a worker
};

struct Pool {
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake;  ///< a task is queued, or the pool stops
  std::condition_variable done;  ///< a task has run
  std::deque<Task*> queue;
  bool stopping = false;
  /// A worker is woken for every this much work queued (the tasks'
  /// weights), or for every this many tasks, and takes the queued tasks one
  /// after the other: waking one costs about as much as a small task.
  size_t weight_per_wake = 2;
  size_t tasks_per_wake = 2;
  size_t weight_queued = 0;  ///< since the last wake (guarded by the pool)
  size_t tasks_queued = 0;   ///< since the last wake (guarded by the pool)
  /// Its workers end with it: whatever they were given belongs to what
  /// owns the pool, which goes after it.
  ~Pool();
};

/// The workers a run uses by default at most.
constexpr int kMostWorkers = 3;

/// How many workers a run uses by default on `processors` processors: one
/// for each but the one the run keeps busy itself, two at least and at
/// most kMostWorkers; 1 (none beside the run) on one processor.
int WorkersForProcessors(unsigned processors);

/// How many workers a run uses: `jobs` when it is set (--jobs=N), else
/// WorkersForProcessors of the processors the run may use.
int WorkersFor(int jobs);

/// Starts `workers` threads, unless the pool has workers already (none for
/// 1 or fewer, or when no thread can be had: the tasks then run when they
/// are taken).
void Start(Pool& pool, int workers);
/// True when tasks are handed out to workers.
inline bool HandsOut(const Pool& pool) { return !pool.workers.empty(); }
/// Hands the task out to a worker, when the pool has any.
void HandOut(Pool& pool, Task& task);
/// Returns once the task has run: it runs here when no worker took it. A
/// task that ran out of memory on a worker throws std::bad_alloc here.
void Take(Pool& pool, Task& task);
/// Waits for the tasks the workers are running, drops the queued ones and
/// ends the workers. A pool may be started again afterwards.
void Stop(Pool& pool) noexcept;

}  // namespace work
