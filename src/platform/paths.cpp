// DOS paths to host paths. The program composes its paths as DOS does
// (drive letters, "\" between components, names compared without regard to
// case); a host file system keeps exact names, so each component that does
// not exist as written is looked up in its directory the way DOS compares
// names: letters A to Z in either case, every other byte exactly.
//
// What the lookups learn is kept only for the path being resolved: the
// chain of its directories from the root, each with its host name and, once
// it had to be scanned, its listing. A path that shares its first
// directories with the one before (the areas of a board under one FILES
// directory) starts from where they lead without a system call, and memory
// stays as small as the deepest path, however many directories the board
// has. A listing serves the lookups of directories for as long as it stays
// on the chain, as the board's directories rarely change during a run; the
// lookup of a file trusts only a listing read during the current lookup
// turn (an area's turn in the pass), so that a file that appears between
// two areas is found.
//
// Opening a file costs what the exact name costs (stat, open, fstat) when it
// exists; the directory is scanned only when it does not, and a file that
// the scan of this turn did not find fails again without a system call.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

using internal::EntryKind;

// One directory's entries as one scan found them: the names in byte order,
// and the same entries ordered by their upper-cased names with ties in byte
// order, so that of several entries that differ only in case the first in
// byte order is found, whatever order the host lists them in.
struct Listing {
  internal::DirEntries found;
  std::vector<uint32_t> by_upper;

  std::string_view Name(const internal::DirEntry& entry) const {
    return {found.bytes.data() + entry.offset, entry.length};
  }
};

// A directory of the chain: the root (dos empty) or the component `dos`
// of the directory above, found on the host as the last name of `host`.
struct Level {
  std::string dos;
  std::string host;
  bool listed = false;    // `listing` holds a scan of the directory
  bool readable = false;  // ... and the scan could read it
  uint64_t listed_turn = 0;
  // A component under this directory was last found by its listing, not
  // under its name as written: the next one probably is too, so its
  // exact name is not tried by an open first.
  bool inexact_children = false;
  Listing listing;
};

// What one thread's lookups know: the chain of the path resolved last and
// the lookup turn, with scratch space kept so that a lookup allocates
// nothing.
struct Lookups {
  bool notes_unmapped_drives = false;  // the run's own lookups note them for the hint
  std::vector<Level> chain;            // [0] the root; empty before the first path
  uint64_t turn = 1;
  // The last file that a listing of this turn did not hold: asked for
  // again in the same turn, it fails at once, with the failure the host
  // gave for it.
  std::string missing;
  uint64_t missing_turn = 0;
  Failure missing_failure;
  std::vector<std::string_view> parts;
  std::string root;
  // The current directory, once a failure path needed it: it holds as long
  // as the relative host paths of the chain do.
  std::string current;
};

Lookups RunLookups() {
  Lookups lookups;
  lookups.notes_unmapped_drives = true;
  return lookups;
}

