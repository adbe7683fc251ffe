// The host side of path lookups on Windows: whether a name exists, what a
// directory holds, when it last changed and which drives there are, and the UTF-16 form of the
// layer's host paths. Windows compares names without regard to case, so the
// exact name of a component is nearly always found at the first try; the
// directory listings matter for the code page 437 names only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform::internal {
namespace {

// From this length on a path takes the "\\?\" form: a directory path must
// leave room for an 8.3 name within MAX_PATH.
constexpr size_t kLongPathFrom = MAX_PATH - 12;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsWideSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The code point of the UTF-8 sequence at the start of `bytes` and its
// length; length 0 when the bytes there are not UTF-8 (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate).
size_t DecodeUtf8(std::string_view bytes, char32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  size_t length;
  char32_t min;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf16(std::wstring& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out += static_cast<wchar_t>(code_point);
  } else {
    code_point -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (code_point >> 10));
    out += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
  }
}

// "C:\..." and "\\SERVER\SHARE\..." as "\\?\C:\..." and "\\?\UNC\SERVER\SHARE\...".
std::wstring LongForm(const std::wstring& path) {
  const std::wstring full = WideFullPath(path);
  if (full.empty()) return path;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring WidePath(std::string_view host_path) {
  std::wstring wide;
  wide.reserve(host_path.size() + 8);
  for (size_t i = 0; i < host_path.size();) {
    char32_t code_point = 0;
    size_t length = DecodeUtf8(host_path.substr(i), code_point);
    if (length == 0) {
      // A code page 437 byte: its UTF-8 form is always well formed.
      DecodeUtf8(Cp437Utf8(static_cast<unsigned char>(host_path[i])), code_point);
      length = 1;
    }
    i += length;
    if (code_point == U'/') code_point = U'\\';
    if (code_point == U'\\' && !wide.empty() && wide.back() == L'\\' && wide.size() != 1) continue;
    AppendUtf16(wide, code_point);
  }
  if (wide.size() >= kLongPathFrom && wide.rfind(L"\\\\?\\", 0) != 0) return LongForm(wide);
  return wide;
}

std::string Utf8FromWide(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t code_point = 0;
    size_t length = DecodeUtf8(utf8.substr(i), code_point);
    if (length == 0) code_point = 0xFFFD, length = 1;
    AppendUtf16(wide, code_point);
    i += length;
  }
  return wide;
}

std::wstring WideDirectoryOf(const std::wstring& path) {
  size_t separator = path.size();
  while (separator > 0 && !IsWideSeparator(path[separator - 1])) --separator;
  if (separator == 0) return L".";
  // The root keeps its separator: "\", "C:\", "\\?\C:\".
  if (separator == 1 || path[separator - 2] == L':') return path.substr(0, separator);
  return path.substr(0, separator - 1);
}

std::wstring WideFullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

std::wstring WideNameOf(const std::wstring& path) {
  size_t separator = path.size();
  while (separator > 0 && !IsWideSeparator(path[separator - 1])) --separator;
  return path.substr(separator);
}

}  // namespace platform::internal

namespace platform {

using internal::IsSeparator;
using internal::IsWideSeparator;
using internal::Utf8FromWide;
using internal::WidePath;

namespace {

// FILETIME counts 100 ns since 1601.
int64_t Nanoseconds(int64_t filetime) { return (filetime - 116444736000000000LL) * 100; }

}  // namespace

bool HostEntryExists(const std::string& path) {
  // The attributes of a link are its own, so a dangling link exists too.
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

DirectoryTimes HostDirectoryTimes(const std::string& dir) {
  // Only the attributes are asked for, which no other program's sharing
  // mode refuses; a directory opens only with backup semantics.
  const HANDLE handle = CreateFileW(WidePath(dir.empty() ? "." : dir).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DirectoryTimes{};
  FILE_BASIC_INFO info;
  DirectoryTimes times;
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
    times = DirectoryTimes{true, Nanoseconds(info.LastWriteTime.QuadPart), Nanoseconds(info.ChangeTime.QuadPart)};
  }
  CloseHandle(handle);
  return times;
}

int64_t HostFileClock() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return Nanoseconds(static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

bool HostListDirectory(const std::string& dir, DirEntries& found) {
  std::wstring pattern = WidePath(dir.empty() ? "." : dir);
  if (!IsWideSeparator(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  // The root of an empty drive has no entries at all, not even "." and "..".
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string utf8 = Utf8FromWide(entry.cFileName);
    EntryKind kind = EntryKind::kRegular;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) kind = EntryKind::kOther;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) kind = EntryKind::kUnknown;
    found.entries.push_back({static_cast<uint32_t>(found.bytes.size()), static_cast<uint16_t>(utf8.size()), kind});
    found.bytes += utf8;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}

// The host has drive letters of its own, so an unmapped letter is the
// host's drive of that letter: from its root, or from its current directory
// when no separator follows the colon ("C:FILES" as DOS reads it). Only a
// drive the host lacks earns the program's hint.
std::string HostUnmappedDriveRoot(char letter, std::string_view rest, bool& hint) {
  const wchar_t drive_root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  hint = GetDriveTypeW(drive_root) == DRIVE_NO_ROOT_DIR;
  const bool from_root = !rest.empty() && IsSeparator(rest[0]);
  return {letter, ':', from_root ? '/' : '.'};
}

// "\\SERVER\SHARE\..." is a network path; its two separators stay.
size_t HostRootSeparators(std::string_view rest) {
  return rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1]) ? 2 : 1;
}

}  // namespace platform
