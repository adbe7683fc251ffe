// The listing file on a POSIX host; its buffer is listing.cpp's. A listing
// is written to a temporary file beside the old one and renamed over it
// only when it is complete, so a run that ends early (a run-time error,
// Ctrl-C, a console that cannot be written) leaves the old listing exactly
// as it was. Names that are not regular files (devices, FIFOs) cannot be
// replaced that way and are written in place, as is a listing whose
// directory allows no new file.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_posix.h"

namespace platform {
namespace {

// Room left in a file name for the dot and the suffix of the temporary name.
constexpr size_t kMaxTemporaryBase = 200;
constexpr int kMaxLinkHops = 40;

// The open listing as the host keeps it; listing.cpp knows whether one is
// open at all.
struct HostListing {
  int handle = -1;
  bool in_place = false;   // written under its final name, nothing to rename
  std::string temporary;   // the file being written, when not in place
  std::string final_path;  // what the temporary file becomes
};

HostListing g_listing;

// The temporary file's name as the signal handlers see it: they may only
// read a plain buffer and call unlink.
char g_signal_temporary[PATH_MAX + 1];
volatile sig_atomic_t g_signal_temporary_set = 0;

void RememberTemporaryForSignals(const std::string& path) {
  g_signal_temporary_set = 0;
  if (path.size() >= sizeof g_signal_temporary) return;
  std::memcpy(g_signal_temporary, path.c_str(), path.size() + 1);
  g_signal_temporary_set = 1;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for once symbolic links are followed: the link's
// target is what gets replaced, and for a link to a file that does not exist
// yet, the target is where the listing is created.
std::string FollowLinks(std::string path) {
  std::vector<char> target(PATH_MAX + 1);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return path;
    std::string next(target.data(), static_cast<size_t>(length));
    if (next[0] != '/') {
      const std::string dir = DirectoryOf(path);
      next = (dir == "/" ? "/" : dir + "/") + next;
    }
    path = std::move(next);
  }
  return path;
}

void Start(int handle, bool in_place, std::string temporary, std::string final_path) {
  g_listing.handle = handle;
  g_listing.in_place = in_place;
  g_listing.temporary = std::move(temporary);
  g_listing.final_path = std::move(final_path);
}

int OpenInPlace(const std::string& path) {
  const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) return DosErrorFromHost(errno);
  Start(handle, true, std::string(), path);
  return 0;
}

// Creates the temporary file beside `target`, with the permissions (and
// owner, where we may set it) of the listing it replaces, or those a plain
// create gives a new file. Returns 0 or the errno of the failure.
int OpenTemporary(const std::string& target, const struct stat* replaced) {
  std::string name = NameOf(target).substr(0, kMaxTemporaryBase);
  std::string pattern = DirectoryOf(target) + "/." + name + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int handle = mkstemp(path.data());
  if (handle < 0) return errno;
  RememberTemporaryForSignals(path.data());
  fcntl(handle, F_SETFD, FD_CLOEXEC);
  if (replaced != nullptr) {
    // Owner first: a change of owner may clear the set-id bits.
    if (fchown(handle, replaced->st_uid, replaced->st_gid) != 0) {
      // Only the superuser may give a file away; keeping our own is fine.
    }
    fchmod(handle, replaced->st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(handle, 0666 & ~mask);
  }
  Start(handle, false, path.data(), target);
  return 0;
}

}  // namespace

void internal::UnlinkTemporaryListingFromSignal() noexcept {
  if (g_signal_temporary_set) unlink(g_signal_temporary);
}

int internal::HostCreateListing(const std::string& host_path) {
  struct stat info;
  if (stat(host_path.c_str(), &info) == 0) {
    // A device, a FIFO (or a directory, which then fails to open).
    if (!S_ISREG(info.st_mode)) return OpenInPlace(host_path);
    const std::string target = FollowLinks(host_path);
    if (access(target.c_str(), W_OK) != 0) return DosErrorFromHost(errno);
    const int error = OpenTemporary(target, &info);
    if (error == 0) return 0;
    if (error == EACCES || error == EPERM || error == EROFS) return OpenInPlace(target);
    return DosErrorFromHost(error);
  }
  if (errno != ENOENT) return DosErrorFromHost(errno);
  const std::string target = FollowLinks(host_path);
  struct stat dir;
  if (NameOf(target).empty() || stat(DirectoryOf(target).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
    return dos::kPathNotFound;
  }
  const int error = OpenTemporary(target, nullptr);
  return error == 0 ? 0 : DosErrorFromHost(error);
}

bool internal::HostWriteListing(std::string_view bytes) { return WriteAllToDescriptor(g_listing.handle, bytes); }

int internal::HostCloseListing() {
  const int handle = g_listing.handle;
  g_listing.handle = -1;
  // After EINTR the descriptor is gone and the data was already written.
  if (close(handle) != 0 && errno != EINTR) return dos::kDiskWrite;
  if (!g_listing.in_place && rename(g_listing.temporary.c_str(), g_listing.final_path.c_str()) != 0) {
    return dos::kAccessDenied;
  }
  g_signal_temporary_set = 0;
  return 0;
}

void internal::HostAbortListing() noexcept {
  if (g_listing.handle >= 0) close(g_listing.handle);
  if (!g_listing.in_place) unlink(g_listing.temporary.c_str());
  g_signal_temporary_set = 0;
  g_listing.handle = -1;
}

}  // namespace platform
