// The listing file on Windows; its buffer is listing.cpp's. A listing is
// written to a temporary file beside the old one and moved over it only
// when it is complete, so a run that ends early (a run-time error, Ctrl-C,
// a console that cannot be written, the console window closed) leaves the
// old listing exactly as it was. When the listing's directory takes no new
// file but the listing itself may be written, the temporary file goes to
// the system's temporary directory and is copied over the old listing at
// the end, which then is cut to the new length. Names that are not files on
// a disk (NUL, CON, a pipe) are written directly. The old listing's
// attributes (hidden, system, archive) pass to the new one; a read-only
// listing is not replaced. A listing that a reader holds open (an FTP or
// web server, a door) is waited for a few seconds.
//
// The temporary file is locked (LockFileEx) for the whole run, through a
// second handle that stays open until the file is gone, and a new run
// removes the temporary files of its listing that killed runs left behind
// and that no live run holds.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// Room left in a file name for the dot and the suffix of the temporary name.
constexpr size_t kMaxTemporaryBase = 200;
constexpr int kTemporaryNameTries = 100;
// What follows the listing's name in the name of its temporary file; six
// characters of our own complete it.
constexpr std::wstring_view kTemporaryTag = L".veskarin-";
constexpr size_t kTemporaryRandom = 6;
constexpr DWORD kCopyBlock = 1 << 20;
// How long a listing held open by a reader is waited for, in steps.
constexpr int kBusyTries = 50;
constexpr DWORD kBusyStepMs = 100;
// The attributes a replaced listing hands on to the new one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

enum class Mode {
  kReplace,  // a temporary file beside the listing, moved over it
  kCopy,     // a temporary file elsewhere, copied over the listing
  kDirect,   // the name itself, written as it is (a device, a pipe)
};

