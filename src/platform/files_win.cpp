// Read-only files on Windows: open, read at the offset asked for and close.
// The buffering is files.cpp's.
//
// The handle lives in a C runtime descriptor, which is what the layer's
// ReadFile keeps; files are opened sharing everything, so that the board
// may go on writing its files while they are read, as on a POSIX host.

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

int ReadError(DWORD host_error) { return internal::DosErrorFromHostOr(static_cast<int>(host_error), dos::kDiskRead); }

}  // namespace

int internal::HostOpenRead(const std::string& host_path, int& handle, int64_t& size) {
  const std::wstring path = internal::WidePath(host_path);
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return DosErrorFromHost(static_cast<int>(GetLastError()));
  int64_t disk_size = 0;
  if (GetFileType(file) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
      const int error = DosErrorFromHost(static_cast<int>(GetLastError()));
      CloseHandle(file);
      return error;
    }
    // Windows does not open a directory this way; a file system that does
    // still does not make it a file.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CloseHandle(file);
      return dos::kAccessDenied;
    }
    disk_size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    return dos::kTooManyOpenFiles;
  }
  handle = descriptor;
  size = disk_size;
  return 0;
}

// A file on a disk is read at any offset, anything else (a pipe given as a
// header file) only when the read is sequential, which is how text files
// are read.
int64_t internal::HostReadAt(int handle, void* out, size_t length, int64_t offset, bool sequential) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  const DWORD want = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
  DWORD got = 0;
  if (GetFileType(file) == FILE_TYPE_DISK) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    if (::ReadFile(file, out, want, &got, &at)) return got;
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF ? 0 : -ReadError(error);
  }
  if (!sequential) return -ReadError(ERROR_SEEK);
  if (::ReadFile(file, out, want, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  // The writing end of a pipe was closed: the end of the file.
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -ReadError(error);
}

int internal::HostCloseRead(int handle) {
  // The descriptor owns the handle: closing one closes the other.
  if (_close(handle) != 0) return dos::kDiskRead;
  return 0;
}

}  // namespace platform
