// Read-only files on a POSIX host. Every read goes through the file's own
// buffer, filled with pread at the offset asked for, so that reading record
// after record costs one system call per buffer and nothing is allocated
// per record. A file that shrinks while it is open just gives short reads.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// A file that fits in the buffer is read whole at the first miss, so the
// jumps of an extended-description chain cost nothing more; in a larger
// file a read that continues the last one fills the whole buffer, and a jump
// elsewhere reads only a small block around the record.
constexpr size_t kReadBufferSize = 1024 * 1024;
constexpr size_t kJumpBlock = 16 * 1024;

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

// Reads at `offset`; a file that cannot seek (a pipe given as a header file)
// is still read when the offset is where the last read ended, which is how
// text files are read.
ssize_t ReadAt(ReadFile& file, void* out, size_t length, int64_t offset) {
  for (;;) {
    ssize_t got = pread(file.handle, out, length, static_cast<off_t>(offset));
    if (got < 0 && errno == ESPIPE && offset == file.buffer_start + static_cast<int64_t>(file.buffer_length)) {
      got = read(file.handle, out, length);
    }
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int OpenRead(ReadFile& file, std::string_view dos_path, bool typed) {
  CloseRead(file);
  const std::string path = HostPath(dos_path, typed);
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open; it is
  // cleared again below.
  const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (handle < 0) return OpenError(errno, path);
  struct stat info;
  if (fstat(handle, &info) != 0) {
    const int error = DosErrorFromHost(errno);
    close(handle);
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    close(handle);
    return dos::kAccessDenied;
  }
  const int flags = fcntl(handle, F_GETFL);
  if (flags >= 0) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  file.handle = handle;
  file.size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
  file.buffer_start = 0;
  file.buffer_length = 0;
  if (file.buffer.size() < kReadBufferSize) file.buffer.resize(kReadBufferSize);
  return 0;
}

int64_t ReadBytes(ReadFile& file, int64_t offset, void* out, size_t length) {
  if (file.handle < 0) return -dos::kInvalidHandle;
  if (offset < 0) return 0;
  unsigned char* to = static_cast<unsigned char*>(out);
  int64_t done = 0;
  while (length > 0) {
    const int64_t buffer_end = file.buffer_start + static_cast<int64_t>(file.buffer_length);
    if (offset >= file.buffer_start && offset < buffer_end) {
      const size_t skip = static_cast<size_t>(offset - file.buffer_start);
      const size_t take = std::min(length, file.buffer_length - skip);
      std::memcpy(to, file.buffer.data() + skip, take);
      to += take;
      offset += static_cast<int64_t>(take);
      done += static_cast<int64_t>(take);
      length -= take;
      continue;
    }
    int64_t start = offset;
    size_t want = file.buffer.size();
    if (file.size > 0 && file.size <= static_cast<int64_t>(want)) {
      start = 0;
    } else if (offset != buffer_end && file.size > 0) {
      start = offset - offset % 4096;
      want = std::max(kJumpBlock, static_cast<size_t>(offset - start) + length);
      want = std::min(want, file.buffer.size());
    }
    const ssize_t got = ReadAt(file, file.buffer.data(), want, start);
    if (got < 0) return -ReadError(errno);
    if (start + got <= offset) {
      file.buffer_start = start;
      file.buffer_length = static_cast<size_t>(got);
      break;  // end of file
    }
    file.buffer_start = start;
    file.buffer_length = static_cast<size_t>(got);
    if (got == 0) break;  // end of file
  }
  return done;
}

int CloseRead(ReadFile& file) {
  if (file.handle < 0) return 0;
  const int handle = file.handle;
  file.handle = -1;
  file.buffer_start = 0;
  file.buffer_length = 0;
  // After EINTR the descriptor is gone on the systems we run on.
  if (close(handle) != 0 && errno != EINTR) return ReadError(errno);
  return 0;
}

}  // namespace platform
