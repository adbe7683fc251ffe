// Preloaded into a run of the program (LD_PRELOAD) to make the heap run
// out: every allocation of FAIL_ALLOCATION_SIZE bytes or more fails, after
// the first FAIL_ALLOCATION_SKIP of them have been granted.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);

namespace {

size_t Setting(const char* name, size_t fallback) {
  const char* value = std::getenv(name);
  return value == nullptr ? fallback : static_cast<size_t>(std::strtoull(value, nullptr, 10));
}

}  // namespace

extern "C" void* malloc(size_t size) {
  static const size_t limit = Setting("FAIL_ALLOCATION_SIZE", static_cast<size_t>(-1));
  static size_t skip = Setting("FAIL_ALLOCATION_SKIP", 0);
  if (size >= limit) {
    if (skip == 0) {
      errno = ENOMEM;
      return nullptr;
    }
    --skip;
  }
  return __libc_malloc(size);
}