// The open listing as the host keeps it; listing.cpp knows whether one is
// open at all.
struct HostListing {
  HANDLE handle = INVALID_HANDLE_VALUE;  // what the listing is written to
  HANDLE lock = INVALID_HANDLE_VALUE;    // the temporary file again: holds its lock, reads it back for a copy
  Mode mode = Mode::kDirect;
  std::wstring temporary;   // the temporary file, when there is one
  std::wstring final_path;  // what the listing replaces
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

void CloseQuietly(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

// A reader holds the file open: worth waiting for.
bool IsBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The system's temporary directory.
std::wstring TemporaryDirectory() {
  wchar_t dir[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 1, dir);
  if (length == 0 || length > MAX_PATH + 1) return L".";
  return std::wstring(dir, length);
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

std::wstring TemporaryPrefix(const std::wstring& name) {
  std::wstring prefix(1, L'.');
  prefix.append(name, 0, kMaxTemporaryBase);
  prefix.append(kTemporaryTag);
  return prefix;
}

// Takes the lock that says a live run holds the temporary file.
bool Lock(HANDLE handle) {
  OVERLAPPED at{};
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// Removes the temporary files of listing `name` in `dir` that earlier runs
// left and that no live run holds: a live run keeps its lock, a killed
// one's lock went with it. Process ids are not looked at; they are reused.
void RemoveLeftovers(const std::wstring& dir, const std::wstring& name) {
  const std::wstring prefix = TemporaryPrefix(name);
  WIN32_FIND_DATAW entry;
  std::wstring pattern = prefix;
  pattern += L'*';
  const HANDLE search =
      FindFirstFileExW(Join(dir, pattern).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> found;
  do {
    const std::wstring_view found_name = entry.cFileName;
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        found_name.size() == prefix.size() + kTemporaryRandom && found_name.substr(0, prefix.size()) == prefix) {
      found.emplace_back(found_name);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  for (const std::wstring& leftover : found) {
    const std::wstring path = Join(dir, leftover);
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    if (GetFileType(handle) == FILE_TYPE_DISK && Lock(handle)) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseQuietly(handle);
  }
}

void Start(Mode mode, HANDLE handle, HANDLE lock, std::wstring temporary, std::wstring final_path) {
  g_listing.mode = mode;
  g_listing.handle = handle;
  g_listing.lock = lock;
  g_listing.temporary = std::move(temporary);
  g_listing.final_path = std::move(final_path);
}

// Writes under the final name: a device or pipe as it is, a file emptied
// first. `attributes` are those of the file there, which a create must
// repeat for a hidden or system file.
int OpenDirect(const std::wstring& path, bool device, DWORD attributes) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    device ? OPEN_EXISTING : CREATE_ALWAYS, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastDosError();
  Start(Mode::kDirect, handle, INVALID_HANDLE_VALUE, std::wstring(), path);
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
  for (size_t i = 0; i < kTemporaryRandom; ++i) {
    suffix += kDigits[seed % 36];
    seed /= 36;
  }
  return suffix;
}

// Creates and locks a temporary file for listing `target` in `dir` with
// the given attributes, after removing the leftovers there. Returns 0 or
// the Windows error of the failure.
DWORD OpenTemporary(Mode mode, const std::wstring& dir, const std::wstring& target, DWORD attributes) {
  const std::wstring prefix = TemporaryPrefix(internal::WideNameOf(target));
  RemoveLeftovers(dir, internal::WideNameOf(target));
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::wstring name = prefix;
    name += TemporarySuffix(attempt);
    const std::wstring path = Join(dir, name);
    // Shared for deletion, so that the handler of a console event can
    // remove it while it is open, and so that it can be moved in place.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return error;
    }
    // Another run cleaning up may take the new file for a leftover before
    // it is locked; it removes it, and we try another name.
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (lock == INVALID_HANDLE_VALUE || !Lock(lock)) {
      CloseQuietly(lock);
      CloseQuietly(handle);
      continue;
    }
    RememberTemporaryForSignals(path);
    Start(mode, handle, lock, path, target);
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

bool RefusesNewFiles(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_PRIVILEGE_NOT_HELD;
}

// The listing replaces an existing name: a file on a disk by way of a
// temporary file, anything else directly.
int IsADirectory() {
  internal::NoteFailureReason(internal::kIsADirectory);
  return dos::kAccessDenied;
}

int ReplaceExisting(const std::wstring& named, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return IsADirectory();
  if (internal::IsDeviceName(named)) return OpenDirect(named, true, FILE_ATTRIBUTE_NORMAL);
  // Only the attributes are asked for, which no other program's sharing
  // mode refuses; a link is followed to its target.
  const HANDLE probe =
      CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A link to a file that does not exist yet: the create makes its target.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && error == ERROR_FILE_NOT_FOUND) {
      return OpenDirect(named, false, FILE_ATTRIBUTE_NORMAL);
    }
    return DosErrorFromHost(static_cast<int>(error));
  }
  if (GetFileType(probe) != FILE_TYPE_DISK) {
    CloseHandle(probe);
    return OpenDirect(named, true, FILE_ATTRIBUTE_NORMAL);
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
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return IsADirectory();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return DosErrorFromHost(ERROR_ACCESS_DENIED);
  const DWORD kept = info.dwFileAttributes & kKeptAttributes;
  DWORD error = OpenTemporary(Mode::kReplace, internal::WideDirectoryOf(target), target,
                              kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  if (error == 0) return 0;
  if (!RefusesNewFiles(error)) return DosErrorFromHost(static_cast<int>(error));
  error = OpenTemporary(Mode::kCopy, TemporaryDirectory(), target, FILE_ATTRIBUTE_NORMAL);
  return error == 0 ? 0 : DosErrorFromHost(static_cast<int>(error));
}

// Moves the finished temporary file over the listing, waiting a while for
// a reader that holds the old one open.
DWORD MoveIntoPlace() {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(g_listing.temporary.c_str(), g_listing.final_path.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    const DWORD error = GetLastError();
    if (!IsBusy(error) || attempt + 1 == kBusyTries) return error;
    Sleep(kBusyStepMs);
  }
}

// Copies the finished temporary file over the old listing, from the start,
// and cuts that to the new length. Nothing of the old listing has changed
// when `incomplete` stays false.
internal::PlaceResult CopyOverOldListing() {
  internal::PlaceResult result;
  HANDLE target = INVALID_HANDLE_VALUE;
  for (int attempt = 0;; ++attempt) {
    target = CreateFileW(g_listing.final_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (!IsBusy(error) || attempt + 1 == kBusyTries) {
      result.error = DosErrorFromHost(static_cast<int>(error));
      return result;
    }
    Sleep(kBusyStepMs);
  }
  std::vector<char> block(kCopyBlock);
  uint64_t copied = 0;
  bool failed = false;
  const auto fail = [&failed] {
    internal::NoteFailureReason(internal::HostErrorText(static_cast<int>(GetLastError())));
    failed = true;
  };
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(copied);
    at.OffsetHigh = static_cast<DWORD>(copied >> 32);
    DWORD got = 0;
    if (!::ReadFile(g_listing.lock, block.data(), kCopyBlock, &got, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) fail();
      break;
    }
    if (got == 0) break;
    if (!WriteAll(target, block.data(), got)) {
      fail();
      break;
    }
    copied += got;
  }
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(copied);
  if (!failed && (!SetFilePointerEx(target, end, nullptr, FILE_BEGIN) || !SetEndOfFile(target))) fail();
  if (!CloseHandle(target) && !failed) fail();
  if (failed) {
    result.error = dos::kDiskWrite;
    result.incomplete = copied > 0;
  }
  return result;
}

// Removes the temporary file, if any, and forgets the listing.
void Forget() noexcept {
  CloseQuietly(g_listing.handle);
  if (!g_listing.temporary.empty()) DeleteFileW(g_listing.temporary.c_str());
  g_signal_temporary_set = false;
  CloseQuietly(g_listing.lock);
  g_listing = HostListing{};
}

}  // namespace

void internal::UnlinkTemporaryListingFromSignal() noexcept {
  if (g_signal_temporary_set) DeleteFileW(g_signal_temporary);
}

int internal::HostCreateListing(const std::string& host_path) {
  const std::wstring named = internal::WidePath(host_path);
  if (internal::IsDeviceName(named)) return OpenDirect(named, true, FILE_ATTRIBUTE_NORMAL);
  const DWORD attributes = GetFileAttributesW(named.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return ReplaceExisting(named, attributes);
  const DWORD missing = GetLastError();
  if (missing == ERROR_PATH_NOT_FOUND) {
    internal::NoteFailureReason(internal::HostErrorText(ERROR_PATH_NOT_FOUND));
    return dos::kPathNotFound;
  }
  // A device may have no attributes to show (a device file under Wine),
  // but it opens.
  const HANDLE probe = CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    const bool device = GetFileType(probe) != FILE_TYPE_DISK;
    CloseHandle(probe);
    return device ? OpenDirect(named, true, FILE_ATTRIBUTE_NORMAL) : ReplaceExisting(named, FILE_ATTRIBUTE_NORMAL);
  }
  if (missing != ERROR_FILE_NOT_FOUND) return DosErrorFromHost(static_cast<int>(missing));
  const std::wstring name = internal::WideNameOf(named);
  const DWORD dir = GetFileAttributesW(internal::WideDirectoryOf(named).c_str());
  if (name.empty() || dir == INVALID_FILE_ATTRIBUTES || (dir & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    internal::NoteFailureReason(internal::HostErrorText(ERROR_PATH_NOT_FOUND));
    return dos::kPathNotFound;
  }
  const DWORD error = OpenTemporary(Mode::kReplace, internal::WideDirectoryOf(named), named, FILE_ATTRIBUTE_NORMAL);
  return error == 0 ? 0 : DosErrorFromHost(static_cast<int>(error));
}

int internal::HostCreateStandardOutputListing() {
  // A copy of the handle, so that closing the listing leaves standard
  // output itself alone.
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastDosError();
  }
  Start(Mode::kDirect, handle, INVALID_HANDLE_VALUE, std::wstring(), std::wstring());
  return 0;
}

namespace {

bool StandardOutputInformation(BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE && GetFileType(output) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(output, &info);
}

}  // namespace

FileId internal::HostStandardOutputId() {
  BY_HANDLE_FILE_INFORMATION info;
  if (!StandardOutputInformation(info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileId{};
  return IdOfInformation(info);
}

bool internal::HostIsStandardOutput(const std::string& host_path) {
  // Only a file on a disk can be told apart by its identity here.
  return SameFile(HostStandardOutputId(), HostIdentity(host_path));
}

bool internal::HostWriteListing(std::string_view bytes) {
  if (WriteAll(g_listing.handle, bytes.data(), bytes.size())) return true;
  NoteFailureReason(HostErrorText(static_cast<int>(GetLastError())));
  return false;
}

internal::PlaceResult internal::HostCloseListing() {
  PlaceResult result;
  const HANDLE handle = g_listing.handle;
  g_listing.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) {
    NoteFailureReason(HostErrorText(static_cast<int>(GetLastError())));
    result.error = dos::kDiskWrite;
  } else if (g_listing.mode == Mode::kReplace) {
    SetListingPhase(kListingPlacing);
    const DWORD error = MoveIntoPlace();
    if (error == 0) {
      g_signal_temporary_set = false;
      g_listing.temporary.clear();
    } else {
      NoteFailureReason(HostErrorText(static_cast<int>(error)));
      result.error = dos::kAccessDenied;
    }
  } else if (g_listing.mode == Mode::kCopy) {
    SetListingPhase(kListingPlacing);
    result = CopyOverOldListing();
  }
  Forget();
  return result;
}

void internal::HostAbortListing() noexcept { Forget(); }

}  // namespace platform
