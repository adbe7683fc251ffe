// What the files of the platform layer share among themselves and nobody
// else may use: the console glyph table, the host error fallback, the hooks
// that end a run from another file, and the few host calls the portable
// logic (console, files, listing, clock, paths) needs. Each host call is
// defined in the host's own file (console_device_posix.cpp, console_device_win.cpp, ...);
// everything else about it lives in the portable file that calls it. Only
// files in src/platform include this header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform::internal {

/// The glyph of a byte as the console shows it: bytes 1 to 31 and 127 as
/// their code page 437 pictures, byte 0 as a space, the rest as
/// Cp437Utf8 gives them.
std::string_view ConsoleGlyph(unsigned char byte);

/// Text for standard error: well-formed UTF-8 stays as it is; control
/// characters and bytes that are no UTF-8 (code page 437 names) become the
/// glyphs the console shows for them, so that nothing reaches a terminal as
/// a control sequence.
std::string PrintableUtf8(std::string_view text);

/// DosErrorFromHost, but `fallback` for a host error without a DOS number of
/// its own (EIO, a read or write fault, the unknown ones): 100 for reads,
/// 101 for writes.
int DosErrorFromHostOr(int host_error, int fallback);

/// The reason of the calling thread's last host failure, as text for
/// standard error. Every mapping of a host error to a DOS number notes the
/// host's own text for it; a failure the host has no error for notes one of
/// ours.
void NoteFailureReason(std::string reason);
std::string LastFailureReason();
/// The host's text for a host error code (strerror, FormatMessage).
std::string HostErrorText(int host_error);
/// The host's text for a name that is not in its directory (kFileNotFound)
/// or a path whose directory is missing (kPathNotFound), as an open of it
/// would have noted: the reason of a failure that the path lookups tell
/// without asking the host.
std::string HostMissingReason(int dos_error);
/// Our reasons for failures the host has no error for, the same on every host.
inline constexpr char kNotARegularFile[] = "not a regular file";
inline constexpr char kIsADirectory[] = "Is a directory";
inline constexpr char kDeviceName[] = "a device name on Windows, not a file";
/// The absolute form of a host path, for messages.
std::string AbsoluteHostPath(const std::string& host_path);
/// AbsoluteHostPath, with the current directory kept in `current` once
/// asked for (empty until then) where the host needs a call for it: the
/// lookups keep it as long as the relative paths they know.
std::string AbsoluteHostPath(const std::string& host_path, std::string& current);

/// The console's part of resetting a run. ResetConsole forgets the
/// colours, the pending text, a broken console and what the signal
/// handlers reach (a pending Ctrl-C, the listing's phase; the test capture
/// stays). DecideTerminal decides whether standard output takes escapes.
void ResetConsole();
void DecideTerminal();
/// True once a console write failed; nothing more is written to it.
bool ConsoleBroken();

/// Forgets every drive mapping, the first unmapped drive met and the
/// cached directory listings.
void ResetPaths();
/// HostPath, telling in `unmapped_drive` (when given, and left alone
/// otherwise) the letter of a drive that no --drive maps and that earns the
/// hint: the path stands for no host file at all.
std::string ResolveHostPath(std::string_view dos_path, char* unmapped_drive);
/// The failure of a path on such a drive: the DOS path, and why.
Failure UnmappedDriveFailure(std::string_view dos_path, char letter);
/// Where a failure on `host_path` (resolved from `dos_path`) happened.
std::string FailurePath(std::string_view dos_path, const std::string& host_path, char unmapped_drive);
/// FailurePath, the current directory kept in `current` (AbsoluteHostPath).
std::string FailurePath(std::string_view dos_path, const std::string& host_path, char unmapped_drive,
                        std::string& current);
