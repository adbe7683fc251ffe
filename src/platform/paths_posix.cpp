// The host side of path resolution on POSIX systems: whether a name exists
// and what a directory holds.

#include <dirent.h>
#include <sys/stat.h>

#include "platform/platform_internal.h"

namespace platform::internal {

// Under /dev/null nothing can exist, since it is not a directory; opening
// anything there fails with "not a directory", which is path-not-found.
const char kUnreachablePrefix[] = "/dev/null/";

bool HostEntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool HostListDirectory(const std::string& dir, std::vector<std::string>& names) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return false;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(stream);
  return true;
}

}  // namespace platform::internal
