// DOS paths to host paths. A host file system keeps exact names, so each
// component that does not exist as written is looked up in its directory
// the way DOS compares names: letters A to Z in either case, every other
// byte exactly.
//
// Two things are kept between lookups. The chain of directories of the
// path resolved last, from its root, each with its host name: a path that
// shares its first directories with the one before (the areas of a board
// under one FILES directory) starts from where they lead without a system
// call. And the scans of directories, by host path, the least recently
// used giving way once they hold more than a fixed amount of memory, so
// that lookups in one directory cost one scan however many areas share it.
//
// A scan answers that a name is missing from its directory within the
// lookup turn it was taken in (an area's turn in the pass), and in a later
// turn after one look at the directory's times: when they last changed 2
// seconds or more before the scan began, nothing has been made or removed
// there since it began, and those times are kept to tell the same of the
// next look. A scan that began sooner after the last change is not trusted
// in a later turn (a name made in the same tick of a coarse file-system
// clock, FAT's being 2 s, may be dated before the scan began), and neither
// is one of a directory whose times the host cannot tell. The times are
// asked only when a scan is used again, so a directory scanned once costs
// no look at them. A name a scan
// holds is found from it without a look at the directory's times; for the
// components that name directories a kept scan also tells which entries
// match them, as the board's directories rarely change during a run.
//
// Opening a file costs what the exact name costs (stat, open, fstat) when
// no scan of its directory is kept; the directory is scanned only when the
// name is not there.
//
// The workers that read areas ahead of the run look up in states of their
// own (Lookups), which learn what the run's would and change nothing of
// it; they share their scans of large directories, so that such a
// directory is held once.

#include "dospath/dospath.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/strings.h"

namespace dospath {
namespace {

using platform::DirEntry;
using platform::EntryKind;

// A scan taken sooner than this after its directory last changed may have
// missed a name made in the same tick: 2 s is the coarsest tick of the
// file systems boards live on (FAT).
constexpr int64_t kRacyNanoseconds = 2'000'000'000;
// What the kept scans may hold together, about 15,000 names of area
// directories. The most recently used scans are kept whatever their size:
// the one in use, and the one of the directory that holds the areas' own
// (FILES with an area directory each), which every area's lookup uses.
constexpr size_t kKeptScanBytes = 1024 * 1024;
constexpr size_t kAlwaysKept = 2;
// The scratch space a scan reads into is kept for the next up to this size.
constexpr size_t kScratchKeptBytes = 64 * 1024;

// One directory's entries as one scan found them: the names in byte order,
// and the same entries ordered by their upper-cased names with ties in byte
// order, so that of several entries that differ only in case the first in
// byte order is found first, whatever order the host lists them in.
struct ScanEntries {
  platform::DirEntries found;
  std::vector<uint32_t> by_upper;
};

// A scan as one lookups state keeps it: the entries (shared with other
// states, ScanShare) and what this state knows of their freshness.
struct Scan {
  std::shared_ptr<const ScanEntries> data;
  bool readable = false;
  int64_t began = 0;               // when the scan began, by the lookups' clock
  platform::DirectoryTimes times;  // the directory's times, once found to be before that
  bool settled = false;            // ... by 2 s or more: `times` then tell whether it changed
  uint64_t trusted_turn = 0;       // the turn it was taken or found unchanged in
  size_t bytes = 0;                // the memory it holds

