// The listing's placement: which file is made where, what is locked, what
// is flushed before what, and what is left of killed runs. Each host
// operation is a hook of the platform layer.
//
// Beside the listing (kReplace), the finished temporary file is flushed to
// the disk before it is renamed over the old listing, and the directory
// after it, so that a power cut never leaves a listing that lost its
// contents. In copy mode (kCopy) runs exclude one another while they copy:
// each locks the old listing itself for the copy (or, on a file system
// without locks, holds a lock file beside its temporary), so that the
// result is always one run's complete listing; the copy is flushed.
//
// Each temporary file is locked for the whole run, and a new run removes
// the temporary files of its listing that killed runs left behind and that
// no live run holds. Where the file system takes no locks, a temporary is
// left unlocked and a leftover counts as abandoned once it is a day old.

#include "placement/placement.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "base/run_end.h"
#include "dospath/dospath.h"

namespace placement {
namespace {

using platform::OutputError;
using platform::OutputResult;

// Room left in a file name for the dot and the suffix of the temporary name.
constexpr size_t kMaxTemporaryBase = 200;
constexpr int kTemporaryTries = 100;
// What follows the listing's name in the name of its temporary file; six
// characters complete it.
constexpr std::string_view kTemporaryTag = ".veskarin-";
constexpr size_t kTemporaryRandom = 6;
// The lock file of a copy on a file system without locks.
constexpr std::string_view kLockSuffix = "lock";
// A leftover or lock file that no lock can tell about is abandoned after a day.
constexpr int64_t kStaleSeconds = 24 * 60 * 60;
// How long a copy waits for another run's copy: a minute, in steps.
constexpr unsigned kWaitStepMs = 100;
constexpr int kWaitSteps = 600;
constexpr size_t kCopyBlock = 1 << 20;
// How much of a listing is written before the disk is set to write it.
constexpr int64_t kWritebackStep = 8 << 20;

// The start of the names of listing `name`'s temporary files. (Built by
// appending: "." + a string trips a false -Wrestrict warning of g++ 12.)
std::string TemporaryPrefix(const std::string& name) {
  std::string prefix(1, '.');
  prefix.append(name, 0, kMaxTemporaryBase);
  prefix.append(kTemporaryTag);
  return prefix;
}

// Removes the temporary files of a listing in `dir` that earlier runs left
// and that no live run holds: a live run keeps its lock, a killed one's
// lock went with it; where the file system takes no locks, a leftover a
// day old. Process ids are not looked at; they are reused.
void RemoveLeftovers(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : platform::HostNamesStartingWith(dir, prefix)) {
    if (name.size() != prefix.size() + kTemporaryRandom) continue;
    const std::string path = platform::HostJoin(dir, name);
    platform::OutputFile file;
    if (!platform::HostOpenLeftover(path, file)) continue;
    const OutputResult lock = platform::HostLock(file);
    const bool abandoned =
        lock.ok() || (lock.error == OutputError::kNoLocks && platform::HostAgeSeconds(file) > kStaleSeconds);
    if (abandoned && platform::HostStillNamed(path, file)) platform::HostUnlink(path);
    platform::HostClose(file);
  }
}

// Removes a temporary file that was just made, while it is still ours.
void RemoveNew(const std::string& path, platform::OutputFile& file) {
  if (platform::HostStillNamed(path, file)) platform::HostUnlink(path);
  platform::HostClose(file);
}

// Creates and locks a temporary file for listing `target` in `dir`, after
// removing the leftovers there.
OutputResult OpenTemporary(Listing& listing, Mode mode, const std::string& dir, const std::string& target,
                           platform::TemporaryKind kind) {
  const std::string prefix = TemporaryPrefix(platform::HostNameOf(target));
  RemoveLeftovers(dir, prefix);
  const uint64_t seed = platform::HostUniqueSeed();
  OutputResult last{OutputError::kExists, dos::kAccessDenied};
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    const std::string path = platform::HostJoin(dir, prefix + TemporarySuffix(seed, attempt));
    platform::OutputFile file;
    const OutputResult created = platform::HostCreateExclusive(path, kind, target, file);
    if (created.error == OutputError::kExists) {
      last = created;
      continue;
    }
    if (!created.ok()) return created;
    const OutputResult lock = platform::HostLock(file);
    if (lock.error == OutputError::kBusy) {
      // Another run cleaning up took the new file for a leftover between
      // its creation and our lock; it removes it, and we try another name.
      RemoveNew(path, file);
      last = lock;
      continue;
    }
    if (!lock.ok() && lock.error != OutputError::kNoLocks) {
      RemoveNew(path, file);
      return lock;
    }
    // Without locks the temporary stays unlocked; later runs remove it by age.
    if (!listing.companion) platform::SetSignalTemporary(path);
    listing.mode = mode;
    listing.file = file;
    listing.temporary = path;
    listing.final_path = target;
    return OutputResult{};
  }
  return last;
}

