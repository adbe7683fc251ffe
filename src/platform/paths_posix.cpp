// The host side of path resolution on POSIX systems: whether a name exists,
// what a directory holds, and the roots of paths (a POSIX host has no drive
// letters).

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/platform_internal.h"

namespace platform::internal {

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

bool HostListDirectory(const std::string& dir, DirEntries& found) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kOther;
#ifdef DT_UNKNOWN
    if (entry->d_type == DT_REG) kind = EntryKind::kRegular;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) kind = EntryKind::kUnknown;
#else
    kind = EntryKind::kUnknown;
#endif
    found.entries.push_back({static_cast<uint32_t>(found.bytes.size()), static_cast<uint16_t>(name.size()), kind});
    found.bytes += name;
  }
  closedir(stream);
  return true;
}

}  // namespace platform::internal
