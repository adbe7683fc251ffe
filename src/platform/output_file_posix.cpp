// The host's part of placing the listing on a POSIX host: one call or a
// few for each hook. Which file is made where, what is locked and when,
// and what is flushed before what is the placement's (src/placement).

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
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

// Bounds the walk in FollowLinks, so links that point at each other end the loop instead of
// running it forever.
constexpr int kMaxLinkHops = 40;

// Besides building the result, this records the error text through NoteFailureReason, so a call
// has an effect even when its result is dropped. The error comes in by value, so nothing called in
// here can change it by touching errno.
OutputResult Failed(int error) {
  internal::NoteFailureReason(internal::HostErrorText(error));
  OutputResult result;
  result.dos = DosErrorFromHost(error);
  switch (error) {
    case EEXIST: result.error = OutputError::kExists; break;
    case EACCES:
    case EPERM:
    case EROFS: result.error = OutputError::kRefused; break;
    case EWOULDBLOCK: result.error = OutputError::kBusy; break;
    // Errors that mean the host or file system offers no locking, kept apart from kBusy, where
    // another holder has the lock. Where EOPNOTSUPP and ENOTSUP are the same number, a second case
    // label would not compile, hence the condition.
    case ENOLCK:
    case ENOSYS:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOTSUP: result.error = OutputError::kNoLocks; break;
    default: result.error = OutputError::kOther; break;
  }
  return result;
}

int Descriptor(const OutputFile& file) { return static_cast<int>(file.handle); }

// The root is the one directory that already ends in its slash: "/" and "a" give "/a", while
// "/tmp" and "a" give "/tmp/a".
std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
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
    // readlink adds no terminating zero and cuts a long target silently. A result that fills the
    // whole buffer may be cut, so the link itself is returned rather than a wrong path.
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return path;
    std::string next(target.data(), static_cast<size_t>(length));
    // A relative target counts from the directory that holds the link, not from the working
    // directory.
    if (next[0] != '/') next = JoinPath(std::string(base::PathDirectory(path)), next);
    path = std::move(next);
  }
  return path;
}

}  // namespace

OutputResult internal::OutputFailure(int error) { return Failed(error); }

// Runs inside a signal handler, so it uses just unlink, which is async-signal-safe, and a path
// stored beforehand by SetSignalTemporary; nothing is allocated here.
void internal::UnlinkTemporaryListingFromSignal() noexcept {
  if (g_signal_reach.temporary_set) unlink(g_signal_reach.temporary);
}

// The flag is down while the buffer changes and goes up once the path and its terminating zero are
// in place, so a handler does not act on a half-copied name. An empty path clears the entry; one
// too long for the buffer leaves it cleared.
void SetSignalTemporary(const std::string& host_path) noexcept {
  internal::SignalReach& reach = internal::g_signal_reach;
  reach.temporary_set = false;
  if (host_path.empty() || host_path.size() >= sizeof reach.temporary) return;
  std::memcpy(reach.temporary, host_path.c_str(), host_path.size() + 1);
  reach.temporary_set = true;
}

// stat follows links, so ENOENT covers both a missing name and a link whose target is missing;
// FollowLinks then yields the path to create. Other stat errors fill in just the failure and leave
// the kind at its default.
OutputTarget HostOutputTarget(const std::string& host_path) {
  OutputTarget target;
  struct stat info;
  if (stat(host_path.c_str(), &info) == 0) {
    // A device, a FIFO (or a directory, which then fails to open).
    if (!S_ISREG(info.st_mode)) {
      target.kind = OutputKind::kDirect;
      target.path = host_path;
      return target;
    }
    target.kind = OutputKind::kRegular;
    target.path = FollowLinks(host_path);
    // Renaming over a file needs no write permission on that file, so a read-only listing has to
    // be detected here.
    target.writable = access(target.path.c_str(), W_OK) == 0;
    if (!target.writable) target.failure = Failed(errno);
    return target;
  }
  if (errno != ENOENT) {
    target.failure = Failed(errno);
    return target;
  }
  target.path = FollowLinks(host_path);
  struct stat dir;
  // ENOENT does not tell a missing file from a missing directory, so the parent is looked at
  // separately. An empty last component, which names no file, is treated like a missing directory.
  if (base::PathName(target.path).empty() || stat(std::string(base::PathDirectory(target.path)).c_str(), &dir) != 0 ||
      !S_ISDIR(dir.st_mode)) {
    target.kind = OutputKind::kNoDirectory;
    internal::NoteFailureReason(internal::HostErrorText(ENOENT));
    target.failure = OutputResult{OutputError::kOther, dos::kPathNotFound};
    return target;
  }
  target.kind = OutputKind::kMissing;
  return target;
}