OutputResult Create(Listing& listing, const std::string& host_path) {
  const platform::OutputTarget target = platform::HostOutputTarget(host_path);
  switch (target.kind) {
    case platform::OutputKind::kDirect:
    case platform::OutputKind::kLinkToNothing: {
      const OutputResult opened =
          platform::HostOpenDirect(target.path, target.kind == platform::OutputKind::kLinkToNothing, listing.file);
      listing.mode = Mode::kDirect;
      listing.final_path = target.path;
      return opened;
    }
    case platform::OutputKind::kFailed:
    case platform::OutputKind::kNoDirectory: return target.failure;
    case platform::OutputKind::kMissing:
      return OpenTemporary(listing, Mode::kReplace, platform::HostDirectoryOf(target.path), target.path,
                           platform::TemporaryKind::kNewListing);
    case platform::OutputKind::kRegular: break;
  }
  if (!target.writable) return target.failure;
  const OutputResult beside = OpenTemporary(listing, Mode::kReplace, platform::HostDirectoryOf(target.path),
                                            target.path, platform::TemporaryKind::kLikeListing);
  if (beside.error != OutputError::kRefused) return beside;
  listing.temporary_dir = platform::HostTemporaryDirectory();
  return OpenTemporary(listing, Mode::kCopy, listing.temporary_dir, target.path, platform::TemporaryKind::kPrivate);
}

// What standard error names for a failure of the temporary file: its
// directory in copy mode, else the listing.
std::string TemporaryFailurePath(const Listing& listing) {
  if (listing.temporary_dir.empty()) return listing.message_path;
  std::string current;
  return platform::AbsoluteHostPath(listing.temporary_dir, current);
}

[[noreturn]] void EndWithFailure(const Listing& listing, int error, bool incomplete) {
  std::vector<std::string> warnings{
      platform::FailureLine(platform::Failure{listing.message_path, platform::LastFailureReason()})};
  if (incomplete) {
    warnings.push_back("veskarin: " + listing.message_path +
                       ": the listing is incomplete: copying the new listing over the old one broke off");
  }
  base::EndRunWithRuntimeError(error, "writing " + listing.shown_name, std::move(warnings));
}

// Takes the lock that keeps other runs' copies off the old listing while
// this one copies: the lock of the listing itself, or where the file
// system takes none, a lock file beside the temporary. Waits for another
// run's copy up to a minute; then the run ends with status 3.
void LockForCopy(Listing& listing, const platform::OutputFile& target) {
  bool no_locks = false;
  for (int step = 0;; ++step) {
    const OutputResult lock = platform::HostLock(target);
    if (lock.ok()) return;
    if (lock.error != OutputError::kBusy) {
      no_locks = true;
      break;
    }
    if (step == kWaitSteps) break;
    platform::HostSleep(kWaitStepMs);
  }
  if (no_locks) {
    const std::string path =
        platform::HostJoin(platform::HostDirectoryOf(listing.temporary),
                           TemporaryPrefix(platform::HostNameOf(listing.final_path)) + std::string(kLockSuffix));
    platform::WarnLine("veskarin: " + listing.message_path +
                       ": the file system takes no locks; the copy is kept apart from other runs by " + path);
    for (int step = 0; step <= kWaitSteps; ++step) {
      platform::OutputFile file;
      const OutputResult created = platform::HostCreateExclusive(path, platform::TemporaryKind::kPrivate, "", file);
      if (created.ok()) {
        platform::HostClose(file);
        listing.lock_file = path;
        return;
      }
      if (created.error != OutputError::kExists) break;
      // A lock file a day old was left by a run that was killed.
      if (platform::HostOpenLeftover(path, file)) {
        const bool stale = platform::HostAgeSeconds(file) > kStaleSeconds;
        if (stale && platform::HostStillNamed(path, file)) platform::HostUnlink(path);
        platform::HostClose(file);
        if (stale) continue;
      }
      platform::HostSleep(kWaitStepMs);
    }
  }
  throw base::RunEnd{exitstatus::kListingNotCreated,
                     false,
                     {},
                     {"veskarin: " + listing.message_path +
                      ": another run is copying its listing over this one; waited a minute, the old listing is kept"}};
}

// Copies the finished temporary file over the old listing, from the start,
// cuts that to the new length and flushes it. Nothing of the old listing
// has changed when `incomplete` stays false.
int CopyOverOldListing(Listing& listing, bool& incomplete) {
  platform::OutputFile target;
  const OutputResult opened = platform::HostOpenExisting(listing.final_path, target);
  if (!opened.ok()) return opened.dos;
  try {
    LockForCopy(listing, target);
  } catch (...) {
    platform::HostClose(target);
    throw;
  }
  platform::SetListingPhase(platform::kListingPlacing);
  std::vector<char> block(kCopyBlock);
  int64_t copied = 0;
  bool failed = false;
  for (;;) {
    const int64_t got = platform::HostReadOutput(listing.file, block.data(), block.size(), copied);
    if (got < 0) failed = true;
    if (got <= 0) break;
    if (!platform::HostWrite(target, std::string_view(block.data(), static_cast<size_t>(got))).ok()) {
      failed = true;
      break;
    }
    copied += got;
  }
  if (!failed) failed = !platform::HostTruncate(target, copied).ok();
  if (!failed) failed = !platform::HostFlushFile(target).ok();
  platform::HostUnlock(target);
  if (!platform::HostClose(target).ok()) failed = true;
  if (!listing.lock_file.empty()) {
    platform::HostUnlink(listing.lock_file);
    listing.lock_file.clear();
  }
  if (!failed) return 0;
  incomplete = copied > 0;
  return dos::kDiskWrite;
}

}  // namespace

