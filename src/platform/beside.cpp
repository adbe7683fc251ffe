// A thread beside the run, for work that reads only what the run leaves
// alone meanwhile and writes only what the run takes back afterwards (the
// listing module has part of an area's entries written there). One job at
// a time: the run starts it, goes on with its own part, and then waits for
// it. A run that ends early waits for it as well, before anything the job
// reads goes away.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

struct Beside {
  std::thread thread;
  std::mutex mutex;              // held while `busy` and `stop` change
  std::condition_variable wake;  // a job, or the end
  std::condition_variable done;  // the job is done
  void (*job)(void*) = nullptr;  // set before `busy`
  void* context = nullptr;
  std::atomic<bool> busy{false};
  std::atomic<bool> stop{false};
};

Beside g_beside;
// With fewer processors the thread would take the run's own; once no
// thread could be had, none is asked for again.
bool g_helps = internal::HostProcessors() >= 4;

void BesideLoop() {
  for (;;) {
    // The run's jobs come one after the other with little between them: the
    // thread looks for the next for a while before it sleeps.
    internal::WaitUntil(
        g_beside.mutex, g_beside.wake, [] { return g_beside.busy || g_beside.stop; }, std::chrono::microseconds(500));
    if (!g_beside.busy) return;
    g_beside.job(g_beside.context);
    {
      std::lock_guard<std::mutex> lock(g_beside.mutex);
      g_beside.busy = false;
    }
    g_beside.done.notify_one();
  }
}

}  // namespace

bool BesideHelps() { return g_helps; }

bool StartBeside(void (*job)(void*), void* context) {
  if (!g_helps) return false;
  if (!g_beside.thread.joinable()) {
    g_beside.stop = false;
    try {
      g_beside.thread = internal::HostStartThread(BesideLoop);
    } catch (const std::system_error&) {
      g_helps = false;
      return false;
    }
  }
  g_beside.job = job;
  g_beside.context = context;
  {
    std::lock_guard<std::mutex> lock(g_beside.mutex);
    g_beside.busy = true;
  }
  g_beside.wake.notify_one();
  return true;
}

void FinishBeside() {
  if (!g_beside.thread.joinable()) return;
  internal::WaitUntil(g_beside.mutex, g_beside.done, [] { return !g_beside.busy; });
}

void internal::StopBeside() noexcept {
  if (!g_beside.thread.joinable()) return;
  FinishBeside();
  {
    std::lock_guard<std::mutex> lock(g_beside.mutex);
    g_beside.stop = true;
  }
  g_beside.wake.notify_one();
  g_beside.thread.join();
}

}  // namespace platform
