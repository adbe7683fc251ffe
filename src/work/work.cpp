#include "work/work.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/platform.h"

namespace work {

namespace {

// A worker takes the oldest queued task and runs it, asleep while there is
// none: nothing looks for work in a loop.
void WorkerLoop(void* context) {
  Pool& pool = *static_cast<Pool*>(context);
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
    if (pool.queue.empty()) return;  // stopping
    Task* task = pool.queue.front();
    pool.queue.pop_front();
    task->running = true;
    lock.unlock();
    bool threw = false;
    try {
      task->run(task->context);
    } catch (...) {
      threw = true;
    }
    lock.lock();
    task->threw = threw;
    task->running = false;
    task->done = true;
    pool.done.notify_all();
  }
}

}  // namespace

int WorkersForProcessors(unsigned processors) {
  // The run itself keeps one processor busy reading and writing: the
  // workers take the others, up to the few that keep up with it. More only
  // spread the same pieces thinner, each woken from a processor asleep.
  // Two processors get two workers, as one would be none: the run's own
  // thread then reads and writes while the two share the other processor.
  if (processors <= 1) return 1;
  return static_cast<int>(std::clamp(processors - 1, 2u, static_cast<unsigned>(kMostWorkers)));
}

int WorkersFor(int jobs) { return jobs > 0 ? jobs : WorkersForProcessors(platform::ProcessorsAvailable()); }

Pool::~Pool() { Stop(*this); }

void Start(Pool& pool, int workers) {
  if (HandsOut(pool) || workers <= 1) return;
  pool.stopping = false;
  pool.weight_queued = 0;
  pool.tasks_queued = 0;
  for (int i = 0; i < workers; ++i) {
    try {
      pool.workers.push_back(platform::StartThread(WorkerLoop, &pool));
    } catch (const std::system_error&) {
      break;  // the threads that could be had will do
    }
  }
}

void HandOut(Pool& pool, Task& task) {
  task.done = false;
  task.running = false;
  task.threw = false;
  task.handed_out = HandsOut(pool);
  if (!task.handed_out) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.queue.push_back(&task);
    pool.weight_queued += task.weight;
    ++pool.tasks_queued;
    wake = pool.weight_queued >= pool.weight_per_wake || pool.tasks_queued >= pool.tasks_per_wake;
    if (wake) {
      pool.weight_queued = 0;
      pool.tasks_queued = 0;
    }
  }
  // A task still queued when it is taken runs there, so none waits for a
  // wake that did not come.
  if (wake) pool.wake.notify_one();
}

void Take(Pool& pool, Task& task) {
  if (task.handed_out) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    // A task no worker has started yet is run here rather than waited for.
    const auto queued = std::find(pool.queue.begin(), pool.queue.end(), &task);
    if (queued == pool.queue.end()) {
      pool.done.wait(lock, [&] { return task.done; });
      task.handed_out = false;
      if (task.threw) throw std::bad_alloc();
      return;
    }
    pool.queue.erase(queued);
  }
  task.handed_out = false;
  task.run(task.context);
  task.done = true;
}

void Stop(Pool& pool) noexcept {
  if (pool.workers.empty()) return;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (Task* task : pool.queue) task->handed_out = false;
    pool.queue.clear();
    pool.stopping = true;
  }
  pool.wake.notify_all();
  for (std::thread& worker : pool.workers) worker.join();
  pool.workers.clear();
  pool.stopping = false;
}

}  // namespace work
