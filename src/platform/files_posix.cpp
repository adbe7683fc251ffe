// Read-only files on a POSIX host: open, pread at the offset asked for and
// close. The buffering is files.cpp's.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

int ReadError(int host_error) { return internal::DosErrorFromHostOr(host_error, dos::kDiskRead); }

// A name that is missing is file-not-found only when its directory exists;
// as on DOS, a missing directory is path-not-found.
int OpenError(int host_error, const std::string& path) {
  if (host_error == ENOENT) {
    const size_t slash = path.rfind('/');
    struct stat info;
    if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &info) != 0) {
      return dos::kPathNotFound;
    }
  }
  return DosErrorFromHost(host_error);
}

}  // namespace

int internal::HostOpenRead(const std::string& host_path, int& handle, int64_t& size) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open; it is
  // cleared again below.
  const int descriptor = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return OpenError(errno, host_path);
  struct stat info;
  if (fstat(descriptor, &info) != 0) {
    const int error = DosErrorFromHost(errno);
    close(descriptor);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    close(descriptor);
    return dos::kAccessDenied;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  handle = descriptor;
  size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
  return 0;
}

// A file that cannot seek (a pipe given as a header file) is still read
// when the read is sequential, which is how text files are read.
int64_t internal::HostReadAt(int handle, void* out, size_t length, int64_t offset, bool sequential) {
  for (;;) {
    ssize_t got = pread(handle, out, length, static_cast<off_t>(offset));
    if (got < 0 && errno == ESPIPE && sequential) got = read(handle, out, length);
    if (got >= 0) return got;
    if (errno != EINTR) return -ReadError(errno);
  }
}

int internal::HostCloseRead(int handle) {
  // After EINTR the descriptor is gone on the systems we run on.
  if (close(handle) != 0 && errno != EINTR) return ReadError(errno);
  return 0;
}

}  // namespace platform
