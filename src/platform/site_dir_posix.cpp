// The host's part of placing a site directory on a POSIX host: what stands
// under the site's name, directories made and removed as whole trees
// (descriptors all the way down, so that a link inside is removed and never
// followed), the swap of two names in one step where Linux has it, and one
// flush of the whole file system. What is done in which order is the
// placement's (src/placement/site_dir.cpp).

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_posix.h"

namespace platform {
namespace {

// How deep a tree is walked. A site is two or three levels deep; the bound
// keeps a walk of a tree that someone else made from running out of
// descriptors (one is open for each level).
constexpr int kMaxTreeDepth = 64;

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The names in the directory open as `stream`, "." and ".." left out.
std::vector<std::string> NamesIn(DIR* stream) {
  std::vector<std::string> names;
  while (const dirent* entry = readdir(stream)) {
    if (!IsDotOrDotDot(entry->d_name)) names.emplace_back(entry->d_name);
  }
  return names;
}

struct DirCloser {
  void operator()(DIR* stream) const { closedir(stream); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// Removes everything in the directory open as descriptor `dir`, which it
// takes over. The names are read first and removed after: a directory's
// order of entries may change while entries are removed.
bool RemoveContents(int dir, int depth) {
  DirStream stream(fdopendir(dir));
  if (stream == nullptr) {
    close(dir);
    return false;
  }
  const int at = dirfd(stream.get());
  bool removed = true;
  for (const std::string& name : NamesIn(stream.get())) {
    if (unlinkat(at, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    // A directory: Linux says EISDIR, POSIX EPERM.
    if ((errno != EISDIR && errno != EPERM) || depth >= kMaxTreeDepth) {
      removed = false;
      continue;
    }
    const int child = openat(at, name.c_str(), kOpenDirectory);
    if (child < 0 || !RemoveContents(child, depth + 1)) removed = false;
    if (unlinkat(at, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) removed = false;
  }
  return removed;
}

bool CollectIds(int dir, int depth, std::vector<FileId>& ids) {
  DirStream stream(fdopendir(dir));
  if (stream == nullptr) {
    close(dir);
    return false;
  }
  const int at = dirfd(stream.get());
  bool complete = true;
  for (const std::string& name : NamesIn(stream.get())) {
    struct stat info;
    if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) complete = false;
      continue;
    }
    if (S_ISREG(info.st_mode)) {
      ids.push_back(FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true});
    } else if (S_ISDIR(info.st_mode)) {
      const int child = depth < kMaxTreeDepth ? openat(at, name.c_str(), kOpenDirectory) : -1;
      if (child < 0 || !CollectIds(child, depth + 1, ids)) complete = false;
    }
  }
  return complete;
}

OutputResult Unsupported(int error) {
  internal::NoteFailureReason(internal::HostErrorText(error));
  return OutputResult{OutputError::kUnsupported, dos::kAccessDenied};
}

}  // namespace

DirectoryTarget HostDirectoryTarget(const std::string& host_path) {
  DirectoryTarget target;
  target.path = host_path;
  while (target.path.size() > 1 && target.path.back() == '/') target.path.pop_back();
  struct stat info;
  if (lstat(target.path.c_str(), &info) != 0) {
    const int error = errno;
    struct stat dir;
    const std::string parent(base::PathDirectory(target.path));
    if (error == ENOENT && stat(parent.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode)) {
      target.kind = DirectoryKind::kMissing;
    } else if (error == ENOENT || error == ENOTDIR) {
      target.kind = DirectoryKind::kNoParent;
      target.dos = dos::kPathNotFound;
      internal::NoteFailureReason(internal::HostErrorText(error));
    } else {
      target.dos = DosErrorFromHost(error);
    }
    return target;
  }
  if (S_ISLNK(info.st_mode)) {
    // A link to a directory: the directory it leads to is the site.
    if (stat(target.path.c_str(), &info) != 0) {
      target.kind = DirectoryKind::kOther;
      target.dos = DosErrorFromHost(errno);
      return target;
    }
    if (S_ISDIR(info.st_mode)) {
      std::vector<char> real(PATH_MAX + 1);
      if (realpath(target.path.c_str(), real.data()) == nullptr) {
        target.dos = DosErrorFromHost(errno);
        return target;
      }
      target.path = real.data();
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    internal::NoteFailureReason(internal::kNotADirectory);
    target.kind = DirectoryKind::kOther;
    target.dos = dos::kAccessDenied;
    return target;
  }
  target.kind = DirectoryKind::kDirectory;
  return target;
}

OutputResult HostCreateDirectory(const std::string& path, const std::string& like) {
  if (mkdir(path.c_str(), 0777) != 0) return internal::OutputFailure(errno);
  struct stat old;
  if (like.empty() || stat(like.c_str(), &old) != 0) return OutputResult{};
  const int handle = open(path.c_str(), kOpenDirectory);
  if (handle < 0) return OutputResult{};
  // Owner first: a change of owner may clear the set-id bits.
  if (fchown(handle, old.st_uid, old.st_gid) != 0) {
    // Only the superuser may give a directory away; keeping our own is fine.
  }
  fchmod(handle, old.st_mode & 07777);
  close(handle);
  return OutputResult{};
}

bool HostRemoveTree(const std::string& path) noexcept {
  try {
    const int dir = open(path.c_str(), kOpenDirectory);
    if (dir < 0) {
      if (errno == ENOENT) return true;
      // A file, or a link (O_NOFOLLOW refuses it): removed itself.
      return unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    RemoveContents(dir, 1);
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
  } catch (...) {
    // No memory for the names: what is left stays for the next run.
    return false;
  }
}

OutputResult HostMoveDirectory(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return OutputResult{};
  return internal::OutputFailure(errno);
}

OutputResult HostRenameExchange(const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(SYS_renameat2)
  // RENAME_EXCHANGE of <linux/fs.h>, called through syscall() so that a C
  // library without the renameat2 wrapper does as well.
  constexpr unsigned kRenameExchange = 1u << 1;
  if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange) == 0) return OutputResult{};
  const int error = errno;
  // An older kernel has no renameat2 (ENOSYS); a file system without the
  // exchange refuses the flag (EINVAL).
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return Unsupported(error);
  return internal::OutputFailure(error);
#else
  (void)a;
  (void)b;
  return Unsupported(ENOSYS);
#endif
}

OutputResult HostFlushFileSystem(const std::string& dir) {
#if defined(__linux__)
  const int handle = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return internal::OutputFailure(errno);
  const int flushed = syncfs(handle);
  const int error = flushed == 0 ? 0 : errno;
  close(handle);
  if (error != 0) return internal::OutputFailure(error);
  return OutputResult{};
#else
  (void)dir;
  return Unsupported(ENOSYS);
#endif
}

bool HostTreeFileIds(const std::string& dir, std::vector<FileId>& ids) {
  const int handle = open(dir.c_str(), kOpenDirectory);
  if (handle < 0) return false;
  return CollectIds(handle, 1, ids);
}

}  // namespace platform