/// Everything a signal handler (the console's handler thread on Windows)
/// may reach, in one place: where the listing stands, the temporary file
/// to remove while it is being written, a pending Ctrl-C, whether colours
/// were set, and on Windows the console mode to put back. Lock-free
/// atomics and plain values only.
struct SignalReach {
  std::atomic<int> listing_phase{kListingWriting};
  std::atomic<bool> temporary_set{false};
  std::atomic<bool> break_pending{false};
  std::atomic<bool> colour_emitted{false};
#ifdef _WIN32
  wchar_t temporary[32768];
  // The console's output mode as the program found it, to be put back by
  // the handler when the run ends at once: which standard handle had its
  // mode changed (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE), and whether it was.
  unsigned long original_output_mode = 0;
  unsigned long changed_handle = static_cast<unsigned long>(-11);  // STD_OUTPUT_HANDLE
  std::atomic<bool> output_mode_changed{false};
#else
  char temporary[4097];
#endif
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
extern SignalReach g_signal_reach;
/// Removes the temporary listing named in g_signal_reach, if any
/// (async-signal-safe; on Windows, safe from the console's handler thread).
void UnlinkTemporaryListingFromSignal() noexcept;
/// Forgets the listing's phase, the temporary and a pending Ctrl-C.
void ResetSignalReach() noexcept;

/// What resets the terminal's attributes (SGR 0).
inline constexpr char kResetAttributes[] = "\x1b[0m";

/// Host hooks of the console.
/// True when standard output is a terminal that takes escapes (colours and
/// the clear-screen sequence).
bool HostConsoleTakesEscapes();
/// Writes all of `bytes` (UTF-8) to standard output or standard error.
/// False when the write failed.
bool HostWriteOutput(std::string_view bytes);
bool HostWriteError(std::string_view bytes);
/// True when standard error is a terminal that takes escapes.
bool HostErrorTakesEscapes();
/// Throws away keys typed ahead at the terminal, if standard input is one.
void HostDiscardTypedAhead();

/// What the host's signal handlers (console event handler on Windows) may
/// touch of the console: both are safe from a handler.
/// Notes a Ctrl-C (or Ctrl-Break) for the next ConsoleCheckBreak.
void NoteBreak() noexcept;
/// True when colours were set since the terminal's attributes were last
/// reset, so that a run ended at once must reset them.
bool ColourEmitted() noexcept;

/// Opens the file a DOS path names for reading (HostOpenRead of the path
/// HostPath finds, at fewer system calls): the name as written is opened
/// straight away, its directory is scanned only when it is not there, and
/// within a lookup turn a name that the scan did not find fails again
/// without a system call. Returns 0 or a DOS error number: kFileNotFound
/// for a name missing from its directory, kPathNotFound for a directory
/// that is missing. `failure` gets the host path tried (as standard error
/// names it) and, when the open failed, the reason.
int OpenDosPath(std::string_view dos_path, int& handle, FileId& id, int64_t& size, Failure& failure);
/// KnownMissing, with `failure` set to that of the open that found the
/// name missing.
bool KnownMissing(std::string_view dos_path, Failure& failure);
/// Host hooks of the read-only files.
/// Opens `host_path` for reading if it is a regular file once links are
/// followed, without blocking on anything else: `handle` is what
/// HostReadAt takes, `id` the file's identity and `size` its size.
/// `listed_regular` says that a directory scan has just shown the name as a
/// regular file, so that only the open and the check of what it opened are
/// left to do. Returns 0 or a DOS error number; anything but a regular
/// file is kAccessDenied, a name that does not exist kFileNotFound.
int HostOpenRead(const std::string& host_path, bool listed_regular, int& handle, FileId& id, int64_t& size);
/// Reads up to `length` bytes at `offset`. Returns the bytes read (0 at the
/// end of the file), or -(DOS error number).
int64_t HostReadAt(int handle, void* out, size_t length, int64_t offset);
/// Closes a handle of HostOpenRead. Returns 0 or a DOS error number.
int HostCloseRead(int handle);
/// The identity of the regular file at `host_path`, links followed; unknown
/// when there is none. Opens nothing that could block or act (devices).
FileId HostIdentity(const std::string& host_path);
/// The current directory, as the host names it.
std::string HostCurrentDirectory();

/// The identity of what standard output is, when it is a regular file.
FileId HostStandardOutputId();
/// True when `host_path` names what standard output is, of whatever kind.
bool HostIsStandardOutput(const std::string& host_path);
/// Changes the current directory; 0 or a DOS error number.
int HostChangeDirectory(const std::string& host_dir);
/// Forgets the cached directory listings and resolved directories (the
/// current directory changed); the drive mappings stay.
void ForgetDirectoryCaches();

/// Host hook of the console: gives every standard stream the process was
/// started without the null device in its place.
void HostOpenMissingStandardStreams();

/// Host hooks of the clock: the local date and time as the C library gives
/// it, now or at `when`. False when it cannot be told.
bool HostLocalTime(std::tm& local);
bool HostLocalTimeAt(std::time_t when, std::tm& local);
/// Forgets the date ReadLocalDate keeps.
void ResetClock();

/// Host hooks of the path resolver.
/// True when `path` names an existing directory entry (a dangling symbolic
/// link counts: it is a name that exists).
bool HostEntryExists(const std::string& path);
/// What a directory scan tells of an entry without asking further.
enum class EntryKind : uint8_t { kRegular, kOther, kUnknown };
/// The entries of one directory: the names back to back in `bytes`.
struct DirEntry {
  uint32_t offset;
  uint16_t length;
  EntryKind kind;
};
struct DirEntries {
  std::string bytes;
  std::vector<DirEntry> entries;
};
/// Adds the entries of directory `dir` ("" is the current directory) to
/// `found`, "." and ".." left out, in the order the host lists them. False
/// when it cannot be read.
bool HostListDirectory(const std::string& dir, DirEntries& found);
/// The host root for a path on drive `letter` that no --drive option maps;
/// `rest` is what follows "X:". On a host with drive letters of its own it
/// is that drive of the host; elsewhere a root under which no file can lie,
/// so that opening the path fails as path-not-found. `hint` tells whether
/// the program's hint about mapping the drive applies.
std::string HostUnmappedDriveRoot(char letter, std::string_view rest, bool& hint);
/// How many leading separators of a path without a drive letter stay in
/// its host form: one, or two for a network path on hosts that have them.
size_t HostRootSeparators(std::string_view rest);

}  // namespace platform::internal
