// The listing file on Windows; its buffer is listing.cpp's. A listing is
// written to a temporary file beside the old one and moved over it only
// when it is complete, so a run that ends early (a run-time error, Ctrl-C,
// a console that cannot be written, the console window closed) leaves the
// old listing exactly as it was. Names that are not files on a disk (NUL,
// CON, a pipe) cannot be replaced that way and are written in place, as is
// a listing whose directory allows no new file. The old listing's
// attributes (hidden, system, archive) pass to the new one; a read-only
// listing is not replaced.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// Room left in a file name for the dot and the suffix of the temporary name.
constexpr size_t kMaxTemporaryBase = 200;
constexpr int kTemporaryNameTries = 100;
// The attributes a replaced listing hands on to the new one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The open listing as the host keeps it; listing.cpp knows whether one is
// open at all.
struct HostListing {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool in_place = false;    // written under its final name, nothing to move
  std::wstring temporary;   // the file being written, when not in place
  std::wstring final_path;  // what the temporary file becomes
};

HostListing g_listing;

// The temporary file's name as the console's handler thread sees it: it
// may only read a plain buffer and delete the file.
wchar_t g_signal_temporary[32768];
std::atomic<bool> g_signal_temporary_set{false};

void RememberTemporaryForSignals(const std::wstring& path) {
  g_signal_temporary_set = false;
  if (path.size() >= sizeof g_signal_temporary / sizeof g_signal_temporary[0]) return;
  std::memcpy(g_signal_temporary, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  g_signal_temporary_set = true;
}

int LastDosError() { return DosErrorFromHost(static_cast<int>(GetLastError())); }

std::wstring Join(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty() || dir.back() == L'\\' || dir.back() == L'/') return dir + name;
  return dir + L'\\' + name;
}

// The path of the file a link leads to (the link's target is what gets
// replaced), or `path` itself when that cannot be told.
std::wstring FinalPathOf(HANDLE handle, const std::wstring& path) {
  const DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) return path;
  std::wstring final_path(needed, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, final_path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) return path;
  final_path.resize(length);
  return final_path;
}

// The name of an existing file as the directory keeps it, in place of the
// last component of `path`, so that a listing found under another case
// keeps its name.
std::wstring StoredName(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  return Join(internal::WideDirectoryOf(path), entry.cFileName);
}

void Start(HANDLE handle, bool in_place, std::wstring temporary, std::wstring final_path) {
  g_listing.handle = handle;
  g_listing.in_place = in_place;
  g_listing.temporary = std::move(temporary);
  g_listing.final_path = std::move(final_path);
}

// Writes under the final name: a device or pipe as it is, a file emptied
// first. `attributes` are those of the file there, which a create must
// repeat for a hidden or system file.
int OpenInPlace(const std::wstring& path, bool device, DWORD attributes) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    device ? OPEN_EXISTING : CREATE_ALWAYS, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastDosError();
  Start(handle, true, std::wstring(), path);
  return 0;
}

// A name for the temporary file that no other run picks at the same moment.
std::wstring TemporarySuffix(int attempt) {
  static const wchar_t kDigits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  uint64_t seed = static_cast<uint64_t>(ticks.QuadPart) * 0x9E3779B97F4A7C15ull;
  seed ^= (static_cast<uint64_t>(GetCurrentProcessId()) << 20) + static_cast<uint64_t>(attempt);
  std::wstring suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kDigits[seed % 36];
    seed /= 36;
  }
  return suffix;
}

// Creates the temporary file beside `target` with the given attributes.
// Returns 0 or the Windows error of the failure.
DWORD OpenTemporary(const std::wstring& target, DWORD attributes) {
  std::wstring base = L".";
  base += internal::WideNameOf(target).substr(0, kMaxTemporaryBase);
  base += L'.';
  const std::wstring dir = internal::WideDirectoryOf(target);
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::wstring name = base;
    name += TemporarySuffix(attempt);
    const std::wstring path = Join(dir, name);
    // Shared for deletion, so that the handler of a console event can
    // remove it while it is open.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error;
    }
    RememberTemporaryForSignals(path);
    Start(handle, false, path, target);
    return 0;
  }
  return ERROR_FILE_EXISTS;
}

