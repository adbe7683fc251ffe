// The host's part of placing a site directory on Windows: what stands
// under the site's name, directories made and removed as whole trees (a
// junction or a directory link inside is removed itself, never followed),
// and a directory moved to a free name. Windows has no swap of two names
// in one step and no flush of a whole volume that a plain user may call:
// the placement moves the old site aside instead, and flushes the files one
// by one (src/placement/site_dir.cpp).

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// How deep a tree is walked (a site is two or three levels deep).
constexpr int kMaxTreeDepth = 64;
// How long a directory that a reader holds a file of open is waited for.
constexpr int kBusyTries = 50;
constexpr DWORD kBusyStepMs = 100;

using internal::WidePath;

std::wstring Join(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty() || dir.back() == L'\\' || dir.back() == L'/') return dir + name;
  return dir + L'\\' + name;
}

OutputResult Unsupported() {
  internal::NoteFailureReason(internal::HostErrorText(ERROR_NOT_SUPPORTED));
  return OutputResult{OutputError::kUnsupported, dos::kAccessDenied};
}

struct Found {
  std::wstring name;
  DWORD attributes;
};

// The entries of directory `dir`, "." and ".." left out; false when it
// cannot be read.
bool EntriesOf(const std::wstring& dir, std::vector<Found>& found) {
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      FindFirstFileExW(Join(dir, L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") found.push_back(Found{entry.cFileName, entry.dwFileAttributes});
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}

bool IsGone() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Removes one entry that is no directory of its own (a file, or a link).
bool RemoveEntry(const std::wstring& path, DWORD attributes) {
  // A read-only file or directory is removed as well: the tree goes as a whole.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryW(path.c_str()) || IsGone();
  return DeleteFileW(path.c_str()) || IsGone();
}

bool RemoveContents(const std::wstring& dir, int depth) {
  std::vector<Found> entries;
  if (!EntriesOf(dir, entries)) return false;
  bool removed = true;
  for (const Found& entry : entries) {
    const std::wstring path = Join(dir, entry.name);
    const bool directory =
        (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (directory && (depth >= kMaxTreeDepth || !RemoveContents(path, depth + 1))) removed = false;
    if (!RemoveEntry(path, entry.attributes)) removed = false;
  }
  return removed;
}

bool CollectIds(const std::wstring& dir, int depth, std::vector<FileId>& ids) {
  std::vector<Found> entries;
  if (!EntriesOf(dir, entries)) return false;
  bool complete = true;
  for (const Found& entry : entries) {
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;  // a link: not followed
    const std::wstring path = Join(dir, entry.name);
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (depth >= kMaxTreeDepth || !CollectIds(path, depth + 1, ids)) complete = false;
      continue;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
      ids.push_back(internal::IdOfInformation(info));
    } else if (!IsGone()) {
      complete = false;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return complete;
}

// The directory a junction or a directory link leads to; empty when it
// leads nowhere.
std::wstring FinalDirectory(const std::wstring& path) {
  const HANDLE dir =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(dir, final_path.data(), static_cast<DWORD>(final_path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final_path.size()) {
    final_path.resize(length + 1);
    length = GetFinalPathNameByHandleW(dir, final_path.data(), static_cast<DWORD>(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(dir);
  if (length == 0 || length >= final_path.size()) return std::wstring();
  final_path.resize(length);
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + final_path.substr(8);
  if (final_path.rfind(L"\\\\?\\", 0) == 0) return final_path.substr(4);
  return final_path;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

DirectoryTarget HostDirectoryTarget(const std::string& host_path) {
  DirectoryTarget target;
  target.path = host_path;
  // "C:\" and "\" keep their separator.
  while (target.path.size() > 1 && IsSeparator(target.path.back()) &&
         !(target.path.size() == 3 && target.path[1] == ':')) {
    target.path.pop_back();
  }
  const std::wstring path = WidePath(target.path);
  if (internal::IsDeviceName(path)) {
    internal::NoteFailureReason(internal::kDeviceName);
    target.kind = DirectoryKind::kOther;
    target.dos = dos::kAccessDenied;
    return target;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const DWORD parent = GetFileAttributesW(internal::WideDirectoryOf(path).c_str());
    if (error == ERROR_FILE_NOT_FOUND && parent != INVALID_FILE_ATTRIBUTES &&
        (parent & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      target.kind = DirectoryKind::kMissing;
    } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      target.kind = DirectoryKind::kNoParent;
      target.dos = dos::kPathNotFound;
      internal::NoteFailureReason(internal::HostErrorText(ERROR_PATH_NOT_FOUND));
    } else {
      target.dos = DosErrorFromHost(static_cast<int>(error));
    }
    return target;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    internal::NoteFailureReason(internal::kNotADirectory);
    target.kind = DirectoryKind::kOther;
    target.dos = dos::kAccessDenied;
    return target;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A junction or a directory link: the directory it leads to is the site.
    const std::wstring final_path = FinalDirectory(path);
    if (final_path.empty()) {
      target.kind = DirectoryKind::kOther;
      target.dos = DosErrorFromHost(static_cast<int>(GetLastError()));
      return target;
    }
    target.path = internal::Utf8FromWide(final_path.c_str());
  }
  target.kind = DirectoryKind::kDirectory;
  return target;
}

// A new directory takes the permissions that its parent hands down, as the
// old one did: there is nothing to copy from it.
OutputResult HostCreateDirectory(const std::string& path, const std::string& /*like*/) {
  if (CreateDirectoryW(WidePath(path).c_str(), nullptr)) return OutputResult{};
  return internal::OutputFailure(GetLastError());
}

bool HostRemoveTree(const std::string& path) noexcept {
  try {
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return IsGone();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      RemoveContents(wide, 1);
    }
    return RemoveEntry(wide, attributes);
  } catch (...) {
    // No memory for the names: what is left stays for the next run.
    return false;
  }
}

OutputResult HostMoveDirectory(const std::string& from, const std::string& to) {
  const std::wstring source = WidePath(from);
  const std::wstring target = WidePath(to);
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), 0)) return OutputResult{};
    const DWORD error = GetLastError();
    // A reader (a web server) holding a file of the directory open keeps it
    // from moving; it lets go soon.
    const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
    if (!busy || attempt + 1 == kBusyTries) return internal::OutputFailure(error);
    Sleep(kBusyStepMs);
  }
}

OutputResult HostRenameExchange(const std::string& /*a*/, const std::string& /*b*/) { return Unsupported(); }

OutputResult HostFlushFileSystem(const std::string& /*dir*/) { return Unsupported(); }

bool HostTreeFileIds(const std::string& dir, std::vector<FileId>& ids) { return CollectIds(WidePath(dir), 1, ids); }

}  // namespace platform
