// Processors and threads on a POSIX host.

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <thread>

#include "platform/platform.h"

namespace platform {

unsigned ProcessorsAvailable() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

std::thread StartThread(void (*run)(void*), void* context) {
#if defined(__GLIBC__)
  // Every thread shares the one heap: the C library would give each a heap
  // of its own, which keeps what its thread once filled (a piece's lines, a
  // page's gzip copy) and adds a megabyte or more for each to the run's peak.
  // And blocks of 128 KiB and more (a page, a file's buffer) go back to the
  // host when freed: the library would raise that limit to the largest
  // block freed, and then keep the site's page-sized blocks in the heap,
  // touched, for smaller ones to be cut from (a megabyte more at the peak).
  static const bool kOneHeap = mallopt(M_ARENA_MAX, 1) != 0;
  static const bool kLargeBlocksReturned = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
  (void)kOneHeap;
  (void)kLargeBlocksReturned;
#endif
  // The new thread starts with every signal blocked, as the mask is then.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread;
  try {
    thread = std::thread(run, context);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace platform
