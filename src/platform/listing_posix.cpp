// The listing file on a POSIX host; its buffer is listing.cpp's. A listing
// is written to a temporary file beside the old one and renamed over it
// only when it is complete, so a run that ends early (a run-time error,
// Ctrl-C, a console that cannot be written) leaves the old listing exactly
// as it was. When the listing's directory takes no new file but the
// listing itself may be written, the temporary file goes to the system's
// temporary directory and is copied over the old listing at the end, which
// then is cut to the new length. Names that are not regular files (devices,
// FIFOs) cannot be replaced either way and are written directly.
//
// The temporary file is locked (flock) for the whole run, through a second
// descriptor that stays open until the file is gone, and a new run removes
// the temporary files of its listing that killed runs left behind and that
// no live run holds.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_posix.h"

namespace platform {
namespace {

// Room left in a file name for the dot and the suffix of the temporary name.
constexpr size_t kMaxTemporaryBase = 200;
constexpr int kMaxLinkHops = 40;
constexpr int kTemporaryTries = 10;
// What follows the listing's name in the name of its temporary file; six
// characters of mkstemp's complete it.
constexpr std::string_view kTemporaryTag = ".veskarin-";
constexpr size_t kTemporaryRandom = 6;
constexpr size_t kCopyBlock = 1 << 20;

enum class Mode {
  kReplace,  // a temporary file beside the listing, renamed over it
  kCopy,     // a temporary file elsewhere, copied over the listing
  kDirect,   // the name itself, written as it is (a device, a FIFO)
};

// The open listing as the host keeps it; listing.cpp knows whether one is
// open at all.
struct HostListing {
  int handle = -1;  // what the listing is written to
  int lock = -1;    // the temporary file again: holds its lock, reads it back for a copy
  Mode mode = Mode::kDirect;
  std::string temporary;   // the temporary file, when there is one
  std::string final_path;  // what the listing replaces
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

std::string DirectoryOf(const std::string& path) { return std::string(base::PathDirectory(path)); }

std::string NameOf(const std::string& path) { return std::string(base::PathName(path)); }

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The system's temporary directory: TMPDIR, else /tmp.
std::string TemporaryDirectory() {
  std::string dir = GetEnv("TMPDIR");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "/tmp" : dir;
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
    if (next[0] != '/') next = JoinPath(DirectoryOf(path), next);
    path = std::move(next);
  }
  return path;
}

// True while `path` still names the file open as `descriptor`.
bool StillNamed(const std::string& path, int descriptor) {
  struct stat named, open_file;
  return lstat(path.c_str(), &named) == 0 && fstat(descriptor, &open_file) == 0 && named.st_dev == open_file.st_dev &&
         named.st_ino == open_file.st_ino;
}

// The start of the names of listing `name`'s temporary files. (Built by
// appending: "." + a string trips a false -Wrestrict warning of g++ 12.)
std::string TemporaryPrefix(const std::string& name) {
  std::string prefix(1, '.');
  prefix.append(name, 0, kMaxTemporaryBase);
  prefix.append(kTemporaryTag);
  return prefix;
}

void CloseQuietly(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// Removes the temporary files of listing `name` in `dir` that earlier runs
// left and that no live run holds: a live run keeps its lock, a killed
// one's lock went with it. Process ids are not looked at; they are reused.
void RemoveLeftovers(const std::string& dir, const std::string& name) {
  const std::string prefix = TemporaryPrefix(name);
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name.size() == prefix.size() + kTemporaryRandom && entry_name.substr(0, prefix.size()) == prefix) {
      found.emplace_back(entry_name);
    }
  }
  closedir(stream);
  for (const std::string& leftover : found) {
    const std::string path = JoinPath(dir, leftover);
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(path, descriptor)) {
      unlink(path.c_str());
    }
    CloseQuietly(descriptor);
  }
}

void Start(Mode mode, int handle, int lock, std::string temporary, std::string final_path) {
  g_listing.mode = mode;
  g_listing.handle = handle;
  g_listing.lock = lock;
  g_listing.temporary = std::move(temporary);
  g_listing.final_path = std::move(final_path);
}

int OpenDirect(const std::string& path) {
  const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) return DosErrorFromHost(errno);
  Start(Mode::kDirect, handle, -1, std::string(), path);
  return 0;
}

// Creates and locks a temporary file for listing `target` in `dir`, after
// removing the leftovers there. Beside the listing (kReplace) it gets the
// permissions (and owner, where we may set it) of the listing it replaces,
// or those a plain create gives a new file; elsewhere (kCopy) it stays
// private. Returns 0 or the errno of the failure.
int OpenTemporary(Mode mode, const std::string& dir, const std::string& target, const struct stat* replaced) {
  const std::string name = NameOf(target);
  RemoveLeftovers(dir, name);
  const std::string pattern = JoinPath(dir, TemporaryPrefix(name)) + std::string(kTemporaryRandom, 'X');
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int handle = mkstemp(path.data());
    if (handle < 0) return errno;
    fcntl(handle, F_SETFD, FD_CLOEXEC);
    int lock = open(path.data(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) {
      const int error = errno;
      unlink(path.data());
      CloseQuietly(handle);
      return error;
    }
    // Another run cleaning up may have taken the new file for a leftover
    // between its creation and our lock; it removes it, and we try again.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0 || !StillNamed(path.data(), lock)) {
      CloseQuietly(lock);
      CloseQuietly(handle);
      continue;
    }
    RememberTemporaryForSignals(path.data());
    if (mode == Mode::kReplace && replaced != nullptr) {
      // Owner first: a change of owner may clear the set-id bits.
      if (fchown(handle, replaced->st_uid, replaced->st_gid) != 0) {
        // Only the superuser may give a file away; keeping our own is fine.
      }
      fchmod(handle, replaced->st_mode & 07777);
    } else if (mode == Mode::kReplace) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(handle, 0666 & ~mask);
    }
    Start(mode, handle, lock, path.data(), target);
    return 0;
  }
  return EEXIST;
}

bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Copies the finished temporary file over the old listing, from the start,
// and cuts that to the new length. Nothing of the old listing has changed
// when `incomplete` stays false.
internal::PlaceResult CopyOverOldListing() {
  internal::PlaceResult result;
  const int target = open(g_listing.final_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (target < 0) {
    result.error = DosErrorFromHost(errno);
    return result;
  }
  std::vector<char> block(kCopyBlock);
  off_t copied = 0;
  bool failed = false;
  const auto fail = [&failed] {
    internal::NoteFailureReason(internal::HostErrorText(errno != 0 ? errno : EIO));
    failed = true;
  };
  for (;;) {
    const ssize_t got = pread(g_listing.lock, block.data(), block.size(), copied);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail();
    if (got <= 0) break;
    if (!internal::WriteAllToDescriptor(target, std::string_view(block.data(), static_cast<size_t>(got)))) {
      fail();
      break;
    }
    copied += got;
  }
  while (!failed && ftruncate(target, copied) != 0) {
    if (errno != EINTR) fail();
  }
  if (close(target) != 0 && errno != EINTR && !failed) fail();
  if (failed) {
    result.error = dos::kDiskWrite;
    result.incomplete = copied > 0;
  }
  return result;
}

// Removes the temporary file, if any, and forgets the listing.
void Forget() {
  if (!g_listing.temporary.empty()) unlink(g_listing.temporary.c_str());
  g_signal_temporary_set = 0;
  CloseQuietly(g_listing.handle);
  CloseQuietly(g_listing.lock);
  g_listing = HostListing{};
}

}  // namespace

void internal::UnlinkTemporaryListingFromSignal() noexcept {
  if (g_signal_temporary_set) unlink(g_signal_temporary);
}

int internal::HostCreateListing(const std::string& host_path) {
  struct stat info;
  if (stat(host_path.c_str(), &info) == 0) {
    // A device, a FIFO (or a directory, which then fails to open).
    if (!S_ISREG(info.st_mode)) return OpenDirect(host_path);
    const std::string target = FollowLinks(host_path);
    if (access(target.c_str(), W_OK) != 0) return DosErrorFromHost(errno);
    int error = OpenTemporary(Mode::kReplace, DirectoryOf(target), target, &info);
    if (error == 0) return 0;
    if (!RefusesNewFiles(error)) return DosErrorFromHost(error);
    error = OpenTemporary(Mode::kCopy, TemporaryDirectory(), target, nullptr);
    return error == 0 ? 0 : DosErrorFromHost(error);
  }
  if (errno != ENOENT) return DosErrorFromHost(errno);
  const std::string target = FollowLinks(host_path);
  struct stat dir;
  if (NameOf(target).empty() || stat(DirectoryOf(target).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
    internal::NoteFailureReason(internal::HostErrorText(ENOENT));
    return dos::kPathNotFound;
  }
  const int error = OpenTemporary(Mode::kReplace, DirectoryOf(target), target, nullptr);
  return error == 0 ? 0 : DosErrorFromHost(error);
}

int internal::HostCreateStandardOutputListing() {
  // A copy of the descriptor, so that closing the listing leaves standard
  // output itself alone.
  const int handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return DosErrorFromHost(errno);
  Start(Mode::kDirect, handle, -1, std::string(), std::string());
  return 0;
}

FileId internal::HostStandardOutputId() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return FileId{};
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}

bool internal::HostIsStandardOutput(const std::string& host_path) {
  struct stat named, output;
  return stat(host_path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 && named.st_dev == output.st_dev &&
         named.st_ino == output.st_ino;
}

bool internal::HostWriteListing(std::string_view bytes) {
  if (WriteAllToDescriptor(g_listing.handle, bytes)) return true;
  NoteFailureReason(HostErrorText(errno != 0 ? errno : EIO));
  return false;
}

internal::PlaceResult internal::HostCloseListing() {
  PlaceResult result;
  // After EINTR the descriptor is gone and the data was already written.
  const int handle = g_listing.handle;
  g_listing.handle = -1;
  if (close(handle) != 0 && errno != EINTR) {
    NoteFailureReason(HostErrorText(errno));
    result.error = dos::kDiskWrite;
  } else if (g_listing.mode == Mode::kReplace) {
    SetListingPhase(kListingPlacing);
    if (rename(g_listing.temporary.c_str(), g_listing.final_path.c_str()) == 0) {
      g_signal_temporary_set = 0;
      g_listing.temporary.clear();
    } else {
      NoteFailureReason(HostErrorText(errno));
      result.error = dos::kAccessDenied;
    }
  } else if (g_listing.mode == Mode::kCopy) {
    SetListingPhase(kListingPlacing);
    result = CopyOverOldListing();
  }
  Forget();
  return result;
}

void internal::HostAbortListing() noexcept { Forget(); }

}  // namespace platform
