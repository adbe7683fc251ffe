// DOS paths on the host. The program composes its paths as DOS does (drive
// letters, "\" between components, names compared without regard to case);
// this module finds the host file each one names, opens it, and says where
// a lookup went for the messages on standard error. It keeps what the
// lookups learn (the drive mappings, the chain of directories resolved
// last, the directory scans) in one state of its own, which the run's
// reset puts back as at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dospath {

/// Forgets the drive mappings, the first unmapped drive met, the lookups'
/// chain and turn, and every kept directory scan. The run's one reset
/// calls it.
void Reset();

// --- Drives ---

/// Maps a DOS drive letter to a host directory ("--drive=C:DIR").
void MapDrive(char letter, std::string host_dir);
/// The first drive letter (upper case) met in a path without a mapping
/// since the last Reset; 0 when there was none. On a host with drive
/// letters of its own (Windows) an unmapped letter is the host's drive, and
/// only a letter the host has no drive for counts here.
char FirstUnmappedDrive();
/// The line for standard error that says how to map the first unmapped
/// drive met; empty when there was none.
std::string UnmappedDriveHint();
/// Why a path on drive `letter`, which no --drive maps, cannot be used.
std::string UnmappedDriveReason(char letter);

// --- Lookups ---

/// Starts a new turn of lookups (an area's turn in the pass). Within a
/// turn, a directory's scan answers every lookup in it, and a file that it
/// did not hold is not looked for again. Across turns a scan answers for as
/// long as its directory's times have not changed, when it was taken 2
/// seconds or more after the directory's last change: a scan taken sooner
/// may have missed a name made in the same tick of the file system's clock.
void StartLookupTurn();
/// True when a lookup of this turn did not find the file a DOS path names
/// in its directory's scan (the last one asked for that was missing):
/// opening it would fail at once with kFileNotFound.
bool KnownMissing(std::string_view dos_path);
/// Turns a DOS path into a host path: "\" becomes "/", and each component
/// that does not exist under its exact name is matched case-insensitively
/// (A to Z only) in its directory, so a name typed on the command line is
/// found exactly as typed first. When several entries of a directory match
/// a component, each is tried (the exact name first, then byte order)
/// before the path counts as missing. A path found nowhere comes back as
/// the first try resolved it, the rest of its components as given, so that
/// opening it fails naturally.
std::string HostPath(std::string_view dos_path);

/// A DOS path as the host sees it.
struct Resolved {
  std::string host_path;     ///< HostPath
  std::string message_path;  ///< HostPathForMessages
  char unmapped_drive = 0;   ///< the letter of a drive no --drive maps that earns the hint; 0 for none
};
Resolved Resolve(std::string_view dos_path);
/// The host path of a DOS path as standard error names it: absolute, in
/// its real case (the DOS path itself on a drive that no --drive maps).
std::string HostPathForMessages(std::string_view dos_path);
/// The identity of the regular file a DOS path leads to (IdentityOf).
platform::FileId IdentityOf(std::string_view dos_path);

/// True when the listing's name stands for standard output: "-", or a DOS
/// path of the very file that standard output is (/dev/stdout).
bool IsStandardOutput(std::string_view dos_path);
/// The file a listing of this name would overwrite (unknown when there is
/// none, or it is no regular file), for the check that it is none of the
/// run's inputs.
platform::FileId ListingTargetId(std::string_view dos_path);

// --- Opening files ---

/// Opens the file a DOS path names for reading, at few system calls: the
/// name as written is opened straight away unless a kept scan of its
/// directory answers, and the directory is scanned only when neither does.
/// Returns 0 or a DOS error number: kFileNotFound for a name missing from
/// its directory, kPathNotFound for a directory that is missing, and the
/// host's number for a file that cannot be opened. `file.failure` gets the
/// host path tried (as standard error names it) and, when the open failed,
/// the reason.
int OpenRead(platform::InputFile& file, std::string_view dos_path,
             platform::ReadPattern pattern = platform::ReadPattern::kAlong);

// --- Lookups beside the run ---

/// What lookups keep (the chain, the turn, the kept scans) for a thread
/// that opens files beside the run: the run's drive mappings, and nothing
/// learnt yet. What it learns stays its own, so the run's lookups and
/// their turns are as if it were not there.
struct Lookups;
struct LookupsDeleter {
  void operator()(Lookups* lookups) const;
};
using OwnLookups = std::unique_ptr<Lookups, LookupsDeleter>;
/// Lookups with the drive mappings made so far. Lookups made with
/// `share_with` (and it) share their scans of large directories, so that
/// such a directory is held once, not once for each.
OwnLookups NewLookups(const Lookups* share_with = nullptr);
/// StartLookupTurn, KnownMissing and OpenRead with lookups of their own.
/// A path on a drive that no --drive maps is not opened (kPathNotFound):
/// the run meets it itself, with the hint that goes with it.
void StartLookupTurn(Lookups& lookups);
bool KnownMissing(const Lookups& lookups, std::string_view dos_path);
int OpenRead(Lookups& lookups, platform::InputFile& file, std::string_view dos_path,
             platform::ReadPattern pattern = platform::ReadPattern::kAlong);

/// Makes `host_dir` the current directory (--chdir) and forgets what the
/// lookups learnt of relative paths. Returns 0, or a DOS error number with
/// `failure` saying where and why.
int ChangeDirectory(std::string_view host_dir, platform::Failure& failure);

// --- Tests ---

/// How often the lookups asked the host for a directory's scan and for its
/// times since the last Reset.
struct HostCalls {
  uint64_t scans = 0;
  uint64_t times = 0;
};
HostCalls HostCallsForTesting();
/// Tests replace the clock that scans are dated by (nanoseconds since 1970,
/// as file times count); nullptr restores the host's. Reset restores it too.
void SetClockForTesting(int64_t (*now)());

}  // namespace dospath
