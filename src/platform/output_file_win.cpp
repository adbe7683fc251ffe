// The host's part of placing the listing on Windows: one call or a few for
// each hook. Which file is made where, what is locked and when, and what
// is flushed before what is the placement's (src/placement). Windows adds
// its own rules here: names that are not files on a disk (NUL, CON, a
// pipe) are written directly; the old listing's attributes (hidden,
// system, archive) pass to the new one; a read-only listing is not
// replaced; a listing that a reader holds open (an FTP or web server, a
// door) is waited for a few seconds.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// How long a listing held open by a reader is waited for, in steps.
constexpr int kBusyTries = 50;
constexpr DWORD kBusyStepMs = 100;
// The attributes a replaced listing hands on to the new one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

OutputResult Failed(DWORD error) {
  internal::NoteFailureReason(internal::HostErrorText(static_cast<int>(error)));
  OutputResult result;
  result.dos = DosErrorFromHost(static_cast<int>(error));
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: result.error = OutputError::kExists; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD: result.error = OutputError::kRefused; break;
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_VIOLATION: result.error = OutputError::kBusy; break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: result.error = OutputError::kNoLocks; break;
    default: result.error = OutputError::kOther; break;
  }
  return result;
}

OutputResult LastFailed() { return Failed(GetLastError()); }

HANDLE Handle(const OutputFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

void SetHandle(OutputFile& file, HANDLE handle) { file.handle = reinterpret_cast<intptr_t>(handle); }

// A reader holds the file open: worth waiting for.
bool IsBusy(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

std::string Narrow(const std::wstring& wide) { return internal::Utf8FromWide(wide.c_str()); }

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

std::wstring Join(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty() || dir.back() == L'\\' || dir.back() == L'/') return dir + name;
  return dir + L'\\' + name;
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

OutputTarget Direct(const std::wstring& path, OutputKind kind = OutputKind::kDirect) {
  OutputTarget target;
  target.kind = kind;
  target.path = Narrow(path);
  return target;
}

OutputTarget FailedTarget(OutputResult failure) {
  OutputTarget target;
  target.kind = OutputKind::kFailed;
  target.failure = failure;
  return target;
}

OutputTarget IsADirectory() {
  internal::NoteFailureReason(internal::kIsADirectory);
  return FailedTarget(OutputResult{OutputError::kOther, dos::kAccessDenied});
}

// The listing replaces an existing name: a file on a disk by way of a
// temporary file, anything else directly.
OutputTarget Existing(const std::wstring& named, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return IsADirectory();
  if (internal::IsDeviceName(named)) return Direct(named);
  // Only the attributes are asked for, which no other program's sharing
  // mode refuses; a link is followed to its target.
  const HANDLE probe =
      CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A link to a file that does not exist yet: the create makes its target.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && error == ERROR_FILE_NOT_FOUND) {
      return Direct(named, OutputKind::kLinkToNothing);
    }
    return FailedTarget(Failed(error));
  }
  if (GetFileType(probe) != FILE_TYPE_DISK) {
    CloseHandle(probe);
    return Direct(named);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(probe, &info)) {
    const OutputResult failure = LastFailed();
    CloseHandle(probe);
    return FailedTarget(failure);
  }
  const std::wstring path =
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FinalPathOf(probe, named) : StoredName(named);
  CloseHandle(probe);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return IsADirectory();
  OutputTarget target;
  target.kind = OutputKind::kRegular;
  target.path = Narrow(path);
  target.writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  if (!target.writable) target.failure = Failed(ERROR_ACCESS_DENIED);
  return target;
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

}  // namespace

OutputResult internal::OutputFailure(DWORD error) { return Failed(error); }

void internal::UnlinkTemporaryListingFromSignal() noexcept {
  if (g_signal_reach.temporary_set) DeleteFileW(g_signal_reach.temporary);
}

