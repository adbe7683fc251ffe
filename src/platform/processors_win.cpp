// Processors and threads on Windows. Console events are handled on a
// thread of the system's own, so a thread of the program needs nothing
// blocked.

#include <windows.h>

#include <bit>
#include <thread>

#include "platform/platform.h"

namespace platform {

unsigned ProcessorsAvailable() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

std::thread StartThread(void (*run)(void*), void* context) { return std::thread(run, context); }

}  // namespace platform