OutputResult HostCreateExclusive(const std::string& path, TemporaryKind kind, const std::string& listing,
                                 OutputFile& file) {
  // O_EXCL turns a name already taken into kExists instead of opening someone else's file. Mode
  // 0600 keeps other users out until the final mode is set below.
  const int handle = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (handle < 0) return Failed(errno);
  file.handle = handle;
  struct stat replaced;
  if (kind == TemporaryKind::kLikeListing && stat(listing.c_str(), &replaced) == 0) {
    // Owner first: a change of owner may clear the set-id bits.
    if (fchown(handle, replaced.st_uid, replaced.st_gid) != 0) {
      // Only the superuser may give a file away; keeping our own is fine.
    }
    // The mask drops the file type and keeps permission, set-id and sticky bits: 0100644 becomes
    // 0644. Unlike the mode given to open, fchmod is not reduced by the umask.
    fchmod(handle, replaced.st_mode & 07777);
  } else if (kind != TemporaryKind::kPrivate) {
    // umask can be read only by setting it, so it is put straight back. With a mask of 022 the
    // file gets 0644. This branch also serves kLikeListing when the old listing cannot be
    // examined; kPrivate stays at 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(handle, 0666 & ~mask);
  }
  return OutputResult{};
}

// O_CREAT is given whatever the caller asks. Opening a FIFO for writing waits here until it has a
// reader.
OutputResult HostOpenDirect(const std::string& path, bool /*create*/, OutputFile& file) {
  const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) return Failed(errno);
  file.handle = handle;
  return OutputResult{};
}

// There is no O_TRUNC, so the old contents stay until the file is shortened, as HostTruncate does.
OutputResult HostOpenExisting(const std::string& path, OutputFile& file) {
  const int handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (handle < 0) return Failed(errno);
  file.handle = handle;
  return OutputResult{};
}

OutputResult HostOpenStandardOutput(OutputFile& file) {
  // A copy of the descriptor, so that closing the listing leaves standard
  // output itself alone.
  const int handle = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return Failed(errno);
  file.handle = handle;
  return OutputResult{};
}

bool HostOpenLeftover(const std::string& path, OutputFile& file) {
  // O_NONBLOCK keeps a FIFO under this name from holding up the open until a writer comes, and
  // O_NOFOLLOW makes a symbolic link fail. What did open is then checked through its descriptor,
  // so the name cannot change in between.
  const int handle = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return false;
  struct stat info;
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(handle);
    return false;
  }
  file.handle = handle;
  return true;
}

