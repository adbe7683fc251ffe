// Read-only files on a POSIX host: regular files only, opened without
// blocking, pread at the offset asked for, and closed; file identities and
// the current directory. The buffering is files.cpp's.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

int ReadError(int host_error) { return internal::DosErrorFromHostOr(host_error, dos::kDiskRead); }

// A name that is missing is file-not-found only when its directory exists;
// as on DOS, a missing directory is path-not-found.
int OpenError(int host_error, const std::string& path) {
  if (host_error == ENOENT && path.find('/') != std::string::npos) {
    struct stat info;
    if (stat(std::string(base::PathDirectory(path)).c_str(), &info) != 0) {
      internal::NoteFailureReason(internal::HostErrorText(ENOENT));
      return dos::kPathNotFound;
    }
  }
  return DosErrorFromHost(host_error);
}

int NotARegularFile(const struct stat& info) {
  internal::NoteFailureReason(S_ISDIR(info.st_mode) ? internal::kIsADirectory : internal::kNotARegularFile);
  return dos::kAccessDenied;
}

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}

}  // namespace

int internal::HostOpenRead(const std::string& host_path, int& handle, FileId& id, int64_t& size) {
  // Only a regular file is opened at all: opening a device can act on it
  // (a serial line), and reading a FIFO or a device may never end.
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0) return OpenError(errno, host_path);
  if (!S_ISREG(info.st_mode)) return NotARegularFile(info);
  // O_NONBLOCK keeps the open from hanging should the name have become a
  // FIFO since; the descriptor is checked again below.
  const int descriptor = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return OpenError(errno, host_path);
  if (fstat(descriptor, &info) != 0) {
    const int error = DosErrorFromHost(errno);
    close(descriptor);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(descriptor);
    return NotARegularFile(info);
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  handle = descriptor;
  id = IdOf(info);
  size = static_cast<int64_t>(info.st_size);
  return 0;
}

int64_t internal::HostReadAt(int handle, void* out, size_t length, int64_t offset) {
  for (;;) {
    const ssize_t got = pread(handle, out, length, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -ReadError(errno);
  }
}

int internal::HostCloseRead(int handle) {
  // After EINTR the descriptor is gone on the systems we run on.
  if (close(handle) != 0 && errno != EINTR) return ReadError(errno);
  return 0;
}

FileId internal::HostIdentity(const std::string& host_path) {
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileId{};
  return IdOf(info);
}

int internal::HostChangeDirectory(const std::string& host_dir) {
  if (chdir(host_dir.c_str()) != 0) return DosErrorFromHost(errno);
  return 0;
}

std::string internal::AbsoluteHostPath(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  std::string_view rest = host_path;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  if (rest == ".") rest = {};
  std::string absolute = HostCurrentDirectory();
  if (!rest.empty()) {
    if (absolute.back() != '/') absolute += '/';
    absolute += rest;
  }
  return absolute;
}

std::string internal::HostCurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
