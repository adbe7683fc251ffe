// The host side of path lookups on POSIX systems: whether a name exists,
// what a directory holds and when it last changed, and the roots of paths
// (a POSIX host has no drive letters).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Under /dev/null nothing can exist, since it is not a directory; opening
// anything there fails with "not a directory", which is path-not-found.
// Every unmapped drive earns the hint.
std::string HostUnmappedDriveRoot(char letter, std::string_view /*rest*/, bool& hint) {
  hint = true;
  return std::string("/dev/null/") + letter + ':';
}

size_t HostRootSeparators(std::string_view /*rest*/) { return 1; }

bool HostEntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

namespace {

void AddEntry(DirEntries& found, std::string_view name, unsigned char type) {
  if (name == "." || name == "..") return;
  EntryKind kind = EntryKind::kOther;
#ifdef DT_UNKNOWN
  if (type == DT_REG) kind = EntryKind::kRegular;
  if (type == DT_UNKNOWN || type == DT_LNK) kind = EntryKind::kUnknown;
#else
  (void)type;
  kind = EntryKind::kUnknown;
#endif
  found.entries.push_back({static_cast<uint32_t>(found.bytes.size()), static_cast<uint16_t>(name.size()), kind});
  found.bytes += name;
}

int64_t Nanoseconds(const struct timespec& at) { return int64_t{at.tv_sec} * 1000000000 + at.tv_nsec; }

DirectoryTimes TimesOf(const struct stat& info) {
#if defined(__APPLE__)
  return DirectoryTimes{true, Nanoseconds(info.st_mtimespec), Nanoseconds(info.st_ctimespec)};
#else
  return DirectoryTimes{true, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
#endif
}

}  // namespace

DirectoryTimes HostDirectoryTimes(const std::string& dir) {
  struct stat info;
  if (stat(dir.empty() ? "." : dir.c_str(), &info) != 0) return DirectoryTimes{};
  return TimesOf(info);
}

int64_t HostFileClock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool HostListDirectory(const std::string& dir, DirEntries& found) {
#if defined(__linux__)
  // The directory's entries straight from the system, a buffer at a time:
  // one open and no look at the directory first (it is one, or the open
  // fails).
  const int descriptor = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  alignas(struct dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // What was read up to a failure is what the scan found, as with readdir.
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      AddEntry(found, entry->d_name, entry->d_type);
      at += entry->d_reclen;
    }
  }
  close(descriptor);
  return true;
#else
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  while (const dirent* entry = readdir(stream)) AddEntry(found, entry->d_name, entry->d_type);
  closedir(stream);
  return true;
#endif
}

}  // namespace platform