void SetSignalTemporary(const std::string& host_path) noexcept {
  internal::SignalReach& reach = internal::g_signal_reach;
  reach.temporary_set = false;
  if (host_path.empty()) return;
  const std::wstring path = internal::WidePath(host_path);
  if (path.size() >= sizeof reach.temporary / sizeof reach.temporary[0]) return;
  std::memcpy(reach.temporary, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  reach.temporary_set = true;
}

OutputTarget HostOutputTarget(const std::string& host_path) {
  const std::wstring named = internal::WidePath(host_path);
  if (internal::IsDeviceName(named)) return Direct(named);
  const DWORD attributes = GetFileAttributesW(named.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return Existing(named, attributes);
  const DWORD missing = GetLastError();
  OutputTarget no_directory;
  no_directory.kind = OutputKind::kNoDirectory;
  no_directory.failure = OutputResult{OutputError::kOther, dos::kPathNotFound};
  if (missing == ERROR_PATH_NOT_FOUND) {
    internal::NoteFailureReason(internal::HostErrorText(ERROR_PATH_NOT_FOUND));
    return no_directory;
  }
  // A device may have no attributes to show (a device file under Wine),
  // but it opens.
  const HANDLE probe = CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    const bool device = GetFileType(probe) != FILE_TYPE_DISK;
    CloseHandle(probe);
    return device ? Direct(named) : Existing(named, FILE_ATTRIBUTE_NORMAL);
  }
  if (missing != ERROR_FILE_NOT_FOUND) return FailedTarget(Failed(missing));
  const std::wstring name = internal::WideNameOf(named);
  const DWORD dir = GetFileAttributesW(internal::WideDirectoryOf(named).c_str());
  if (name.empty() || dir == INVALID_FILE_ATTRIBUTES || (dir & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    internal::NoteFailureReason(internal::HostErrorText(ERROR_PATH_NOT_FOUND));
    return no_directory;
  }
  OutputTarget target;
  target.kind = OutputKind::kMissing;
  target.path = Narrow(named);
  return target;
}

OutputResult HostCreateExclusive(const std::string& path, TemporaryKind kind, const std::string& listing,
                                 OutputFile& file) {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (kind == TemporaryKind::kLikeListing) {
    const DWORD old = GetFileAttributesW(internal::WidePath(listing).c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & kKeptAttributes) != 0) attributes = old & kKeptAttributes;
  }
  // Shared for deletion, so that the handler of a console event can
  // remove it while it is open, and so that it can be moved in place.
  const HANDLE handle = CreateFileW(internal::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastFailed();
  SetHandle(file, handle);
  return OutputResult{};
}

OutputResult HostOpenDirect(const std::string& path, bool create, OutputFile& file) {
  const HANDLE handle = CreateFileW(internal::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastFailed();
  SetHandle(file, handle);
  return OutputResult{};
}

OutputResult HostOpenExisting(const std::string& path, OutputFile& file) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE handle = CreateFileW(internal::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      SetHandle(file, handle);
      return OutputResult{};
    }
    const DWORD error = GetLastError();
    if (!IsBusy(error) || attempt + 1 == kBusyTries) return Failed(error);
    Sleep(kBusyStepMs);
  }
}

OutputResult HostOpenStandardOutput(OutputFile& file) {
  // A copy of the handle, so that closing the listing leaves standard
  // output itself alone.
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastFailed();
  }
  SetHandle(file, handle);
  return OutputResult{};
}

bool HostOpenLeftover(const std::string& path, OutputFile& file) {
  const HANDLE handle = CreateFileW(internal::WidePath(path).c_str(), GENERIC_READ | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    return false;
  }
  SetHandle(file, handle);
  return true;
}

OutputResult HostLock(const OutputFile& file) {
  OVERLAPPED at{};
  if (LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return OutputResult{};
  }
  return LastFailed();
}

void HostUnlock(const OutputFile& file) noexcept {
  if (!file.open()) return;
  OVERLAPPED at{};
  UnlockFileEx(Handle(file), 0, 1, 0, &at);
}