struct PathState {
  std::array<std::optional<std::string>, 26> drives;
  char first_unmapped_drive = 0;
  Lookups run = RunLookups();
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

// Byte order of the upper-cased names.
int CompareUpper(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(base::AsciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(base::AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void Scan(Lookups& l, Level& level) {
  Listing& listing = level.listing;
  internal::DirEntries& found = listing.found;
  found.bytes.clear();
  found.entries.clear();
  listing.by_upper.clear();
  level.listed = true;
  level.listed_turn = l.turn;
  level.readable = internal::HostListDirectory(level.host, found);
  if (!level.readable) {
    found.bytes.clear();
    found.entries.clear();
    return;
  }
  std::sort(found.entries.begin(), found.entries.end(), [&](const internal::DirEntry& a, const internal::DirEntry& b) {
    return listing.Name(a) < listing.Name(b);
  });
  listing.by_upper.resize(found.entries.size());
  for (uint32_t i = 0; i < listing.by_upper.size(); ++i) listing.by_upper[i] = i;
  std::stable_sort(listing.by_upper.begin(), listing.by_upper.end(), [&](uint32_t a, uint32_t b) {
    return CompareUpper(listing.Name(found.entries[a]), listing.Name(found.entries[b])) < 0;
  });
}

const internal::DirEntry* FindExact(const Listing& listing, std::string_view name) {
  const std::vector<internal::DirEntry>& entries = listing.found.entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), name,
                             [&](const internal::DirEntry& e, std::string_view n) { return listing.Name(e) < n; });
  if (at == entries.end() || listing.Name(*at) != name) return nullptr;
  return &*at;
}

const internal::DirEntry* FindUpper(const Listing& listing, std::string_view name) {
  const std::vector<internal::DirEntry>& entries = listing.found.entries;
  auto at =
      std::lower_bound(listing.by_upper.begin(), listing.by_upper.end(), name,
                       [&](uint32_t e, std::string_view n) { return CompareUpper(listing.Name(entries[e]), n) < 0; });
  if (at == listing.by_upper.end() || CompareUpper(listing.Name(entries[*at]), name) != 0) return nullptr;
  return &entries[*at];
}

// A component's host name: the name itself, then the UTF-8 form of its code
// page 437 bytes, then an entry equal to either without regard to case.
struct Match {
  std::string name;
  EntryKind kind = EntryKind::kUnknown;
  bool exact = true;  // the name as written (or its UTF-8 form) exists
};

std::optional<Match> FromListing(const Level& dir, std::string_view name, const std::string& utf8) {
  const Listing& listing = dir.listing;
  if (const internal::DirEntry* e = FindExact(listing, name)) return Match{std::string(name), e->kind, true};
  if (!utf8.empty()) {
    if (const internal::DirEntry* e = FindExact(listing, utf8)) return Match{utf8, e->kind, true};
  }
  if (const internal::DirEntry* e = FindUpper(listing, name))
    return Match{std::string(listing.Name(*e)), e->kind, false};
  if (!utf8.empty()) {
    if (const internal::DirEntry* e = FindUpper(listing, utf8))
      return Match{std::string(listing.Name(*e)), e->kind, false};
  }
  return std::nullopt;
}

// `name` in directory `dir`. The exact name is asked of the host first,
// unless a listing of this turn answers; a listing read earlier answers
// too when `earlier_listing_will_do` (directories), else the directory is
// scanned again.
std::optional<Match> MatchIn(Lookups& l, Level& dir, std::string_view name, bool earlier_listing_will_do) {
  if (name == "." || name == "..") return Match{std::string(name), EntryKind::kUnknown, true};
  std::string utf8;
  if (HasHighBytes(name)) AppendCp437AsUtf8(utf8, name);
  if (dir.listed && dir.listed_turn == l.turn) return FromListing(dir, name, utf8);
  // A directory's earlier listing answers for what it holds; the host is
  // asked only for a name it does not hold, one made since.
  if (dir.listed && earlier_listing_will_do) {
    if (std::optional<Match> match = FromListing(dir, name, utf8)) return match;
  }
  if (internal::HostEntryExists(Join(dir.host, name))) return Match{std::string(name), EntryKind::kUnknown, true};
  if (!utf8.empty() && internal::HostEntryExists(Join(dir.host, utf8))) {
    return Match{utf8, EntryKind::kUnknown, true};
  }
  if (!dir.listed || !earlier_listing_will_do) Scan(l, dir);
  return FromListing(dir, name, utf8);
}

// A DOS path taken apart: the host root it starts from, its components, and
// how many of them name directories.
struct DosParts {
  size_t directory_parts = 0;
  bool names_directory = false;
  char unmapped_drive = 0;  // the letter of a drive no --drive maps that earns the hint
};

DosParts Split(Lookups& l, std::string_view dos_path) {
  DosParts split;
  std::string& root = l.root;
  root.clear();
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
      if (hint && l.notes_unmapped_drives && g_paths.first_unmapped_drive == 0) g_paths.first_unmapped_drive = letter;
      if (hint) split.unmapped_drive = letter;
    }
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    root.assign(internal::HostRootSeparators(rest), '/');
  }
  std::vector<std::string_view>& parts = l.parts;
  parts.clear();
  for (size_t start = 0; start < rest.size();) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  split.names_directory = !rest.empty() && IsSeparator(rest.back());
  split.directory_parts = split.names_directory || parts.empty() ? parts.size() : parts.size() - 1;
  return split;
}

// Keeps the levels of the chain that the path's first directories share
// with it; returns how many of its directory components they cover.
size_t KeepSharedLevels(Lookups& l, size_t directory_parts) {
  std::vector<Level>& chain = l.chain;
  if (chain.empty() || chain[0].host != l.root) {
    chain.clear();
    chain.emplace_back();
    chain[0].host = l.root;
    return 0;
  }
  size_t shared = 0;
  while (shared < directory_parts && shared + 1 < chain.size() && chain[shared + 1].dos == l.parts[shared]) {
    ++shared;
  }
  chain.resize(shared + 1);
  return shared;
}