std::string TemporarySuffix(uint64_t seed, int attempt) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  uint64_t x = seed + 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(attempt + 1);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::string suffix;
  for (size_t i = 0; i < kTemporaryRandom; ++i) {
    suffix += kDigits[x % 62];
    x /= 62;
  }
  return suffix;
}

int Begin(Listing& listing, std::string_view typed_name, std::string_view shown_name, platform::Failure* failure) {
  Abandon(listing);
  listing.shown_name = std::string(shown_name);
  listing.written = 0;
  listing.writeback_from = 0;
  if (dospath::IsStandardOutput(typed_name)) {
    listing.message_path = "standard output";
    const OutputResult opened = platform::HostOpenStandardOutput(listing.file);
    if (!opened.ok()) {
      if (failure != nullptr) *failure = platform::Failure{listing.message_path, platform::LastFailureReason()};
      return opened.dos;
    }
    listing.mode = Mode::kDirect;
    listing.replaced = dospath::ListingTargetId(typed_name);
  } else {
    const dospath::Resolved at = dospath::Resolve(typed_name);
    listing.message_path = at.message_path;
    const platform::FileId replaced = platform::IdentityOf(at.host_path);
    const OutputResult created = Create(listing, at.host_path);
    if (!created.ok()) {
      if (failure != nullptr) {
        *failure = platform::Failure{
            TemporaryFailurePath(listing),
            at.unmapped_drive != 0 ? dospath::UnmappedDriveReason(at.unmapped_drive) : platform::LastFailureReason()};
      }
      return created.dos;
    }
    listing.replaced = replaced;
  }
  listing.open = true;
  return 0;
}

void Write(Listing& listing, std::string_view bytes) {
  if (!listing.open || bytes.empty()) return;
  // Every failure to get the listing onto the disk is a disk write error.
  if (!platform::HostWrite(listing.file, bytes).ok()) {
    base::EndRunWithRuntimeError(
        dos::kDiskWrite, "writing " + listing.shown_name,
        {platform::FailureLine(platform::Failure{TemporaryFailurePath(listing), platform::LastFailureReason()})});
  }
  if (listing.mode != Mode::kReplace) return;
  // The disk starts on what is written as the run goes on, so that the
  // flush before the rename is left little to wait for.
  listing.written += static_cast<int64_t>(bytes.size());
  if (listing.written - listing.writeback_from >= kWritebackStep) {
    platform::HostStartWriteback(listing.file, listing.writeback_from, listing.written - listing.writeback_from);
    listing.writeback_from = listing.written;
  }
}

void Commit(Listing& listing) {
  if (!listing.open) return;
  // A Ctrl-C that came while the listing was written still keeps the old one.
  platform::ConsoleCheckBreak();
  if (listing.mode == Mode::kDirect) {
    // A device, a FIFO or standard output: nothing to flush or replace.
    listing.open = false;
    if (!platform::HostClose(listing.file).ok()) EndWithFailure(listing, dos::kDiskWrite, false);
  } else if (listing.mode == Mode::kReplace) {
    // What was written reaches the disk before the name points at it.
    if (!platform::HostFlushFile(listing.file).ok()) EndWithFailure(listing, dos::kDiskWrite, false);
    platform::SetListingPhase(platform::kListingPlacing);
    const OutputResult renamed = platform::HostRename(listing.temporary, listing.final_path);
    if (renamed.ok()) {
      if (!listing.companion) platform::SetSignalTemporary("");
      listing.temporary.clear();
      platform::HostFlushDirectory(platform::HostDirectoryOf(listing.final_path));
    } else if (renamed.error == OutputError::kRefused) {
      // A sticky directory lets us make our file but not replace another
      // user's: the listing may still be written, so the copy goes over it.
      bool incomplete = false;
      const int error = CopyOverOldListing(listing, incomplete);
      if (error != 0) EndWithFailure(listing, error, incomplete);
    } else {
      EndWithFailure(listing, dos::kAccessDenied, false);
    }
  } else {
    bool incomplete = false;
    const int error = CopyOverOldListing(listing, incomplete);
    if (error != 0) EndWithFailure(listing, error, incomplete);
  }
  if (!listing.companion) platform::SetListingPhase(platform::kListingPlaced);
  Abandon(listing);
}

void Abandon(Listing& listing) noexcept {
  if (!listing.temporary.empty()) platform::HostUnlink(listing.temporary);
  if (!listing.lock_file.empty()) platform::HostUnlink(listing.lock_file);
  if (!listing.companion) platform::SetSignalTemporary("");
  platform::HostClose(listing.file);
  const bool companion = listing.companion;
  listing = Listing{};
  listing.companion = companion;
}

bool Finished() { return platform::CurrentListingPhase() == platform::kListingPlaced; }

}  // namespace placement