// Does not wait: a lock held elsewhere gives EWOULDBLOCK, which Failed reports as kBusy. The lock
// belongs to the open file, not the process, so a second open of the same file in this process
// conflicts too.
OutputResult HostLock(const OutputFile& file) {
  while (flock(Descriptor(file), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return Failed(errno);
  }
  return OutputResult{};
}

void HostUnlock(const OutputFile& file) noexcept {
  if (file.open()) flock(Descriptor(file), LOCK_UN);
}

OutputResult HostWrite(const OutputFile& file, std::string_view bytes) {
  if (internal::WriteAllToDescriptor(Descriptor(file), bytes)) return OutputResult{};
  // Falls back to EIO so that a failed write without an errno is not reported as error 0.
  return Failed(errno != 0 ? errno : EIO);
}

// pread leaves the file offset alone, so reading back does not move where HostWrite continues. It
// may return fewer bytes than asked, and 0 at the end of the file.
int64_t HostReadOutput(const OutputFile& file, void* out, size_t length, int64_t offset) {
  for (;;) {
    const ssize_t got = pread(Descriptor(file), out, length, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    // Called just to record the reason; the caller sees -1.
    Failed(errno);
    return -1;
  }
}

// The file offset does not move: after a cut, a write at the old offset would leave a gap of
// zeros.
OutputResult HostTruncate(const OutputFile& file, int64_t length) {
  while (ftruncate(Descriptor(file), static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return Failed(errno);
  }
  return OutputResult{};
}

OutputResult HostFlushFile(const OutputFile& file) {
  while (fsync(Descriptor(file)) != 0) {
    if (errno != EINTR) return Failed(errno);
  }
  return OutputResult{};
}

// On Linux this starts writing the range without waiting for it, and flushes no metadata, so it
// does not replace HostFlushFile. Elsewhere it does nothing.
void HostStartWriteback(const OutputFile& file, int64_t offset, int64_t length) noexcept {
#if defined(__linux__)
  // An error of the writes it starts is kept for the fsync that follows.
  (void)sync_file_range(Descriptor(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                        SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

// fsync of a file need not save its name; syncing the directory is what makes a create or rename
// in it last through a crash.
OutputResult HostFlushDirectory(const std::string& dir) {
  const int handle = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return Failed(errno);
  int flushed;
  while ((flushed = fsync(handle)) != 0 && errno == EINTR) {
  }
  // Taken before close, which may overwrite errno.
  const int error = flushed == 0 ? 0 : errno;
  close(handle);
  // Some file systems take no fsync of a directory; its entries are then
  // as safe as the host makes them.
  if (error == 0 || error == EINVAL || error == EBADF) return OutputResult{};
  return Failed(error);
}

OutputResult HostClose(OutputFile& file) noexcept {
  if (!file.open()) return OutputResult{};
  const int handle = Descriptor(file);
  // Cleared before the close, so a second HostClose does nothing and cannot close a descriptor
  // number that has since been reused.
  file.handle = -1;
  // After EINTR the descriptor is gone and the data was already written.
  if (close(handle) != 0 && errno != EINTR) return Failed(errno);
  return OutputResult{};
}

// Device and inode together identify a file. lstat is used so that a symbolic link put under the
// name does not count as the file, even if it leads there.
bool HostStillNamed(const std::string& path, const OutputFile& file) {
  struct stat named, open_file;
  return lstat(path.c_str(), &named) == 0 && fstat(Descriptor(file), &open_file) == 0 &&
         named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

// Counted from the last modification. The result is negative if that time lies ahead of the clock,
// and 0, as for a fresh file, if it cannot be read.
int64_t HostAgeSeconds(const OutputFile& file) {
  struct stat info;
  if (fstat(Descriptor(file), &info) != 0) return 0;
  return static_cast<int64_t>(time(nullptr)) - static_cast<int64_t>(info.st_mtime);
}

// Replaces an existing target in one step. Both paths must be on the same file system; otherwise
// EXDEV comes back as kOther.
OutputResult HostRename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return OutputResult{};
  return Failed(errno);
}

void HostUnlink(const std::string& path) noexcept { unlink(path.c_str()); }

std::string HostTemporaryDirectory() {
  // "/var/tmp//" becomes "/var/tmp", while "/" keeps its one slash.
  std::string dir = GetEnv("TMPDIR");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "/tmp" : dir;
}

std::string HostDirectoryOf(const std::string& path) { return std::string(base::PathDirectory(path)); }

std::string HostNameOf(const std::string& path) { return std::string(base::PathName(path)); }

std::string HostJoin(const std::string& dir, const std::string& name) { return JoinPath(dir, name); }

std::vector<std::string> HostNamesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return found;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    // The name must be longer than the prefix: for "ab", "ab1" is found and "ab" is not. It is
    // copied because the next readdir may overwrite the entry.
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) found.emplace_back(name);
  }
  closedir(stream);
  return found;
}

uint64_t HostUniqueSeed() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The process id goes in from bit 40 up, so two processes that read the same nanosecond still
  // tend to get different seeds.
  return (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
         (static_cast<uint64_t>(getpid()) << 40);
}

bool HostHasDrive(char) { return false; }

void HostSleep(unsigned milliseconds) {
  struct timespec step {
    // 1500 ms becomes 1 s and 500000000 ns, which keeps the nanoseconds below the limit of one
    // second.
    static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000
  };
  // An interrupted nanosleep stores the time left in step, so the loop sleeps just the remainder.
  while (nanosleep(&step, &step) != 0 && errno == EINTR) {
  }
}

// A pipe, terminal or closed standard output gives an empty FileId.
FileId internal::HostStandardOutputId() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return FileId{};
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}

// Unlike HostStandardOutputId, this does not ask for a regular file, so a device such as a
// terminal can match too. stat follows links, so a link to the output file matches as well.
bool internal::HostIsStandardOutput(const std::string& host_path) {
  struct stat named, output;
  return stat(host_path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 && named.st_dev == output.st_dev &&
         named.st_ino == output.st_ino;
}

}  // namespace platform
