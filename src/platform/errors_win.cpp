// Windows error codes in the terms the program reports them: the DOS error
// numbers that DOS programs print after "Runtime error". The first Windows
// codes are the DOS ones, so most of the table keeps its number.

#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// Not in every set of Windows headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

struct HostToDos {
  DWORD host_error;
  int dos_error;
};

// The one mapping from GetLastError codes to DOS numbers. A name that does
// not exist is file-not-found; a directory that does not exist, a drive
// that is not there, a name the file system cannot take or a path too long
// is path-not-found; anything the system refuses, including a file in use
// by another program, a write-protected disk or a directory opened as a
// file, is access-denied. A full disk is what DOS reports as a disk write
// error. Read and write faults and codes not listed here have no DOS
// counterpart: the caller supplies the number, 100 for a read and 101 for a
// write (DosErrorFromHost uses access-denied).
constexpr HostToDos kHostToDos[] = {
    {ERROR_FILE_NOT_FOUND, dos::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, dos::kPathNotFound},
    {ERROR_INVALID_DRIVE, dos::kPathNotFound},
    {ERROR_NOT_READY, dos::kPathNotFound},
    {ERROR_BAD_NETPATH, dos::kPathNotFound},
    {ERROR_BAD_NET_NAME, dos::kPathNotFound},
    {ERROR_INVALID_NAME, dos::kPathNotFound},
    {ERROR_BAD_PATHNAME, dos::kPathNotFound},
    {ERROR_DIRECTORY, dos::kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, dos::kPathNotFound},
    {ERROR_CANT_RESOLVE_FILENAME, dos::kPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, dos::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, dos::kAccessDenied},
    {ERROR_SHARING_VIOLATION, dos::kAccessDenied},
    {ERROR_LOCK_VIOLATION, dos::kAccessDenied},
    {ERROR_WRITE_PROTECT, dos::kAccessDenied},
    {ERROR_CANNOT_MAKE, dos::kAccessDenied},
    {ERROR_DELETE_PENDING, dos::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, dos::kAccessDenied},
    {ERROR_INVALID_HANDLE, dos::kInvalidHandle},
    {ERROR_INVALID_ACCESS, dos::kInvalidAccessCode},
    {ERROR_HANDLE_DISK_FULL, dos::kDiskWrite},
    {ERROR_DISK_FULL, dos::kDiskWrite},
    {kErrorDiskQuotaExceeded, dos::kDiskWrite},
    {ERROR_FILE_TOO_LARGE, dos::kDiskWrite},
};

}  // namespace

int internal::DosErrorFromHostOr(int host_error, int fallback) {
  NoteFailureReason(HostErrorText(host_error));
  for (const HostToDos& row : kHostToDos) {
    if (row.host_error == static_cast<DWORD>(host_error)) return row.dos_error;
  }
  return fallback;
}

std::string internal::HostErrorText(int host_error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(host_error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "error " + std::to_string(host_error);
  std::string reason = internal::Utf8FromWide(text);
  LocalFree(text);
  // The system's texts end with a full stop and a line end.
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string HostMissingReason(int dos_error) {
  return internal::HostErrorText(dos_error == dos::kPathNotFound ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
}

int DosErrorFromHost(int host_error) { return internal::DosErrorFromHostOr(host_error, dos::kAccessDenied); }

}  // namespace platform
