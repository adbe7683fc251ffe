// Read-only files on Windows: files on a disk only (never a device name),
// read at the offset asked for, and closed; file identities and the
// current directory. The buffering is files.cpp's.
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

int internal::HostOpenRead(const std::string& host_path, bool /*listed_regular*/, int& handle, FileId& id,
                           int64_t& size) {
  const std::wstring path = internal::WidePath(host_path);
  // A device name is never opened: opening it may act on the device (a
  // serial line), and reading it may never end.
  if (internal::IsDeviceName(path)) {
    internal::NoteFailureReason(internal::kDeviceName);
    return dos::kAccessDenied;
  }
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const int dos_error = DosErrorFromHost(static_cast<int>(error));
    // Windows refuses to open a directory as a file; the reason says so.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      internal::NoteFailureReason(internal::kIsADirectory);
    }
    return dos_error;
  }
  // Only a file on a disk: a pipe or a device counts as a file that cannot
  // be opened. Windows does not open a directory this way; a file system
  // that does still does not make it a file.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    internal::NoteFailureReason(internal::kNotARegularFile);
    return dos::kAccessDenied;
  }
  if (!GetFileInformationByHandle(file, &info)) {
    const int error = DosErrorFromHost(static_cast<int>(GetLastError()));
    CloseHandle(file);
    return error;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    internal::NoteFailureReason(internal::kIsADirectory);
    return dos::kAccessDenied;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(file);
    internal::NoteFailureReason(internal::HostErrorText(ERROR_TOO_MANY_OPEN_FILES));
    return dos::kTooManyOpenFiles;
  }
  handle = descriptor;
  id = internal::IdOfInformation(info);
  size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return 0;
}

int64_t internal::HostReadAt(int handle, void* out, size_t length, int64_t offset) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  const DWORD want = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
  DWORD got = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  if (::ReadFile(file, out, want, &got, &at)) return got;
  const DWORD error = GetLastError();
  return error == ERROR_HANDLE_EOF ? 0 : -ReadError(error);
}

int internal::HostCloseRead(int handle) {
  // The descriptor owns the handle: closing one closes the other.
  if (_close(handle) != 0) {
    internal::NoteFailureReason("the file could not be closed");
    return dos::kDiskRead;
  }
  return 0;
}

FileId internal::IdOfInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                true};
}

FileId internal::HostIdentity(const std::string& host_path, bool directory) {
  const std::wstring path = internal::WidePath(host_path);
  if (internal::IsDeviceName(path)) return FileId{};
  // Only the attributes are asked for, which no other program's sharing
  // mode refuses; a link is followed to its target.
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileId{};
  BY_HANDLE_FILE_INFORMATION info;
  FileId id;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory) {
    id = internal::IdOfInformation(info);
  }
  CloseHandle(file);
  return id;
}

int internal::HostChangeDirectory(const std::string& host_dir) {
  if (!SetCurrentDirectoryW(internal::WidePath(host_dir).c_str())) {
    return DosErrorFromHost(static_cast<int>(GetLastError()));
  }
  return 0;
}

// The full path of a relative one takes no call on Windows: nothing is kept.
std::string AbsoluteHostPath(const std::string& host_path, std::string& /*current*/) {
  return internal::AbsoluteHostPath(host_path);
}

std::string internal::AbsoluteHostPath(const std::string& host_path) {
  const std::wstring path = internal::WidePath(host_path.empty() ? std::string(".") : host_path);
  // The full path of a device name is the device ("\\.\AUX"): the name in
  // its directory says more.
  if (internal::IsDeviceName(path)) {
    const std::wstring dir = internal::WideDirectoryOf(path);
    const std::wstring name = internal::WideNameOf(path);
    const std::string full_dir = AbsoluteHostPath(internal::Utf8FromWide(dir.c_str()));
    return full_dir + (full_dir.empty() || full_dir.back() == '\\' ? "" : "\\") + internal::Utf8FromWide(name.c_str());
  }
  std::wstring full = internal::WideFullPath(path);
  if (full.empty()) return host_path;
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    full = L"\\\\" + full.substr(8);
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    full = full.substr(4);
  }
  return internal::Utf8FromWide(full.c_str());
}

std::string internal::HostCurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return ".";
  std::wstring dir(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, dir.data());
  if (length == 0 || length >= needed) return ".";
  dir.resize(length);
  return internal::Utf8FromWide(dir.c_str());
}

bool internal::IsDeviceName(const std::wstring& path) {
  std::wstring name = internal::WideNameOf(path);
  const size_t dot = name.find(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  // Windows also drops trailing spaces and a colon ("AUX :", "COM1:").
  while (!name.empty() && (name.back() == L' ' || name.back() == L':')) name.pop_back();
  for (wchar_t& c : name) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  static constexpr std::wstring_view kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (std::wstring_view device : kDevices) {
    if (name == device) return true;
  }
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) && name[3] >= L'1' &&
         name[3] <= L'9';
}

// The C runtime's descriptors number in the thousands, and no user limit
// lowers them.
size_t OpenFilesAllowed() { return 8192; }

}  // namespace platform