OutputResult HostWrite(const OutputFile& file, std::string_view bytes) {
  if (WriteAll(Handle(file), bytes.data(), bytes.size())) return OutputResult{};
  return LastFailed();
}

int64_t HostReadOutput(const OutputFile& file, void* out, size_t length, int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  const DWORD piece = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
  if (!::ReadFile(Handle(file), out, piece, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    LastFailed();
    return -1;
  }
  return got;
}

OutputResult HostTruncate(const OutputFile& file, int64_t length) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(Handle(file), end, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(file))) return LastFailed();
  return OutputResult{};
}

OutputResult HostFlushFile(const OutputFile& file) {
  if (FlushFileBuffers(Handle(file))) return OutputResult{};
  return LastFailed();
}

void HostStartWriteback(const OutputFile&, int64_t, int64_t) noexcept {
  // The system writes its cache back on its own: FlushFileBuffers alone
  // waits for it.
}

OutputResult HostFlushDirectory(const std::string&) {
  // A moved file's directory entry is the system's to keep: there is no
  // flush of a directory here.
  return OutputResult{};
}

OutputResult HostClose(OutputFile& file) noexcept {
  if (!file.open()) return OutputResult{};
  const HANDLE handle = Handle(file);
  file.handle = -1;
  if (!CloseHandle(handle)) return LastFailed();
  return OutputResult{};
}

bool HostStillNamed(const std::string& path, const OutputFile& file) {
  BY_HANDLE_FILE_INFORMATION open_file;
  if (!GetFileInformationByHandle(Handle(file), &open_file)) return false;
  return SameFile(internal::IdOfInformation(open_file), internal::HostIdentity(path));
}

int64_t HostAgeSeconds(const OutputFile& file) {
  FILETIME written, now;
  if (!GetFileTime(Handle(file), nullptr, nullptr, &written)) return 0;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  return (ticks(now) - ticks(written)) / 10000000;
}

OutputResult HostRename(const std::string& from, const std::string& to) {
  const std::wstring source = internal::WidePath(from);
  const std::wstring target = internal::WidePath(to);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return OutputResult{};
    const DWORD error = GetLastError();
    if (!IsBusy(error) || attempt + 1 == kBusyTries) {
      // A rename the system refuses is no sticky directory here: the old
      // listing is kept, as before.
      OutputResult failure = Failed(error);
      if (failure.error == OutputError::kRefused) failure.error = OutputError::kOther;
      return failure;
    }
    Sleep(kBusyStepMs);
  }
}

void HostUnlink(const std::string& path) noexcept { DeleteFileW(internal::WidePath(path).c_str()); }

std::string HostTemporaryDirectory() {
  wchar_t dir[MAX_PATH + 2];
  const DWORD length = GetTempPathW(MAX_PATH + 1, dir);
  if (length == 0 || length > MAX_PATH + 1) return ".";
  return Narrow(std::wstring(dir, length));
}

std::string HostDirectoryOf(const std::string& path) {
  return Narrow(internal::WideDirectoryOf(internal::WidePath(path)));
}

std::string HostNameOf(const std::string& path) { return Narrow(internal::WideNameOf(internal::WidePath(path))); }

std::string HostJoin(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + '\\' + name;
}

std::vector<std::string> HostNamesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = Join(internal::WidePath(dir), internal::WideFromUtf8(prefix) + L'*');
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    std::string name = Narrow(entry.cFileName);
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) found.push_back(std::move(name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

uint64_t HostUniqueSeed() {
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  return static_cast<uint64_t>(ticks.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 40);
}

bool HostHasDrive(char letter) {
  const char upper = base::AsciiUpper(letter);
  return upper >= 'A' && upper <= 'Z' && (GetLogicalDrives() & (1u << (upper - 'A'))) != 0;
}

void HostSleep(unsigned milliseconds) { Sleep(milliseconds); }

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

}  // namespace platform
