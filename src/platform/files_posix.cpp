// Read-only files on a POSIX host: regular files only, opened without
// blocking, pread at the offset asked for, and closed; file identities and
// the current directory. The buffering is files.cpp's.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

int ReadError(int host_error) { return internal::DosErrorFromHostOr(host_error, dos::kDiskRead); }

// Anything but a regular file cannot be opened; the reason tells a
// directory from the rest.
int NotARegularFile(const struct stat& info) {
  internal::NoteFailureReason(S_ISDIR(info.st_mode) ? internal::kIsADirectory : internal::kNotARegularFile);
  return dos::kAccessDenied;
}

FileId IdOf(const struct stat& info) {
  return FileId{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}

}  // namespace

int internal::HostOpenRead(const std::string& host_path, bool listed_regular, int& handle, FileId& id, int64_t& size) {
  // Only a regular file is opened at all: opening a device can act on it
  // (a serial line), opening a FIFO wakes its writer, and reading either
  // may never end. A name a scan has just shown as a regular file needs no
  // look before the open.
  struct stat info;
  if (!listed_regular) {
    if (stat(host_path.c_str(), &info) != 0) return DosErrorFromHost(errno);
    if (!S_ISREG(info.st_mode)) return NotARegularFile(info);
  }
  // O_NONBLOCK keeps the open from hanging should the name have become a
  // FIFO since; the descriptor is checked below. It changes nothing for the
  // reads of a regular file, so it stays.
  const int descriptor = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return DosErrorFromHost(errno);
  if (fstat(descriptor, &info) != 0) {
    const int error = DosErrorFromHost(errno);
    close(descriptor);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(descriptor);
    return NotARegularFile(info);
  }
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

FileId internal::HostIdentity(const std::string& host_path, bool directory) {
  struct stat info;
  if (stat(host_path.c_str(), &info) != 0 || !(directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
    return FileId{};
  }
  return IdOf(info);
}

int internal::HostChangeDirectory(const std::string& host_dir) {
  if (chdir(host_dir.c_str()) != 0) return DosErrorFromHost(errno);
  return 0;
}

std::string internal::AbsoluteHostPath(const std::string& host_path) {
  std::string current;
  return platform::AbsoluteHostPath(host_path, current);
}

std::string AbsoluteHostPath(const std::string& host_path, std::string& current) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  std::string_view rest = host_path;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  if (rest == ".") rest = {};
  if (current.empty()) current = internal::HostCurrentDirectory();
  std::string absolute = current;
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

size_t OpenFilesAllowed() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace platform