  std::string_view Name(const DirEntry& entry) const { return {data->found.bytes.data() + entry.offset, entry.length}; }
};

struct KeptScan {
  std::string dir;
  Scan scan;
};

// The kept scans, the most recently used first.
struct Scans {
  std::list<KeptScan> recent;
  std::unordered_map<std::string_view, std::list<KeptScan>::iterator> by_dir;
  size_t bytes = 0;
};

// The scans of large directories that lookups beside the run share (those
// NewLookups makes from one another), so that one copy of a directory of
// the board's thousands of files serves every thread that looks up in it.
// Another state takes one up as a scan kept from an earlier turn: it looks
// at the directory's times before it trusts it to tell that a name is
// missing.
struct ScanShare {
  struct Shared {
    std::string dir;
    std::shared_ptr<const ScanEntries> data;
    int64_t began = 0;
  };
  std::mutex mutex;
  std::vector<Shared> scans;  // the latest first
};
// A scan of this many entries or more is shared, the latest few at most.
constexpr size_t kSharedEntries = 1024;
constexpr size_t kSharedScans = 4;

// A directory of the chain: the root (dos empty) or the component `dos`
// of the directory above, found on the host as the last name of `host`.
struct Level {
  std::string dos;
  std::string host;
  // A component under this directory was last found by a scan, not under
  // its name as written: the next one probably is too, so its exact name
  // is not tried by an open first.
  bool inexact_children = false;
  // Whether the scan of the directory above holds other entries that `dos`
  // matches (kUnknown until FindElsewhere asked, and again once that
  // directory is scanned afresh).
  enum class Others : uint8_t { kUnknown, kNone, kSome } others = Others::kUnknown;
};

// Everything the lookups keep, for the run; scratch space is kept too, so
// that a lookup allocates little.
struct State {
  std::array<std::optional<std::string>, 26> drives;
  char first_unmapped_drive = 0;
  std::vector<Level> chain;  // [0] the root; empty before the first path
  uint64_t turn = 1;
  // The last file that a scan of this turn did not hold: asked for again
  // in the same turn, it fails at once, with the failure the host gave.
  std::string missing;
  uint64_t missing_turn = 0;
  platform::Failure missing_failure;
  std::vector<std::string_view> parts;
  std::string root;
  // The current directory, once a failure path needed it: it holds as long
  // as the relative host paths of the chain do.
  std::string current;
  Scans scans;
  platform::DirEntries scratch;  // what a scan reads, before it is kept
  int64_t (*clock)() = platform::HostFileClock;
  HostCalls calls;
  std::shared_ptr<ScanShare> share;  // lookups beside the run only
  // What its kept scans may hold together: less beside the run, where the
  // large directories are shared and several states keep scans.
  size_t kept_bytes = kKeptScanBytes;
};

State g_state;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsNotFound(int error) { return error == dos::kFileNotFound || error == dos::kPathNotFound; }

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

// --- The kept scans ---

void Forget(Scans& scans, std::list<KeptScan>::iterator kept) {
  scans.bytes -= kept->scan.bytes;
  scans.by_dir.erase(kept->dir);
  scans.recent.erase(kept);
}

// A new kept scan of `dir`, in place of any kept before, for the caller to
// fill.
Scan& KeepNew(State& l, const std::string& dir) {
  Scans& scans = l.scans;
  if (const auto at = scans.by_dir.find(dir); at != scans.by_dir.end()) Forget(scans, at->second);
  scans.recent.emplace_front();
  KeptScan& kept = scans.recent.front();
  kept.dir = dir;
  scans.by_dir.emplace(kept.dir, scans.recent.begin());

  // The directory's entries in the chain's levels below it are found anew.
  for (size_t i = 0; i + 1 < l.chain.size(); ++i) {
    if (l.chain[i].host == dir) l.chain[i + 1].others = Level::Others::kUnknown;
  }
  return kept.scan;
}

// Counts the scan just kept into the memory the kept scans hold, letting go
// of the least recently used ones beyond it.
void Account(State& l, Scan& scan, const std::string& dir) {
  Scans& scans = l.scans;
  const ScanEntries& data = *scan.data;
  scan.bytes = sizeof(KeptScan) + 64 + 2 * dir.size() + data.found.bytes.capacity() +
               data.found.entries.capacity() * sizeof(DirEntry) + data.by_upper.capacity() * sizeof(uint32_t);
  scans.bytes += scan.bytes;
  while (scans.bytes > l.kept_bytes && scans.recent.size() > kAlwaysKept) {
    Forget(scans, std::prev(scans.recent.end()));
  }
}

// The scan of `dir` that another state shared, kept now as one of an
// earlier turn; nullptr when there is none.
Scan* TakeShared(State& l, const std::string& dir) {
  if (l.share == nullptr) return nullptr;
  ScanShare::Shared shared;
  {
    const std::lock_guard<std::mutex> lock(l.share->mutex);
    const auto at = std::find_if(l.share->scans.begin(), l.share->scans.end(),
                                 [&](const ScanShare::Shared& s) { return s.dir == dir; });
    if (at == l.share->scans.end()) return nullptr;
    shared = *at;
  }
  Scan& scan = KeepNew(l, dir);
  scan.data = std::move(shared.data);
  scan.readable = true;
  scan.began = shared.began;
  scan.trusted_turn = 0;  // no turn's own
  Account(l, scan, dir);
  return &scan;
}

void Share(State& l, const std::string& dir, const Scan& scan) {
  if (l.share == nullptr || !scan.readable || scan.data->found.entries.size() < kSharedEntries) return;
  const std::lock_guard<std::mutex> lock(l.share->mutex);
  std::vector<ScanShare::Shared>& scans = l.share->scans;
  const auto at = std::find_if(scans.begin(), scans.end(), [&](const ScanShare::Shared& s) { return s.dir == dir; });
  if (at != scans.end()) scans.erase(at);
  if (scans.size() == kSharedScans) scans.pop_back();
  scans.insert(scans.begin(), ScanShare::Shared{dir, scan.data, scan.began});
}

// The kept scan of `dir`, now the most recently used (or one another state
// shared); nullptr when none is kept. It stays valid until the next scan
// is taken.
Scan* Kept(State& l, const std::string& dir) {
  Scans& scans = l.scans;
  if (!scans.recent.empty() && scans.recent.front().dir == dir) return &scans.recent.front().scan;
  const auto at = scans.by_dir.find(dir);
  if (at == scans.by_dir.end()) return TakeShared(l, dir);
  scans.recent.splice(scans.recent.begin(), scans.recent, at->second);
  return &at->second->scan;
}

// Scans `dir` afresh and keeps the scan, in place of any kept before.
Scan& TakeScan(State& l, const std::string& dir) {
  Scan& scan = KeepNew(l, dir);
  platform::DirEntries& found = l.scratch;
  found.bytes.clear();
  found.entries.clear();
  scan.began = l.clock();
  ++l.calls.scans;
  scan.readable = platform::HostListDirectory(dir, found);
  scan.trusted_turn = l.turn;
  if (!scan.readable) {
    found.bytes.clear();
    found.entries.clear();
  }
  const auto name = [&](const DirEntry& entry) {
    return std::string_view(found.bytes).substr(entry.offset, entry.length);
  };
  std::sort(found.entries.begin(), found.entries.end(),
            [&](const DirEntry& a, const DirEntry& b) { return name(a) < name(b); });
  // Kept at the size they are, the scratch space for the next scan.
  auto data = std::make_shared<ScanEntries>();
  data->found.bytes = found.bytes;
  data->found.entries = found.entries;
  data->by_upper.resize(found.entries.size());
  for (uint32_t i = 0; i < data->by_upper.size(); ++i) data->by_upper[i] = i;
  std::stable_sort(data->by_upper.begin(), data->by_upper.end(), [&](uint32_t a, uint32_t b) {
    return CompareUpper(name(found.entries[a]), name(found.entries[b])) < 0;
  });
  // The scratch space of a large directory's scan goes, so as not to hold
  // a second copy of it for the rest of the run.
  if (found.bytes.capacity() + found.entries.capacity() * sizeof(DirEntry) > kScratchKeptBytes) {
    found = platform::DirEntries{};
  }
  scan.data = std::move(data);
  Share(l, dir, scan);
  Account(l, scan, dir);
  return scan;
}

// A scan of `dir` that may answer that a name is missing from it: the kept
// one when it was taken or found unchanged in this turn, or when the
// directory's times are still those it was found settled at, or (looked at
// for the first time) tell a last change 2 s or more before it began; else
// a new scan.
Scan& TrustedScan(State& l, const std::string& dir) {
  if (Scan* kept = Kept(l, dir)) {
    if (kept->trusted_turn == l.turn) return *kept;
    if (kept->readable) {
      ++l.calls.times;
      const platform::DirectoryTimes times = platform::HostDirectoryTimes(dir);
      const int64_t last_change = std::max(times.modified, times.changed);
      const bool unchanged =
          kept->settled ? times == kept->times : times.known && kept->began - last_change >= kRacyNanoseconds;
      if (unchanged) {
        kept->times = times;
        kept->settled = true;
        kept->trusted_turn = l.turn;
        return *kept;
      }
    }
  }
  return TakeScan(l, dir);
}

const DirEntry* FindExact(const Scan& scan, std::string_view name) {
  const std::vector<DirEntry>& entries = scan.data->found.entries;
  auto at = std::lower_bound(entries.begin(), entries.end(), name,
                             [&](const DirEntry& e, std::string_view n) { return scan.Name(e) < n; });
  if (at == entries.end() || scan.Name(*at) != name) return nullptr;
  return &*at;
}

// The first of the entries equal to `name` regardless of case, in the
// order of by_upper.
std::vector<uint32_t>::const_iterator FirstUpper(const Scan& scan, std::string_view name) {
  const std::vector<DirEntry>& entries = scan.data->found.entries;
  return std::lower_bound(scan.data->by_upper.begin(), scan.data->by_upper.end(), name,
                          [&](uint32_t e, std::string_view n) { return CompareUpper(scan.Name(entries[e]), n) < 0; });
}

// A component's host name: the name itself, then the UTF-8 form of its code
// page 437 bytes, then an entry equal to either without regard to case.
struct Match {
  std::string name;
  EntryKind kind = EntryKind::kUnknown;
  bool exact = true;           // the name as written (or its UTF-8 form) exists
  const Scan* scan = nullptr;  // the scan it was found in, until the next is taken
  // Where in the scan's by_upper it was found, when it was found there.
  std::vector<uint32_t>::const_iterator upper_at{};
};

std::string Utf8Form(std::string_view name) {
  std::string utf8;
  if (HasHighBytes(name)) platform::AppendCp437AsUtf8(utf8, name);
  return utf8;
}

std::optional<Match> FromScan(const Scan& scan, std::string_view name, const std::string& utf8) {
  if (const DirEntry* e = FindExact(scan, name)) return Match{std::string(name), e->kind, true, &scan};
  if (!utf8.empty()) {
    if (const DirEntry* e = FindExact(scan, utf8)) return Match{utf8, e->kind, true, &scan};
  }
  for (const std::string_view wanted : {name, std::string_view(utf8)}) {
    if (wanted.empty()) continue;
    const auto at = FirstUpper(scan, wanted);
    if (at == scan.data->by_upper.end() || CompareUpper(scan.Name(scan.data->found.entries[*at]), wanted) != 0)
      continue;
    const DirEntry& e = scan.data->found.entries[*at];
    return Match{std::string(scan.Name(e)), e.kind, false, &scan, at};
  }
  return std::nullopt;
}

// Whether the scan holds entries besides `chosen` that a directory
// component `name` matches (AllMatches has more than `chosen`).
Level::Others OthersIn(const Match& match, std::string_view name) {
  if (HasHighBytes(name)) return Level::Others::kUnknown;  // its UTF-8 form may match others
  const Scan& scan = *match.scan;
  const std::string_view chosen = match.name;
  // Found by its upper-cased name, it is the first of those that match.
  for (auto at = match.exact ? FirstUpper(scan, name) : match.upper_at;
       at != scan.data->by_upper.end() && CompareUpper(scan.Name(scan.data->found.entries[*at]), name) == 0; ++at) {
    const DirEntry& e = scan.data->found.entries[*at];
    if (e.kind != EntryKind::kRegular && scan.Name(e) != chosen) return Level::Others::kSome;
  }
  return Level::Others::kNone;
}

// Every entry of the scan that FromScan could give for `name`, in the
// order it would prefer them; regular files left out when a directory is
// wanted.
std::vector<std::string> AllMatches(const Scan& scan, std::string_view name, bool directory) {
  const std::string utf8 = Utf8Form(name);
  std::vector<std::string> matches;
  const auto add = [&](const DirEntry& e) {
    if (directory && e.kind == EntryKind::kRegular) return;
    const std::string_view found = scan.Name(e);
    if (std::find(matches.begin(), matches.end(), found) == matches.end()) matches.emplace_back(found);
  };
  if (const DirEntry* e = FindExact(scan, name)) add(*e);
  if (!utf8.empty()) {
    if (const DirEntry* e = FindExact(scan, utf8)) add(*e);
  }
  for (const std::string_view wanted : {std::string_view(name), std::string_view(utf8)}) {
    if (wanted.empty()) continue;
    for (auto at = FirstUpper(scan, wanted);
         at != scan.data->by_upper.end() && CompareUpper(scan.Name(scan.data->found.entries[*at]), wanted) == 0; ++at) {
      add(scan.data->found.entries[*at]);
    }
  }
  return matches;
}

// `name` in directory `dir`. A scan taken in this turn answers; a kept
// directory scan answers for the directories it holds; otherwise the exact
// name is asked of the host first, and the directory scanned (or its kept
// scan found unchanged) only when it is not there.
std::optional<Match> MatchIn(State& l, const std::string& dir, std::string_view name, bool directory) {
  if (name == "." || name == "..") return Match{std::string(name), EntryKind::kUnknown, true};
  const std::string utf8 = Utf8Form(name);
  if (Scan* kept = Kept(l, dir)) {
    if (kept->trusted_turn == l.turn) return FromScan(*kept, name, utf8);
    if (directory) {
      if (std::optional<Match> match = FromScan(*kept, name, utf8)) return match;
    } else {
      return FromScan(TrustedScan(l, dir), name, utf8);
    }
  }
  if (platform::HostEntryExists(Join(dir, name))) return Match{std::string(name), EntryKind::kUnknown, true};
  if (!utf8.empty() && platform::HostEntryExists(Join(dir, utf8))) return Match{utf8, EntryKind::kUnknown, true};
  return FromScan(TrustedScan(l, dir), name, utf8);
}

// --- Taking paths apart ---

// A DOS path taken apart: the host root it starts from (State::root), its
// components (State::parts), and how many of them name directories.
struct DosParts {
  size_t directory_parts = 0;
  bool names_directory = false;
  char unmapped_drive = 0;  // the letter of a drive no --drive maps that earns the hint
};

// The drive letter (upper case) a DOS path begins with; 0 for none.
char DriveLetter(std::string_view dos_path) {
  return dos_path.size() >= 2 && IsLetter(dos_path[0]) && dos_path[1] == ':' ? base::AsciiUpper(dos_path[0]) : 0;
}

DosParts Split(State& l, std::string_view dos_path) {
  DosParts split;
  std::string& root = l.root;
  root.clear();
  std::string_view rest = dos_path;
  if (const char letter = DriveLetter(rest); letter != 0) {
    rest.remove_prefix(2);
    const std::optional<std::string>& drive = l.drives[letter - 'A'];
    if (drive) {
      root = *drive;
    } else {
      // No --drive option maps the letter: the host decides what stands for
      // it, and whether the program's hint applies.
      bool hint = false;
      root = platform::HostUnmappedDriveRoot(letter, rest, hint);
      if (hint && l.first_unmapped_drive == 0) l.first_unmapped_drive = letter;
      if (hint) split.unmapped_drive = letter;
    }
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    root.assign(platform::HostRootSeparators(rest), '/');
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
size_t KeepSharedLevels(State& l, size_t directory_parts) {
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
std::string AsWritten(const State& l, size_t level, size_t from, size_t to) {
  std::string path = l.chain[level].host;
  for (size_t i = from; i < to; ++i) path = Join(path, l.parts[i]);
  return path;
}

// Resolves the directory components from `from` on, adding a level for
// each; false at the first that cannot be found.
bool ResolveDirectories(State& l, size_t from, size_t directory_parts) {
  std::vector<Level>& chain = l.chain;
  for (size_t i = from; i < directory_parts; ++i) {
    std::optional<Match> match = MatchIn(l, chain.back().host, l.parts[i], true);
    if (!match) return false;
    chain.back().inexact_children = !match->exact;
    std::string host = Join(chain.back().host, match->name);
    Level& level = chain.emplace_back();
    level.dos = std::string(l.parts[i]);
    level.host = std::move(host);
    if (match->scan != nullptr) level.others = OthersIn(*match, level.dos);
  }
  return true;
}

// The other ways down: when several entries of a directory match one of
// the path's directory components regardless of case, each leads on. Tries
// `leaf` on the directory that each combination of them leads to, in the
// order the chain's own resolution prefers them (so depth first from the
// first entry of each), leaving out the directory the chain itself found;
// true once `leaf` is. Which entries match is told by the kept scans of
// the directories on the way.
template <class Leaf>
bool FindElsewhere(State& l, size_t level, const std::string& dir, size_t directory_parts, const Leaf& leaf) {
  const bool on_chain = level < l.chain.size() && l.chain[level].host == dir;
  if (level == directory_parts) return !on_chain && leaf(dir);
  // The chain's own way down, when nothing else in its directory matches:
  // known without its scan once asked.
  Level* next = on_chain && level + 1 < l.chain.size() ? &l.chain[level + 1] : nullptr;
  if (next != nullptr && next->others == Level::Others::kNone) {
    return FindElsewhere(l, level + 1, std::string(next->host), directory_parts, leaf);
  }
  const std::string_view name = l.parts[level];
  std::vector<std::string> entries;
  if (name == "." || name == "..") {
    entries.emplace_back(name);
  } else {
    const Scan* scan = Kept(l, dir);
    if (scan == nullptr) scan = &TakeScan(l, dir);
    if (!scan->readable) return false;
    entries = AllMatches(*scan, name, true);
  }
  if (next != nullptr) {
    const bool alone = entries.size() == 1 && Join(dir, entries[0]) == next->host;
    next->others = alone ? Level::Others::kNone : Level::Others::kSome;
  }
  for (const std::string& entry : entries) {
    if (FindElsewhere(l, level + 1, Join(dir, entry), directory_parts, leaf)) return true;
  }
  return false;
}

// --- Resolving and opening ---

// Typed paths and composed ones resolve alike: the exact name always wins
// and case is only ignored when the exact name does not exist, which is
// what a typed path needs. `unmapped_drive`, when given, is set to the
// letter of a drive no --drive maps that the path starts with.
std::string HostPathIn(State& l, std::string_view dos_path, char* unmapped_drive = nullptr) {
  const DosParts split = Split(l, dos_path);
  if (unmapped_drive != nullptr && split.unmapped_drive != 0) *unmapped_drive = split.unmapped_drive;
  const std::vector<std::string_view>& parts = l.parts;
  const size_t shared = KeepSharedLevels(l, split.directory_parts);
  std::string path;
  bool found = true;
  if (!ResolveDirectories(l, shared, split.directory_parts)) {
    // An unresolvable path comes back with the rest of its components as
    // given, so that opening it fails naturally.
    const size_t resolved = l.chain.size() - 1;
    path = AsWritten(l, resolved, resolved, parts.size());
    found = false;
  } else if (split.directory_parts < parts.size()) {
    const std::string_view name = parts.back();
    const std::string& dir = l.chain.back().host;
    std::optional<Match> match = MatchIn(l, dir, name, false);
    found = match.has_value();
    path = Join(dir, match ? std::string_view(match->name) : name);
  } else {
    path = l.chain.back().host;
  }
  // Not found as the chain resolves it: the last component in the
  // directories that other entries lead to.
  if (!found && parts.size() >= 2) {
    const std::string_view last = parts.back();
    const bool directory = split.directory_parts == parts.size();
    FindElsewhere(l, 0, l.root, parts.size() - 1, [&](const std::string& dir) {
      const Scan& scan = TrustedScan(l, dir);
      if (!scan.readable) return false;
      const std::string utf8 = Utf8Form(last);
      const std::optional<Match> match = FromScan(scan, last, utf8);
      if (!match || (directory && match->kind == EntryKind::kRegular)) return false;
      path = Join(dir, match->name);
      return true;
    });
  }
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

// The open as the chain resolves the path.
int OpenOnChain(State& l, std::string_view dos_path, const DosParts& split, platform::HostFile& opened, Tried& tried) {
  const std::vector<std::string_view>& parts = l.parts;
  if (split.directory_parts == parts.size()) {
    // A directory (or a root) is no file to read; the host says so.
    tried.host_path = HostPathIn(l, dos_path);
    return platform::OpenHostFile(tried.host_path, false, opened);
  }
  const std::string_view name = parts.back();
  const size_t shared = KeepSharedLevels(l, split.directory_parts);
  std::vector<Level>& chain = l.chain;

  // The name as written, below the directories the chain already knows,
  // unless what came before says it will not be there, or a kept scan of
  // its directory answers.
  const bool whole_path_known = shared == split.directory_parts;
  if (!chain.back().inexact_children && !(whole_path_known && Kept(l, chain.back().host) != nullptr)) {
    tried.host_path = Join(AsWritten(l, shared, shared, split.directory_parts), name);
    const int error = platform::OpenHostFile(tried.host_path, false, opened);
    if (!IsNotFound(error)) {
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
      const Level& known = chain.back();
      if (!TakeScan(l, known.host).readable) {
        // As DOS has it, a name is missing from a directory that exists; a
        // directory that is missing itself (a --drive root) makes the path
        // the one that is not found.
        if (error == dos::kFileNotFound && tried.host_path.find('/') != std::string::npos &&
            !platform::HostEntryExists(known.host)) {
          tried.answered = platform::HostMissingReason(dos::kPathNotFound);
          return dos::kPathNotFound;
        }
        return error;
      }
    }
  }
  if (!ResolveDirectories(l, shared, split.directory_parts)) {
    const size_t resolved = chain.size() - 1;
    tried.host_path = AsWritten(l, resolved, resolved, parts.size());
    tried.answered = platform::HostMissingReason(dos::kPathNotFound);
    return dos::kPathNotFound;
  }
  const std::string& dir = chain.back().host;
  const Scan& scan = TrustedScan(l, dir);
  if (!scan.readable) {
    // A directory that cannot be listed: only the exact name can be opened.
    tried.host_path = Join(dir, name);
    return platform::OpenHostFile(tried.host_path, false, opened);
  }
  const std::optional<Match> match = FromScan(scan, name, Utf8Form(name));
  if (!match) {
    tried.host_path = Join(dir, name);
    tried.answered = platform::HostMissingReason(dos::kFileNotFound);
    l.missing.assign(dos_path);
    l.missing_turn = l.turn;
    return dos::kFileNotFound;
  }
  tried.host_path = Join(dir, match->name);
  return platform::OpenHostFile(tried.host_path, match->kind == EntryKind::kRegular, opened);
}

// OpenOnChain, and when the path is not there, the other ways down
// (FindElsewhere): the first that leads to the file, or to a file of its
// name that cannot be opened, is what the open came to; when none does, it
// is what the chain came to.
int OpenAt(State& l, std::string_view dos_path, platform::HostFile& opened, char& unmapped_drive, Tried& tried) {
  const DosParts split = Split(l, dos_path);
  unmapped_drive = split.unmapped_drive;
  const int error = OpenOnChain(l, dos_path, split, opened, tried);
  if (!IsNotFound(error) || split.directory_parts == 0 || split.directory_parts == l.parts.size()) return error;
  const std::string_view name = l.parts.back();
  int elsewhere = error;
  FindElsewhere(l, 0, l.root, split.directory_parts, [&](const std::string& dir) {
    const Scan& scan = TrustedScan(l, dir);
    std::string host_path = Join(dir, name);
    bool listed_regular = false;
    if (scan.readable) {
      const std::optional<Match> match = FromScan(scan, name, Utf8Form(name));
      if (!match) return false;
      host_path = Join(dir, match->name);
      listed_regular = match->kind == EntryKind::kRegular;
    }
    const int result = platform::OpenHostFile(host_path, listed_regular, opened);
    if (IsNotFound(result)) return false;
    elsewhere = result;
    tried = Tried{std::move(host_path), std::string()};
    return true;
  });
  if (elsewhere != error && l.missing_turn == l.turn && l.missing == dos_path) l.missing_turn = 0;
  return elsewhere;
}

// A path on a drive no --drive maps has no host path: the DOS path says it.
std::string FailurePath(std::string_view dos_path, const std::string& host_path, char unmapped_drive,
                        std::string& current) {
  if (unmapped_drive != 0) return std::string(dos_path);
  return platform::AbsoluteHostPath(host_path, current);
}

// OpenAt, with `failure` saying where the open went and, when it failed,
// why, as standard error names them.
int OpenIn(State& l, std::string_view dos_path, platform::HostFile& opened, platform::Failure& failure) {
  if (l.missing_turn == l.turn && l.missing == dos_path) {
    failure = l.missing_failure;
    return dos::kFileNotFound;
  }
  char unmapped_drive = 0;
  Tried tried;
  const int error = OpenAt(l, dos_path, opened, unmapped_drive, tried);
  failure.host_path = FailurePath(dos_path, tried.host_path, unmapped_drive, l.current);
  failure.reason.clear();
  if (error == 0) return 0;
  if (unmapped_drive != 0) {
    failure.reason = UnmappedDriveReason(unmapped_drive);
  } else if (!tried.answered.empty()) {
    failure.reason = std::move(tried.answered);
  } else {
    failure.reason = platform::LastFailureReason();
  }
  if (l.missing_turn == l.turn && l.missing == dos_path) l.missing_failure = failure;
  return error;
}

bool KnownMissingIn(const State& l, std::string_view dos_path) {
  return l.missing_turn == l.turn && l.missing == dos_path;
}

int OpenReadIn(State& l, platform::InputFile& file, std::string_view dos_path, platform::ReadPattern pattern) {
  platform::CloseRead(file);
  platform::HostFile opened;
  const int error = OpenIn(l, dos_path, opened, file.failure);
  if (error != 0) return error;
  platform::OpenRead(file, opened, pattern);
  return 0;
}

}  // namespace

void Reset() { g_state = State{}; }

void MapDrive(char letter, std::string host_dir) {
  if (!IsLetter(letter)) return;
  while (host_dir.size() > 1 && host_dir.back() == '/') host_dir.pop_back();
  if (host_dir.empty()) host_dir.push_back('.');  // the current directory
  g_state.drives[base::AsciiUpper(letter) - 'A'] = std::move(host_dir);
  g_state.chain.clear();
}

char FirstUnmappedDrive() { return g_state.first_unmapped_drive; }

std::string UnmappedDriveHint() {
  const char letter = g_state.first_unmapped_drive;
  if (letter == 0) return std::string();
  return std::string("veskarin: drive ") + letter + ": is not mapped; --drive=" + letter +
         ":DIR reads it from the host directory DIR";
}

std::string UnmappedDriveReason(char letter) { return std::string("drive ") + letter + ": is not mapped"; }

void StartLookupTurn() { ++g_state.turn; }

bool KnownMissing(std::string_view dos_path) { return KnownMissingIn(g_state, dos_path); }

std::string HostPath(std::string_view dos_path) { return HostPathIn(g_state, dos_path); }

Resolved Resolve(std::string_view dos_path) {
  Resolved resolved;
  resolved.host_path = HostPathIn(g_state, dos_path, &resolved.unmapped_drive);
  std::string current;
  resolved.message_path = FailurePath(dos_path, resolved.host_path, resolved.unmapped_drive, current);
  return resolved;
}

std::string HostPathForMessages(std::string_view dos_path) { return Resolve(dos_path).message_path; }

platform::FileId IdentityOf(std::string_view dos_path) { return platform::IdentityOf(HostPath(dos_path)); }

int OpenRead(platform::InputFile& file, std::string_view dos_path, platform::ReadPattern pattern) {
  return OpenReadIn(g_state, file, dos_path, pattern);
}

struct Lookups {
  State state;
};

void LookupsDeleter::operator()(Lookups* lookups) const { delete lookups; }

OwnLookups NewLookups(const Lookups* share_with) {
  OwnLookups lookups(new Lookups);
  State& l = lookups->state;
  l.drives = g_state.drives;
  l.clock = g_state.clock;
  l.share = share_with != nullptr ? share_with->state.share : std::make_shared<ScanShare>();
  l.kept_bytes = kKeptScanBytes / 4;
  return lookups;
}

void StartLookupTurn(Lookups& lookups) { ++lookups.state.turn; }

bool KnownMissing(const Lookups& lookups, std::string_view dos_path) { return KnownMissingIn(lookups.state, dos_path); }

int OpenRead(Lookups& lookups, platform::InputFile& file, std::string_view dos_path, platform::ReadPattern pattern) {
  State& l = lookups.state;
  if (const char letter = DriveLetter(dos_path); letter != 0 && !l.drives[letter - 'A']) {
    platform::CloseRead(file);
    return dos::kPathNotFound;
  }
  return OpenReadIn(l, file, dos_path, pattern);
}

int ChangeDirectory(std::string_view host_dir, platform::Failure& failure) {
  const int error = platform::ChangeDirectory(host_dir, failure);
  if (error != 0) return error;
  // Relative host paths and the scans found for them meant the old current
  // directory: every lookup starts again from its root.
  State& l = g_state;
  l.chain.clear();
  l.missing.clear();
  l.missing_turn = 0;
  l.current.clear();
  l.scans = Scans{};
  return 0;
}

HostCalls HostCallsForTesting() { return g_state.calls; }

void SetClockForTesting(int64_t (*now)()) { g_state.clock = now != nullptr ? now : platform::HostFileClock; }

bool IsStandardOutput(std::string_view dos_path) {
  return dos_path == "-" || platform::IsStandardOutput(HostPath(dos_path));
}

platform::FileId ListingTargetId(std::string_view dos_path) {
  return dos_path == "-" ? platform::ListingTargetId("-") : platform::ListingTargetId(HostPath(dos_path));
}

}  // namespace dospath
