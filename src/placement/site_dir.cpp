// The site's placement: which directory is made where, what is locked, what
// is flushed before what, how the new site takes the old one's place, and
// what is left of killed runs. Each host operation is a hook of the
// platform layer.
//
// The build directory's lock file lies beside it, not in it: the directory
// is moved as a whole at the end, which Windows refuses while a file in it
// is open, and the lock must hold until the old site is gone. A run makes
// its lock file before its directory and removes it after everything else
// of its own, so that a name of the run's kind without a lock file beside
// it belongs to no live run.
//
// Everything the site holds reaches the disk before the swap: on Linux one
// syncfs of the file system (a few tens of milliseconds for 4,000 pages,
// where an fsync of each file as it is closed takes seconds), elsewhere
// each file and directory in turn. The parent directory is flushed after
// the swap, so that a power cut never leaves the name on a site that lost
// its contents.

#include "placement/site_dir.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "base/run_end.h"
#include "base/version.h"
#include "dospath/dospath.h"
#include "placement/placement.h"

namespace placement {
namespace {

using platform::DirectoryKind;
using platform::OutputError;
using platform::OutputResult;

// Room left in a file name for what follows the site's name.
constexpr size_t kMaxNameBase = 200;
constexpr std::string_view kTag = ".veskarin-";
constexpr size_t kRandom = 6;
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kAsideSuffix = ".old";
constexpr int kTries = 100;
// A lock file that no lock can tell about is abandoned after a day.
constexpr int64_t kStaleSeconds = 24 * 60 * 60;

constexpr std::string_view kForeign =
    "holds files that veskarin did not write; give an empty or new directory for the site";

// Set by tests: the steps of a host without the swap and the flush of a
// whole file system.
bool g_portable_steps = false;

// The start of the names of site `name`'s build directories and lock files.
std::string SitePrefix(const std::string& name) {
  std::string prefix(1, '.');
  prefix.append(name, 0, kMaxNameBase);
  prefix.append(kTag);
  return prefix;
}

// A name in the site ("areas/GAMES.html") under a host directory, one
// component at a time, so that each host joins them its own way.
std::string JoinRelative(std::string path, std::string_view relative) {
  while (!relative.empty()) {
    const size_t slash = relative.find('/');
    path = platform::HostJoin(path, std::string(relative.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return path;
}

// What the console calls a file of the site: the site as typed and the
// file's name, joined by the separator the typed name uses.
std::string ShownFileName(const Site& site, std::string_view relative) {
  std::string shown = site.shown_name;
  if (relative.empty()) return shown;
  const bool backslashes = shown.find('\\') != std::string::npos && shown.find('/') == std::string::npos;
  const char separator = backslashes ? '\\' : '/';
  if (!shown.empty() && shown.back() != separator) shown += separator;
  for (const char c : relative) shown += c == '/' ? separator : c;
  return shown;
}

bool ValidName(std::string_view relative) {
  if (relative.empty() || relative == kSiteMarker) return false;
  if (relative.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  for (;;) {
    const size_t slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    relative.remove_prefix(slash + 1);
  }
}

bool IdLess(const platform::FileId& a, const platform::FileId& b) {
  return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

// The six random characters of every name beside the site that a run of
// this kind made: a build directory, its lock file, an old site moved aside.
std::vector<std::string> LeftoverIds(const std::string& parent, const std::string& prefix) {
  platform::DirEntries found;
  platform::HostListDirectory(parent, found);
  std::vector<std::string> ids;
  for (const platform::DirEntry& entry : found.entries) {
    const std::string_view name(found.bytes.data() + entry.offset, entry.length);
    if (name.size() < prefix.size() + kRandom || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = name.substr(prefix.size() + kRandom);
    if (!rest.empty() && rest != kLockSuffix && rest != kAsideSuffix) continue;
    ids.emplace_back(name.substr(prefix.size(), kRandom));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Removes what runs of this site left beside it and no live run holds: a
// live run keeps its lock, a killed one's lock went with it; where the
// file system takes no locks, what is a day old. Process ids are not
// looked at; they are reused. When the site's directory is missing and a
// dead run had moved the old site aside, the old site is moved back first;
// true when one was.
bool RemoveLeftovers(const std::string& parent, const std::string& prefix, const std::string& target,
                     bool target_missing) {
  bool restored = false;
  for (const std::string& id : LeftoverIds(parent, prefix)) {
    const std::string base = platform::HostJoin(parent, prefix + id);
    const std::string lock_path = base + std::string(kLockSuffix);
    platform::OutputFile lock;
    bool abandoned;
    if (platform::HostOpenLeftover(lock_path, lock)) {
      const OutputResult locked = platform::HostLock(lock);
      abandoned =
          (locked.ok() || (locked.error == OutputError::kNoLocks && platform::HostAgeSeconds(lock) > kStaleSeconds)) &&
          platform::HostStillNamed(lock_path, lock);
    } else {
      abandoned = !platform::HostEntryExists(lock_path);
    }
    if (abandoned) {
      const std::string aside = base + std::string(kAsideSuffix);
      if (target_missing && !restored && platform::HostEntryExists(aside) &&
          platform::HostMoveDirectory(aside, target).ok()) {
        restored = true;
      }
      platform::HostRemoveTree(aside);
      platform::HostRemoveTree(base);
      if (lock.open()) platform::HostUnlink(lock_path);
    }
    platform::HostClose(lock);
  }
  return restored;
}

// Removes a lock file that was just made, while it is still ours.
void RemoveNew(const std::string& path, platform::OutputFile& file) {
  if (platform::HostStillNamed(path, file)) platform::HostUnlink(path);
  platform::HostClose(file);
}

// What stands in an existing directory: true when it is empty or a site a
// run made. `reason` says why not.
bool TakesSite(const std::string& dir, std::string& reason) {
  platform::DirEntries found;
  if (!platform::HostListDirectory(dir, found)) {
    reason = "its entries cannot be read";
    return false;
  }
  if (found.entries.empty()) return true;
  for (const platform::DirEntry& entry : found.entries) {
    if (std::string_view(found.bytes.data() + entry.offset, entry.length) == kSiteMarker &&
        platform::IdentityOf(platform::HostJoin(dir, std::string(kSiteMarker))).known) {
      return true;
    }
  }
  reason = std::string(kForeign);
  return false;
}

int Fail(Site& site, platform::Failure* failure, std::string host_path, std::string reason, int error) {
  if (failure != nullptr) *failure = platform::Failure{std::move(host_path), std::move(reason)};
  AbandonSite(site);
  return error;
}

// Makes and locks the build directory and its lock file beside the site.
int MakeBuildDirectory(Site& site, const std::string& parent, const std::string& prefix, bool replaces,
                       platform::Failure* failure) {
  const auto parent_failed = [&](const OutputResult& result) {
    std::string current;
    return Fail(site, failure, platform::AbsoluteHostPath(parent, current),
                platform::LastFailureReason() +
                    "; the site is built in a new directory here and then swapped in, so this directory must "
                    "take new entries",
                result.dos);
  };
  const uint64_t seed = platform::HostUniqueSeed();
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string base = platform::HostJoin(parent, prefix + TemporarySuffix(seed, attempt));
    const std::string lock_path = base + std::string(kLockSuffix);
    platform::OutputFile lock;
    const OutputResult created =
        platform::HostCreateExclusive(lock_path, platform::TemporaryKind::kPrivate, std::string(), lock);
    if (created.error == OutputError::kExists) continue;
    if (!created.ok()) return parent_failed(created);
    const OutputResult locked = platform::HostLock(lock);
    if (locked.error == OutputError::kBusy || (locked.ok() && !platform::HostStillNamed(lock_path, lock))) {
      // Another run cleaning up took the new lock file for a leftover
      // between its creation and our lock; it removes it, and we try
      // another name.
      RemoveNew(lock_path, lock);
      continue;
    }
    if (!locked.ok() && locked.error != OutputError::kNoLocks) {
      RemoveNew(lock_path, lock);
      return parent_failed(locked);
    }
    // The new site takes the old directory's permissions.
    const OutputResult made = platform::HostCreateDirectory(base, replaces ? site.target : std::string());
    if (!made.ok()) {
      RemoveNew(lock_path, lock);
      if (made.error == OutputError::kExists) continue;
      return parent_failed(made);
    }
    site.build = base;
    site.lock_path = lock_path;
    site.lock = lock;
    site.open = true;
    return 0;
  }
  return Fail(site, failure, site.message_path, "no free name for the site's build directory beside it",
              dos::kAccessDenied);
}

// Ends the run as run-time error 101 writing the site's file `relative`
// (the site itself when empty), with the host's reason on standard error.
[[noreturn]] void EndWithFailure(const Site& site, std::string_view relative) {
  base::EndRunWithRuntimeError(dos::kDiskWrite, "writing " + ShownFileName(site, relative),
                               {platform::FailureLine(platform::Failure{JoinRelative(site.message_path, relative),
                                                                        platform::LastFailureReason()})});
}

void WriteMarker(Site& site) {
  const std::string text = "veskarin " + std::string(base::kVersion) +
                           " made this directory: a site of a Telegard BBS's file areas. The next run that writes "
                           "the site replaces the whole directory; files put here by hand are lost with it.\n";
  platform::OutputFile file;
  const OutputResult created = platform::HostCreateExclusive(JoinRelative(site.build, kSiteMarker),
                                                             platform::TemporaryKind::kNewListing, std::string(), file);
  if (!created.ok()) EndWithFailure(site, kSiteMarker);
  site.written.emplace_back(kSiteMarker);
  const bool wrote = platform::HostWrite(file, text).ok();
  if (!platform::HostClose(file).ok() || !wrote) EndWithFailure(site, kSiteMarker);
}

// Gets every file of the site and its directories onto the disk.
void FlushSite(Site& site) {
  if (!g_portable_steps) {
    const OutputResult flushed = platform::HostFlushFileSystem(site.build);
    if (flushed.ok()) return;
    if (flushed.error != OutputError::kUnsupported) EndWithFailure(site, {});
  }
  for (const std::string& relative : site.written) {
    platform::OutputFile file;
    bool ok =
        platform::HostOpenExisting(JoinRelative(site.build, relative), file).ok() && platform::HostFlushFile(file).ok();
    if (!platform::HostClose(file).ok()) ok = false;
    if (!ok) EndWithFailure(site, relative);
  }
  for (const std::string& relative : site.directories) {
    if (!platform::HostFlushDirectory(JoinRelative(site.build, relative)).ok()) EndWithFailure(site, relative);
  }
  if (!platform::HostFlushDirectory(site.build).ok()) EndWithFailure(site, {});
}

// Puts the build directory in the site's place; returns the path that
// holds the old site now (empty when there was none). A failure leaves the
// old site where it was and ends the run.
std::string SwapIn(Site& site) {
  // What stands there now: the site's directory may have changed since the
  // run began, and is not replaced if it took files of someone else's.
  const platform::DirectoryTarget now = platform::HostDirectoryTarget(site.target);
  if (now.kind == DirectoryKind::kMissing) {
    if (!platform::HostMoveDirectory(site.build, site.target).ok()) EndWithFailure(site, {});
    return std::string();
  }
  if (now.kind != DirectoryKind::kDirectory) EndWithFailure(site, {});
  std::string reason;
  if (!TakesSite(site.target, reason)) {
    base::EndRunWithRuntimeError(
        dos::kDiskWrite, "writing " + site.shown_name,
        {platform::FailureLine(platform::Failure{site.message_path, reason + " (it changed while the run wrote)"})});
  }
  if (!g_portable_steps) {
    const OutputResult exchanged = platform::HostRenameExchange(site.build, site.target);
    if (exchanged.ok()) return site.build;
    if (exchanged.error != OutputError::kUnsupported) EndWithFailure(site, {});
  }
  // No swap in one step: the old site is moved aside under a name of this
  // run's and the new one moved in. Between the two moves the name is
  // missing; a run that dies there leaves the old site aside, and the next
  // one moves it back (RemoveLeftovers).
  const std::string aside = site.build + std::string(kAsideSuffix);
  if (!platform::HostMoveDirectory(site.target, aside).ok()) EndWithFailure(site, {});
  if (!platform::HostMoveDirectory(site.build, site.target).ok()) {
    const platform::Failure failed{site.message_path, platform::LastFailureReason()};
    if (platform::HostMoveDirectory(aside, site.target).ok()) {
      base::EndRunWithRuntimeError(dos::kDiskWrite, "writing " + site.shown_name, {platform::FailureLine(failed)});
    }
    std::string current;
    base::EndRunWithRuntimeError(
        dos::kDiskWrite, "writing " + site.shown_name,
        {platform::FailureLine(failed),
         "veskarin: " + site.message_path + ": the old site could not be moved back either; it is kept in " +
             platform::AbsoluteHostPath(aside, current) +
             ", and the next run that finds the site's directory missing moves it back"});
  }
  return aside;
}

}  // namespace

int BeginSite(Site& site, std::string_view typed_dir, std::string_view shown_name, platform::Failure* failure) {
  AbandonSite(site);
  site.shown_name = std::string(shown_name);
  if (dospath::IsStandardOutput(typed_dir)) {
    site.message_path = "standard output";
    return Fail(site, failure, site.message_path, "a site is a directory of files, which standard output cannot take",
                dos::kAccessDenied);
  }
  const dospath::Resolved at = dospath::Resolve(typed_dir);
  site.message_path = at.message_path;
  platform::DirectoryTarget target = platform::HostDirectoryTarget(at.host_path);
  switch (target.kind) {
    case DirectoryKind::kMissing:
    case DirectoryKind::kDirectory: break;
    case DirectoryKind::kNoParent:
    case DirectoryKind::kOther:
    case DirectoryKind::kFailed:
      return Fail(site, failure, site.message_path,
                  at.unmapped_drive != 0 ? dospath::UnmappedDriveReason(at.unmapped_drive)
                  : target.kind == DirectoryKind::kOther
                      ? platform::LastFailureReason() + "; give an empty or new directory for the site"
                      : platform::LastFailureReason(),
                  target.dos != 0 ? target.dos : dos::kAccessDenied);
  }
  const std::string name = platform::HostNameOf(target.path);
  if (name.empty() || name == "." || name == "..") {
    return Fail(site, failure, site.message_path, "give the site's directory by its name (not \".\", \"..\" or a root)",
                dos::kAccessDenied);
  }
  site.target = target.path;
  const std::string parent = platform::HostDirectoryOf(target.path);
  const std::string prefix = SitePrefix(name);
  if (RemoveLeftovers(parent, prefix, site.target, target.kind == DirectoryKind::kMissing)) {
    target = platform::HostDirectoryTarget(site.target);
  }
  const bool replaces = target.kind == DirectoryKind::kDirectory;
  if (replaces) {
    std::string reason;
    if (!TakesSite(site.target, reason)) return Fail(site, failure, site.message_path, reason, dos::kAccessDenied);
    if (!platform::HostTreeFileIds(site.target, site.held)) {
      return Fail(site, failure, site.message_path,
                  "some of its files cannot be read, so it cannot be told whether they are files the run reads",
                  dos::kAccessDenied);
    }
    std::sort(site.held.begin(), site.held.end(), IdLess);
  }
  return MakeBuildDirectory(site, parent, prefix, replaces, failure);
}

int CreateSiteFile(Site& site, std::string_view relative, platform::OutputFile& file, platform::Failure* failure) {
  const auto failed = [&](std::string host_path, std::string reason, int error) {
    if (failure != nullptr) *failure = platform::Failure{std::move(host_path), std::move(reason)};
    return error;
  };
  if (!site.open) return failed(site.message_path, "the site is not open", dos::kInvalidHandle);
  if (!ValidName(relative)) {
    return failed(site.message_path, "\"" + std::string(relative) + "\" is no name for a file of the site",
                  dos::kPathNotFound);
  }
  if (site.open_files.size() >= kMostOpenSiteFiles) {
    return failed(JoinRelative(site.message_path, relative),
                  "more than " + std::to_string(kMostOpenSiteFiles) + " files of the site open at once",
                  dos::kTooManyOpenFiles);
  }
  for (size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1)) {
    const std::string dir(relative.substr(0, slash));
    if (site.directories.count(dir) != 0) continue;
    const OutputResult made = platform::HostCreateDirectory(JoinRelative(site.build, dir), std::string());
    if (!made.ok() && made.error != OutputError::kExists) {
      return failed(JoinRelative(site.message_path, dir), platform::LastFailureReason(), made.dos);
    }
    site.directories.insert(dir);
  }
  platform::OutputFile opened;
  const OutputResult created = platform::HostCreateExclusive(
      JoinRelative(site.build, relative), platform::TemporaryKind::kNewListing, std::string(), opened);
  if (!created.ok())
    return failed(JoinRelative(site.message_path, relative), platform::LastFailureReason(), created.dos);
  site.written.emplace_back(relative);
  site.open_files.push_back(SiteFile{opened.handle, std::string(relative)});
  file = opened;
  return 0;
}

void WriteSiteFile(Site& site, platform::OutputFile& file, std::string_view bytes) {
  if (bytes.empty() || platform::HostWrite(file, bytes).ok()) return;
  const auto open = std::find_if(site.open_files.begin(), site.open_files.end(),
                                 [&](const SiteFile& entry) { return entry.handle == file.handle; });
  EndWithFailure(site, open != site.open_files.end() ? std::string_view(open->relative) : std::string_view());
}

void CloseSiteFile(Site& site, platform::OutputFile& file) {
  const auto open = std::find_if(site.open_files.begin(), site.open_files.end(),
                                 [&](const SiteFile& entry) { return entry.handle == file.handle; });
  if (!file.open() || open == site.open_files.end()) {
    // Closed already, by AbandonSite: its number may be another file's now.
    file.handle = -1;
    return;
  }
  const std::string relative = std::move(open->relative);
  site.open_files.erase(open);
  if (!platform::HostClose(file).ok()) EndWithFailure(site, relative);
}

void CreateSiteFileOrEnd(Site& site, std::string_view relative, platform::OutputFile& file) {
  if (CreateSiteFile(site, relative, file) != 0) EndWithFailure(site, relative);
}

void WriteWholeSiteFile(Site& site, std::string_view relative, std::string_view bytes) {
  platform::OutputFile file;
  CreateSiteFileOrEnd(site, relative, file);
  WriteSiteFile(site, file, bytes);
  // The disk starts on it now, so that little is left for the flush of the
  // whole site at its end.
  if (!bytes.empty()) platform::HostStartWriteback(file, 0, static_cast<int64_t>(bytes.size()));
  CloseSiteFile(site, file);
}

size_t ReadSiteFile(Site& site, std::string_view relative, int64_t offset, size_t length, std::string& into) {
  const std::string path = JoinRelative(site.build, relative);
  platform::HostFile opened;
  platform::InputFile file;
  int64_t got = -1;
  if (platform::OpenHostFile(path, true, opened) == 0) {
    platform::OpenRead(file, opened, platform::ReadPattern::kAlong);
    const size_t before = into.size();
    into.resize(before + length);
    got = platform::ReadBytes(file, offset, into.data() + before, length);
    into.resize(before + static_cast<size_t>(std::max<int64_t>(got, 0)));
    platform::CloseRead(file);
  }
  if (got < 0) {
    base::EndRunWithRuntimeError(dos::kDiskRead, "reading " + ShownFileName(site, relative),
                                 {platform::FailureLine(platform::Failure{JoinRelative(site.message_path, relative),
                                                                          platform::LastFailureReason()})});
  }
  return static_cast<size_t>(got);
}

void RemoveSiteFile(Site& site, std::string_view relative) {
  const auto at = std::find(site.written.begin(), site.written.end(), relative);
  if (at != site.written.end()) site.written.erase(at);
  platform::HostUnlink(JoinRelative(site.build, relative));
}

bool SiteHolds(const Site& site, const platform::FileId& input) {
  if (!input.known) return false;
  return std::binary_search(site.held.begin(), site.held.end(), input, IdLess);
}

void CommitSite(Site& site) {
  if (!site.open) return;
  // A Ctrl-C that came while the site was written still keeps the old one.
  platform::ConsoleCheckBreak();
  while (!site.open_files.empty()) {
    platform::OutputFile file{site.open_files.back().handle};
    CloseSiteFile(site, file);
  }
  WriteMarker(site);
  FlushSite(site);
  platform::SetListingPhase(platform::kListingPlacing);
  const std::string old = SwapIn(site);
  platform::SetListingPhase(platform::kListingPlaced);
  platform::HostFlushDirectory(platform::HostDirectoryOf(site.target));
  // The build directory's name is the old site's now (or nothing is), and
  // the run's lock stays on it until the old site is gone.
  site.build.clear();
  if (!old.empty()) platform::HostRemoveTree(old);
  AbandonSite(site);
}

void AbandonSite(Site& site) noexcept {
  for (const SiteFile& open : site.open_files) {
    platform::OutputFile file{open.handle};
    platform::HostClose(file);
  }
  site.open_files.clear();
  if (!site.build.empty()) platform::HostRemoveTree(site.build);
  if (site.lock.open()) platform::HostUnlink(site.lock_path);
  platform::HostClose(site.lock);
  site = Site{};
}

void UsePortableSiteStepsForTesting(bool portable) { g_portable_steps = portable; }

}  // namespace placement
