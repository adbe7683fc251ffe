// Read-only files on Windows. Every read goes through the file's own buffer,
// filled by a read at the offset asked for, so that reading record after
// record costs one system call per buffer and nothing is allocated per
// record. A file that shrinks while it is open just gives short reads.
//
// The handle lives in a C runtime descriptor, which is what the layer's
// ReadFile keeps; files are opened sharing everything, so that the board
// may go on writing its files while they are read, as on a POSIX host.

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// A file that fits in the buffer is read whole at the first miss, so the
// jumps of an extended-description chain cost nothing more; in a larger
// file a read that continues the last one fills the whole buffer, and a jump
// elsewhere reads only a small block around the record.
constexpr size_t kReadBufferSize = 1024 * 1024;
constexpr size_t kJumpBlock = 16 * 1024;

int ReadError(DWORD host_error) { return internal::DosErrorFromHostOr(static_cast<int>(host_error), dos::kDiskRead); }

HANDLE HandleOf(const ReadFile& file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle)); }

// Reads at `offset`: a file on a disk at any offset, anything else (a pipe
// given as a header file) only where the last read ended, which is how text
// files are read. Returns the bytes read, or -1 with `error` set.
int64_t ReadAt(ReadFile& file, void* out, size_t length, int64_t offset, DWORD& error) {
  const HANDLE handle = HandleOf(file);
  const DWORD want = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
  DWORD got = 0;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    if (::ReadFile(handle, out, want, &got, &at)) return got;
    error = GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : -1;
  }
  if (offset != file.buffer_start + static_cast<int64_t>(file.buffer_length)) {
    error = ERROR_SEEK;
    return -1;
  }
  if (::ReadFile(handle, out, want, &got, nullptr)) return got;
  error = GetLastError();
  // The writing end of a pipe was closed: the end of the file.
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace

int OpenRead(ReadFile& file, std::string_view dos_path, bool typed) {
  CloseRead(file);
  const std::wstring path = internal::WidePath(HostPath(dos_path, typed));
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosErrorFromHost(static_cast<int>(GetLastError()));
  int64_t size = 0;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
      const int error = DosErrorFromHost(static_cast<int>(GetLastError()));
      CloseHandle(handle);
      return error;
    }
    // Windows does not open a directory this way; a file system that does
    // still does not make it a file.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CloseHandle(handle);
      return dos::kAccessDenied;
    }
    size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return dos::kTooManyOpenFiles;
  }
  file.handle = descriptor;
  file.size = size;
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
    DWORD error = 0;
    const int64_t got = ReadAt(file, file.buffer.data(), want, start, error);
    if (got < 0) return -ReadError(error);
    file.buffer_start = start;
    file.buffer_length = static_cast<size_t>(got);
    if (got == 0 || start + got <= offset) break;  // end of file
  }
  return done;
}

int CloseRead(ReadFile& file) {
  if (file.handle < 0) return 0;
  const int descriptor = file.handle;
  file.handle = -1;
  file.buffer_start = 0;
  file.buffer_length = 0;
  // The descriptor owns the handle: closing one closes the other.
  if (_close(descriptor) != 0) return dos::kDiskRead;
  return 0;
}

}  // namespace platform
