// DOS paths to host paths. The program composes its paths as DOS does
// (drive letters, "\" between components, names compared without regard to
// case); a host file system keeps exact names, so each component that does
// not exist as written is looked up in its directory the way DOS compares
// names: letters A to Z in either case, every other byte exactly.
//
// Directory listings are read once per run and kept, so that a board with a
// thousand areas in one directory costs one scan of it, and the resolved
// form of each directory is remembered, so that the files of one area
// directory are found without walking the path again.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// Entries of one directory by their upper-cased name; of several entries
// that differ only in case the first in byte order is kept, so the choice
// does not depend on the order in which the host lists them.
using DirectoryIndex = std::unordered_map<std::string, std::string>;

struct PathState {
  std::array<std::optional<std::string>, 26> drives;
  char first_unmapped_drive = 0;
  std::unordered_map<std::string, DirectoryIndex> directories;
  // Resolved host form of a directory, keyed by its root and its
  // components as written.
  std::unordered_map<std::string, std::string> resolved_directories;
};

PathState g_paths;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasHighBytes(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

const DirectoryIndex& IndexOf(const std::string& dir) {
  auto found = g_paths.directories.find(dir);
  if (found != g_paths.directories.end()) return found->second;
  std::vector<std::string> names;
  DirectoryIndex index;
  if (internal::HostListDirectory(dir, names)) {
    std::sort(names.begin(), names.end());
    for (std::string& name : names) index.emplace(base::AsciiUpper(name), std::move(name));
  }
  return g_paths.directories.emplace(dir, std::move(index)).first->second;
}

// The host name of component `name` inside host directory `dir`: the exact
// name when it exists, then the UTF-8 form of its code page 437 bytes, then
// an entry equal to either without regard to case.
std::optional<std::string> MatchComponent(const std::string& dir, std::string_view name) {
  if (name == "." || name == "..") return std::string(name);
  if (internal::HostEntryExists(Join(dir, name))) return std::string(name);
  std::string utf8;
  const bool high = HasHighBytes(name);
  if (high) {
    AppendCp437AsUtf8(utf8, name);
    if (internal::HostEntryExists(Join(dir, utf8))) return utf8;
  }
  const DirectoryIndex& index = IndexOf(dir);
  auto entry = index.find(base::AsciiUpper(name));
  if (entry != index.end()) return entry->second;
  if (high) {
    entry = index.find(base::AsciiUpper(utf8));
    if (entry != index.end()) return entry->second;
  }
  return std::nullopt;
}

}  // namespace

void MapDrive(char letter, std::string host_dir) {
  if (!IsLetter(letter)) return;
  while (host_dir.size() > 1 && host_dir.back() == '/') host_dir.pop_back();
  if (host_dir.empty()) host_dir.push_back('.');  // the current directory
  g_paths.drives[base::AsciiUpper(letter) - 'A'] = std::move(host_dir);
}

char FirstUnmappedDrive() { return g_paths.first_unmapped_drive; }

void internal::ResetPaths() { g_paths = PathState{}; }

void internal::ForgetDirectoryCaches() {
  g_paths.directories.clear();
  g_paths.resolved_directories.clear();
}

std::string HostPath(std::string_view dos_path) { return internal::ResolveHostPath(dos_path, nullptr); }

// Typed paths and composed ones resolve alike: the exact name always wins
// and case is only ignored when the exact name does not exist, which is
// what a typed path needs.
std::string internal::ResolveHostPath(std::string_view dos_path, char* unmapped_drive) {
  std::string root;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    const char letter = base::AsciiUpper(rest[0]);
    rest.remove_prefix(2);
    const std::optional<std::string>& drive = g_paths.drives[letter - 'A'];
    if (drive) {
      root = *drive;
    } else {
      // No --drive option maps the letter: the host decides what stands for
      // it, and whether the program's hint applies.
      bool hint = false;
      root = internal::HostUnmappedDriveRoot(letter, rest, hint);
      if (hint && g_paths.first_unmapped_drive == 0) g_paths.first_unmapped_drive = letter;
      if (hint && unmapped_drive != nullptr) *unmapped_drive = letter;
    }
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    root.assign(internal::HostRootSeparators(rest), '/');
  }

  std::vector<std::string_view> parts;
  for (size_t start = 0; start < rest.size();) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  const bool names_directory = !rest.empty() && IsSeparator(rest.back());
  const size_t directory_parts = names_directory || parts.empty() ? parts.size() : parts.size() - 1;

  std::string key = root;
  key += '\0';
  for (size_t i = 0; i < directory_parts; ++i) {
    key += parts[i];
    key += '/';
  }
  std::string dir;
  bool resolved = true;
  auto known = g_paths.resolved_directories.find(key);
  if (known != g_paths.resolved_directories.end()) {
    dir = known->second;
  } else {
    dir = root;
    for (size_t i = 0; i < directory_parts; ++i) {
      std::optional<std::string> match;
      if (resolved) match = MatchComponent(dir, parts[i]);
      if (!match) resolved = false;
      dir = Join(dir, match ? std::string_view(*match) : parts[i]);
    }
    if (resolved && directory_parts > 0) g_paths.resolved_directories.emplace(key, dir);
  }

  if (directory_parts < parts.size()) {
    const std::string_view name = parts.back();
    std::optional<std::string> match;
    if (resolved) match = MatchComponent(dir, name);
    return Join(dir, match ? std::string_view(*match) : name);
  }
  if (names_directory && !dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace platform