// The host path of the components from `from` on, as written, after the
// directory of level `level`.
std::string AsWritten(const Lookups& l, size_t level, size_t from, size_t to) {
  std::string path = l.chain[level].host;
  for (size_t i = from; i < to; ++i) path = Join(path, l.parts[i]);
  return path;
}

// Resolves the directory components from `from` on, adding a level for
// each; false at the first that cannot be found.
bool ResolveDirectories(Lookups& l, size_t from, size_t directory_parts) {
  std::vector<Level>& chain = l.chain;
  for (size_t i = from; i < directory_parts; ++i) {
    Level& parent = chain.back();
    std::optional<Match> match = MatchIn(l, parent, l.parts[i], true);
    if (!match) return false;
    parent.inexact_children = !match->exact;
    std::string host = Join(parent.host, match->name);
    Level& level = chain.emplace_back();
    level.dos = std::string(l.parts[i]);
    level.host = std::move(host);
  }
  return true;
}

}  // namespace

void MapDrive(char letter, std::string host_dir) {
  if (!IsLetter(letter)) return;
  while (host_dir.size() > 1 && host_dir.back() == '/') host_dir.pop_back();
  if (host_dir.empty()) host_dir.push_back('.');  // the current directory
  g_paths.drives[base::AsciiUpper(letter) - 'A'] = std::move(host_dir);
  g_paths.run.chain.clear();
}

char FirstUnmappedDrive() { return g_paths.first_unmapped_drive; }

void StartLookupTurn() { ++g_paths.run.turn; }

void internal::ResetPaths() { g_paths = PathState{}; }

void internal::ForgetDirectoryCaches() {
  // Relative host paths and the listings found for them meant the old
  // current directory: every lookup starts again from its root.
  Lookups& l = g_paths.run;
  l.chain.clear();
  l.missing.clear();
  l.missing_turn = 0;
  l.current.clear();
}