bool WriteAll(HANDLE handle, const char* data, size_t left) {
  while (left > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// The listing replaces an existing name: a file on a disk by way of a
// temporary file, anything else in place.
int ReplaceExisting(const std::wstring& named, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return dos::kAccessDenied;
  // Only the attributes are asked for, which no other program's sharing
  // mode refuses; a link is followed to its target.
  const HANDLE probe =
      CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A link to a file that does not exist yet: the create makes its target.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && error == ERROR_FILE_NOT_FOUND) {
      return OpenInPlace(named, false, FILE_ATTRIBUTE_NORMAL);
    }
    return DosErrorFromHost(static_cast<int>(error));
  }
  if (GetFileType(probe) != FILE_TYPE_DISK) {
    CloseHandle(probe);
    return OpenInPlace(named, true, FILE_ATTRIBUTE_NORMAL);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(probe, &info)) {
    const int error = LastDosError();
    CloseHandle(probe);
    return error;
  }
  const std::wstring target =
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FinalPathOf(probe, named) : StoredName(named);
  CloseHandle(probe);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return dos::kAccessDenied;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return dos::kAccessDenied;
  const DWORD kept = info.dwFileAttributes & kKeptAttributes;
  const DWORD error = OpenTemporary(target, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  if (error == 0) return 0;
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_PRIVILEGE_NOT_HELD) {
    return OpenInPlace(target, false, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  }
  return DosErrorFromHost(static_cast<int>(error));
}

}  // namespace

void internal::UnlinkTemporaryListingFromSignal() noexcept {
  if (g_signal_temporary_set) DeleteFileW(g_signal_temporary);
}

int internal::HostCreateListing(const std::string& host_path) {
  const std::wstring named = internal::WidePath(host_path);
  const DWORD attributes = GetFileAttributesW(named.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return ReplaceExisting(named, attributes);
  const DWORD missing = GetLastError();
  if (missing == ERROR_PATH_NOT_FOUND) return dos::kPathNotFound;
  // A device may have no attributes to show (NUL on some systems, a device
  // file under Wine), but it opens.
  const HANDLE probe = CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    const bool device = GetFileType(probe) != FILE_TYPE_DISK;
    CloseHandle(probe);
    return device ? OpenInPlace(named, true, FILE_ATTRIBUTE_NORMAL) : ReplaceExisting(named, FILE_ATTRIBUTE_NORMAL);
  }
  if (missing != ERROR_FILE_NOT_FOUND) return DosErrorFromHost(static_cast<int>(missing));
  const std::wstring name = internal::WideNameOf(named);
  const DWORD dir = GetFileAttributesW(internal::WideDirectoryOf(named).c_str());
  if (name.empty() || dir == INVALID_FILE_ATTRIBUTES || (dir & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return dos::kPathNotFound;
  }
  const DWORD error = OpenTemporary(named, FILE_ATTRIBUTE_NORMAL);
  return error == 0 ? 0 : DosErrorFromHost(static_cast<int>(error));
}

bool internal::HostWriteListing(std::string_view bytes) {
  return WriteAll(g_listing.handle, bytes.data(), bytes.size());
}

int internal::HostCloseListing() {
  const HANDLE handle = g_listing.handle;
  g_listing.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return dos::kDiskWrite;
  if (!g_listing.in_place &&
      !MoveFileExW(g_listing.temporary.c_str(), g_listing.final_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return dos::kAccessDenied;
  }
  g_signal_temporary_set = false;
  return 0;
}

void internal::HostAbortListing() noexcept {
  if (g_listing.handle != INVALID_HANDLE_VALUE) CloseHandle(g_listing.handle);
  if (!g_listing.in_place) DeleteFileW(g_listing.temporary.c_str());
  g_signal_temporary_set = false;
  g_listing.handle = INVALID_HANDLE_VALUE;
}

}  // namespace platform