namespace {

// Typed paths and composed ones resolve alike: the exact name always wins
// and case is only ignored when the exact name does not exist, which is
// what a typed path needs. `unmapped_drive`, when given, is set to the
// letter of a drive no --drive maps that the path starts with.
std::string HostPathIn(Lookups& l, std::string_view dos_path, char* unmapped_drive = nullptr) {
  const DosParts split = Split(l, dos_path);
  if (unmapped_drive != nullptr && split.unmapped_drive != 0) *unmapped_drive = split.unmapped_drive;
  const std::vector<std::string_view>& parts = l.parts;
  const size_t shared = KeepSharedLevels(l, split.directory_parts);
  if (!ResolveDirectories(l, shared, split.directory_parts)) {
    // An unresolvable path comes back with the rest of its components as
    // given, so that opening it fails naturally.
    const size_t resolved = l.chain.size() - 1;
    std::string path = AsWritten(l, resolved, resolved, parts.size());
    if (split.names_directory && !path.empty() && path.back() != '/') path += '/';
    return path;
  }
  Level& dir = l.chain.back();
  if (split.directory_parts < parts.size()) {
    const std::string_view name = parts.back();
    std::optional<Match> match = MatchIn(l, dir, name, false);
    return Join(dir.host, match ? std::string_view(match->name) : name);
  }
  std::string path = dir.host;
  if (split.names_directory && !path.empty() && path.back() != '/') path += '/';
  return path;
}

// What an open of `dos_path` came to: its host path, and the reason when it
// failed (the one the host noted, or `answered`, the host's own text for a
// failure the lookups told without asking it).
struct Tried {
  std::string host_path;
  std::string answered;
};

int OpenAt(Lookups& l, std::string_view dos_path, int& handle, FileId& id, int64_t& size, char& unmapped_drive,
           Tried& tried) {
  const DosParts split = Split(l, dos_path);
  unmapped_drive = split.unmapped_drive;
  const std::vector<std::string_view>& parts = l.parts;
  if (split.directory_parts == parts.size()) {
    // A directory (or a root) is no file to read; the host says so.
    tried.host_path = HostPathIn(l, dos_path);
    return internal::HostOpenRead(tried.host_path, false, handle, id, size);
  }
  const std::string_view name = parts.back();
  const size_t shared = KeepSharedLevels(l, split.directory_parts);
  std::vector<Level>& chain = l.chain;

  // The name as written, below the directories the chain already knows,
  // unless what came before says it will not be there.
  const bool whole_path_known = shared == split.directory_parts;
  Level& known = chain.back();
  const bool fresh_listing = known.listed && known.listed_turn == l.turn;
  if (!fresh_listing && !known.inexact_children) {
    tried.host_path = Join(AsWritten(l, shared, shared, split.directory_parts), name);
    const int error = internal::HostOpenRead(tried.host_path, false, handle, id, size);
    if (error != dos::kFileNotFound && error != dos::kPathNotFound) {
      // Found, or there but not to be opened: the directories on the way
      // exist under their names as written.
      if (error == 0) {
        for (size_t i = shared; i < split.directory_parts; ++i) {
          std::string host = Join(chain.back().host, parts[i]);
          chain.back().inexact_children = false;
          Level& level = chain.emplace_back();
          level.dos = std::string(parts[i]);
          level.host = std::move(host);
        }
      }
      return error;
    }
    if (whole_path_known) {
      // The directory is known and the name as written is not in it: what
      // it holds decides.
      Scan(l, known);
      if (!known.readable) {
        // As DOS has it, a name is missing from a directory that exists; a
        // directory that is missing itself (a --drive root) makes the path
        // the one that is not found.
        if (error == dos::kFileNotFound && tried.host_path.find('/') != std::string::npos &&
            !internal::HostEntryExists(known.host)) {
          tried.answered = internal::HostMissingReason(dos::kPathNotFound);
          return dos::kPathNotFound;
        }
        return error;
      }
    }
  }
  if (!ResolveDirectories(l, shared, split.directory_parts)) {
    const size_t resolved = chain.size() - 1;
    tried.host_path = AsWritten(l, resolved, resolved, parts.size());
    tried.answered = internal::HostMissingReason(dos::kPathNotFound);
    return dos::kPathNotFound;
  }
  Level& dir = chain.back();
  if (!dir.listed || dir.listed_turn != l.turn) Scan(l, dir);
  if (!dir.readable) {
    // A directory that cannot be listed: only the exact name can be opened.
    tried.host_path = Join(dir.host, name);
    return internal::HostOpenRead(tried.host_path, false, handle, id, size);
  }
  std::string utf8;
  if (HasHighBytes(name)) AppendCp437AsUtf8(utf8, name);
  const std::optional<Match> match = FromListing(dir, name, utf8);
  if (!match) {
    tried.host_path = Join(dir.host, name);
    tried.answered = internal::HostMissingReason(dos::kFileNotFound);
    l.missing.assign(dos_path);
    l.missing_turn = l.turn;
    return dos::kFileNotFound;
  }
  tried.host_path = Join(dir.host, match->name);
  return internal::HostOpenRead(tried.host_path, match->kind == EntryKind::kRegular, handle, id, size);
}

// OpenAt, with `failure` saying where the open went and, when it failed,
// why, as standard error names them.
int OpenIn(Lookups& l, std::string_view dos_path, int& handle, FileId& id, int64_t& size, Failure& failure) {
  if (l.missing_turn == l.turn && l.missing == dos_path) {
    failure = l.missing_failure;
    return dos::kFileNotFound;
  }
  char unmapped_drive = 0;
  Tried tried;
  const int error = OpenAt(l, dos_path, handle, id, size, unmapped_drive, tried);
  failure.host_path = internal::FailurePath(dos_path, tried.host_path, unmapped_drive, l.current);
  failure.reason.clear();
  if (error == 0) return 0;
  if (unmapped_drive != 0) {
    failure.reason = internal::UnmappedDriveFailure(dos_path, unmapped_drive).reason;
  } else if (!tried.answered.empty()) {
    failure.reason = std::move(tried.answered);
  } else {
    failure.reason = internal::LastFailureReason();
  }
  if (l.missing_turn == l.turn && l.missing == dos_path) l.missing_failure = failure;
  return error;
}

}  // namespace

std::string HostPath(std::string_view dos_path) { return HostPathIn(g_paths.run, dos_path); }

std::string internal::ResolveHostPath(std::string_view dos_path, char* unmapped_drive) {
  return HostPathIn(g_paths.run, dos_path, unmapped_drive);
}

bool KnownMissing(std::string_view dos_path) {
  const Lookups& l = g_paths.run;
  return l.missing_turn == l.turn && l.missing == dos_path;
}

bool internal::KnownMissing(std::string_view dos_path, Failure& failure) {
  if (!platform::KnownMissing(dos_path)) return false;
  failure = g_paths.run.missing_failure;
  return true;
}

int internal::OpenDosPath(std::string_view dos_path, int& handle, FileId& id, int64_t& size, Failure& failure) {
  return OpenIn(g_paths.run, dos_path, handle, id, size, failure);
}

}  // namespace platform
