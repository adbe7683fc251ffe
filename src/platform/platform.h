// The operating-system layer: console device, files and directories of the
// host, processors, clock, environment, signals and the host's part of
// writing and placing the listing. Nothing above this layer includes an
// operating-system header; DOS paths are turned into the host paths it
// takes by the lookups above it (src/dospath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/exit_status.h"
#include "base/run_end.h"

namespace platform {

// --- Ending the run ---
// The run's end is raised as a base::RunEnd and done where the run is
// driven (src/main); this layer only raises it.

/// Puts the process-wide state of this layer (the console's colours and
/// buffer, a pending Ctrl-C, what the signal handlers reach and the kept
/// date) back as at start-up. The run's one reset calls it first.
void ResetForNextRun();

/// The DOS error number for a host error code (errno, or GetLastError on
/// Windows); the one mapping table.
int DosErrorFromHost(int host_error);

/// Where and why a host operation failed, for the line on standard error
/// that goes with every failure the console reports.
struct Failure {
  std::string host_path;  ///< the host path that was tried, absolute, in its real case
  std::string reason;     ///< the operating system's reason, or one of the program's own
};

/// "veskarin: <host path>: <reason>", the failure's line on standard error.
std::string FailureLine(const Failure& failure);
/// Writes the failure's line on standard error.
void WarnFailure(const Failure& failure);

/// Ends the run as run-time error `code` (a base::RunEnd): "Runtime error
/// <code> <what>" as one console line, status `code`. `what` is code page
/// 437, e.g. "reading C:\BBS\X.FB record 12".
[[noreturn]] void RuntimeError(int code, std::string_view what);
/// The same, with the failure's line on standard error after it.
[[noreturn]] void RuntimeError(int code, std::string_view what, const Failure& failure);

// --- Console (text in code page 437) ---

/// Starts the console: gives a standard stream that the process was
/// started without the null device in its place (so that no file of the run
/// can take its number), decides whether standard output is a terminal that
/// takes colours, and installs the signal handlers. Call at the start of a
/// run, after ResetForNextRun.
void ConsoleStart();
/// Acts on a pending Ctrl-C: discards terminal input, shows "^C" and ends
/// the run with status 255. Every console operation and every record read
/// calls it first; once the listing goes into place a Ctrl-C is ignored.
void ConsoleCheckBreak();
/// Writes text in the current colours, each byte as its code page 437 glyph.
void ConsoleWrite(std::string_view text);
/// Ends the console line ("\n") and flushes.
void ConsoleEndLine();
/// Sets the foreground colour (0 to 15) of the PC palette.
void ConsoleSetForeground(int colour);
/// Sets the background colour (0 to 7) of the PC palette.
void ConsoleSetBackground(int colour);
/// Clears the screen (only on a terminal).
void ConsoleClearScreen();
/// Writes one line of UTF-8 text on standard error (program warnings).
void WarnLine(std::string_view text);
/// The end of the run's line on the console (code page 437), if the console
/// can still be written to: without acting on a Ctrl-C, and without ending
/// the run when the write fails.
void ConsoleEndingLine(std::string_view text);
/// Writes out what the console holds and resets the terminal's attributes
/// if colours were set; false when the write failed.
bool ConsoleFinish();
/// Tests send the console's UTF-8 bytes (with SGR sequences when `colour`)
/// to `sink` instead of standard output; nullptr restores standard output.
void SetConsoleCaptureForTesting(std::string* sink, bool colour);
/// Tests send the lines meant for standard error to `sink` instead;
/// nullptr restores standard error.
void SetErrorCaptureForTesting(std::string* sink);

/// Translates code page 437 text into UTF-8 (bytes 0 to 127 unchanged).
void AppendCp437AsUtf8(std::string& out, std::string_view cp437);
/// The UTF-8 form of one code page 437 byte (1 to 3 bytes, not terminated).
std::string_view Cp437Utf8(unsigned char byte);
/// The UTF-8 form of the glyph the PC screen shows for a byte, as the
/// console writes it: bytes 1 to 31 and 127 as their pictures, byte 0 as a
/// space, every other byte as Cp437Utf8 gives it.
std::string_view Cp437Glyph(unsigned char byte);

// --- Environment and clock ---

/// The value of an environment variable; empty when it is not set.
std::string GetEnv(const char* name);

struct LocalDateTime {
  uint16_t year, month, day, hour, minute, second;
};
/// The current local date and time, read afresh from the C library.
LocalDateTime ReadLocalClock();
/// Tests replace the clock with a function of their own; nullptr restores it.
void SetClockForTesting(LocalDateTime (*reading)());

struct LocalDate {
  uint16_t year, month, day;
  /// Changes whenever the date is read afresh, so that what is worked out
  /// from a date can be kept as long as this stays the same.
  uint64_t reading;
};
/// The current local date, for a test made for every file: the date the C
/// library gives for the host's clock now. It is asked again whenever the
/// clock has moved on by a second or more (within one second it is the
/// same). With the tests' clock of SetClockForTesting it is read afresh
/// every time.
LocalDate ReadLocalDate();
/// Tests replace the host's seconds since 1970 that ReadLocalDate looks at
/// (the C library still turns them into local dates); nullptr restores
/// the host's clock. Forgets the kept date.
void SetHostSecondsForTesting(int64_t (*seconds)());

// --- Processors ---

/// How many processors the run may use: those its affinity allows (a
/// cpuset, taskset, a container's share), at least 1.
unsigned ProcessorsAvailable();
/// Starts a thread that runs `run(context)` and that no signal is delivered
/// to (signals and Ctrl-C reach the run's own thread as before). Throws
/// std::system_error when no thread can be had.
std::thread StartThread(void (*run)(void*), void* context);

// --- File identity ---

/// What names one file on the host whatever path leads to it (links,
/// another case, hard links): device and inode on POSIX, volume serial
/// number and file index on Windows. `known` is false when no regular file
/// stands behind the name.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool known = false;
};
/// True when both name a file and it is the same one.
bool SameFile(const FileId& a, const FileId& b);
/// The identity of the regular file a host path leads to, links followed;
/// unknown when it leads to nothing or to something else (a directory, a
/// device, a FIFO). Opens nothing that could block or act (devices).
FileId IdentityOf(const std::string& host_path);
/// The identity of the directory at `host_path`; unknown for anything else.
FileId DirectoryIdentityOf(const std::string& host_path);
/// The host's current directory, for messages.
std::string CurrentDirectory();
/// Makes `host_dir` the current directory (--chdir). Returns 0, or a DOS
/// error number with `failure` saying where and why.
int ChangeDirectory(std::string_view host_dir, Failure& failure);
/// The absolute form of a host path, for messages. Where the host needs a
/// call for the current directory, it is kept in `current` once asked for
/// (empty until then), for as long as the caller knows it holds.
std::string AbsoluteHostPath(const std::string& host_path, std::string& current);
/// The reason of the last host failure, as text for standard error. Every
/// mapping of a host error to a DOS number notes the host's own text for
/// it; a failure the host has no error for notes one of the program's own.
std::string LastFailureReason();
/// The host's text for a name that is not in its directory (kFileNotFound)
/// or a path whose directory is missing (kPathNotFound), as an open of it
/// would have noted: the reason of a failure that is told without asking
/// the host.
std::string HostMissingReason(int dos_error);

// --- Directories ---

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
/// When a directory last changed, in nanoseconds since 1970 at the finest
/// resolution the host keeps: the time its entries were last changed and
/// the time anything about it was (the inode's change time on POSIX; on
/// Windows the last write and the change time of the directory). `known`
/// is false when it could not be asked.
struct DirectoryTimes {
  bool known = false;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const DirectoryTimes&) const = default;
};
/// The times of directory `dir` ("" is the current directory), one call.
DirectoryTimes HostDirectoryTimes(const std::string& dir);
/// The host's clock as file times count it, in nanoseconds since 1970.
int64_t HostFileClock();
/// Adds the entries of directory `dir` ("" is the current directory) to
/// `found`, "." and ".." left out, in the order the host lists them. False
/// when it cannot be read.
bool HostListDirectory(const std::string& dir, DirEntries& found);
/// The host root for a path on drive `letter` that no drive mapping
/// covers; `rest` is what follows "X:". On a host with drive letters of its
/// own it is that drive of the host; elsewhere a root under which no file
/// can lie, so that opening the path fails as path-not-found. `hint` tells
/// whether the program's hint about mapping the drive applies.
std::string HostUnmappedDriveRoot(char letter, std::string_view rest, bool& hint);
/// How many leading separators of a path without a drive letter stay in
/// its host form: one, or two for a network path on hosts that have them.
size_t HostRootSeparators(std::string_view rest);

// --- Read-only files ---

/// How a file is read: along from its start (records one after the
/// other, text lines), or at jumps (the chains of an extended-description
/// file, which lead back and forth through it).
enum class ReadPattern { kAlong, kJumps };

/// An open read-only file with a read buffer of its own, so that record and
/// line reads do not cost a system call each. Read along, the buffer is a
/// window of 128 KiB that moves on; read at jumps, it is 2 MiB that hold the
/// whole file when it fits, else blocks of it, the least recently used
/// block giving way, so that a jump back costs no read.
struct InputFile {
  int handle = -1;
  // Open without a descriptor: the buffer holds the whole file as it was
  // read, and every read is answered from it (HoldWhole).
  bool held = false;
  FileId id;         // the file that is open
  int64_t size = 0;  // size in bytes when opened
  ReadPattern pattern = ReadPattern::kAlong;
  int64_t buffer_start = 0;  // file offset of buffer[0]
  size_t buffer_length = 0;  // valid bytes in buffer
  // Kept when the struct is opened again; its pages are touched only as
  // they are read into, so a small file costs no more memory than it holds.
  std::unique_ptr<unsigned char[]> buffer;
  size_t buffer_size = 0;
  // At jumps in a file larger than the buffer: the file offset of the
  // block in each slot of the buffer (-1 for none), its valid bytes, and
  // when it was last used.
  std::vector<int64_t> block_start;
  std::vector<size_t> block_length;
  std::vector<uint64_t> block_used;
  uint64_t uses = 0;
  Failure failure;  // the host path tried, and the reason of the last failure
};

/// A host file opened for reading and not yet handed to an InputFile.
struct HostFile {
  int handle = -1;
  FileId id;
  int64_t size = 0;
};
/// Opens an existing regular file of the host for reading, without ever
/// blocking. `listed_regular` says that a directory scan has just shown the
/// name as a regular file, so that only the open and the check of what it
/// opened are left to do. Returns 0 or a DOS error number, the reason then
/// in LastFailureReason(); anything but a regular file once links are
/// followed (a directory, a device, a FIFO, a device name on Windows)
/// counts as a file that cannot be opened (kAccessDenied), a name that does
/// not exist is kFileNotFound.
int OpenHostFile(const std::string& host_path, bool listed_regular, HostFile& opened);
/// Makes `file` read the host file `opened`, which it owns from now on,
/// with its buffer ready for the given way of reading. Whatever `file` had
/// open is closed first; `file.failure` is the caller's.
void OpenRead(InputFile& file, const HostFile& opened, ReadPattern pattern);
/// Reads up to `length` bytes at `offset` into `out`. Returns the number of
/// bytes read (short at the end of the file), or -(DOS error number).
int64_t ReadBytes(InputFile& file, int64_t offset, void* out, size_t length);
/// Where the buffer holds the `length` bytes at `offset`, when it holds
/// them all (valid until the next read of the file); nullptr otherwise.
inline const unsigned char* BufferedAt(const InputFile& file, int64_t offset, size_t length) {
  if (offset < file.buffer_start ||
      offset + static_cast<int64_t>(length) > file.buffer_start + static_cast<int64_t>(file.buffer_length)) {
    return nullptr;
  }
  return file.buffer.get() + (offset - file.buffer_start);
}
/// How many bytes of the file from `offset` on the buffer holds: 0 when
/// it does not hold the byte at `offset`.
inline size_t BufferedFrom(const InputFile& file, int64_t offset) {
  const int64_t end = file.buffer_start + static_cast<int64_t>(file.buffer_length);
  return offset >= file.buffer_start && offset < end ? static_cast<size_t>(end - offset) : 0;
}
/// ReadBytes of `length` bytes that the buffer holds already, without a
/// call: false, and nothing copied, when it does not hold them all.
inline bool ReadBuffered(const InputFile& file, int64_t offset, void* out, size_t length) {
  const unsigned char* at = BufferedAt(file, offset, length);
  if (at == nullptr) return false;
  std::memcpy(out, at, length);
  return true;
}
/// The bytes of the file from `offset` on that its buffer holds, reading
/// them in first when it holds none: `data` points into the buffer, valid
/// until the next read of the file. Returns how many there are (0 at the
/// end of the file), or -(DOS error number).
int64_t PeekBytes(InputFile& file, int64_t offset, const unsigned char*& data);
/// Closes the file (a closed file may be closed again). Returns 0 or a DOS error.
int CloseRead(InputFile& file);
/// Lets go of the descriptor of a file whose buffer holds exactly its
/// bytes from the first on: it stays open for reading, from the buffer
/// alone, and costs no descriptor. Returns true; false with the file closed
/// when the buffer does not hold it whole or the close fails.
bool HoldWhole(InputFile& file);
/// Makes `to` the file that `from` holds whole, its bytes copied into the
/// buffer of `to` (made ready for `pattern`; whatever `to` had open is
/// closed first); `from` is closed.
void TakeHeld(InputFile& to, InputFile& from, ReadPattern pattern);
/// How many files the run may have open at once (the soft limit of its
/// descriptors); a large number where the host sets none that low.
size_t OpenFilesAllowed();

// --- The listing's name ---

/// True when the listing's host path stands for standard output: "-", or a
/// name of the very file that standard output is (/dev/stdout). Such a
/// listing is written straight to standard output, and the console then
/// goes to standard error so that the two never mix.
bool IsStandardOutput(const std::string& host_path);
/// The file a listing at this host path would overwrite, for the check
/// that it is none of the run's inputs (unknown when there is none, or it
/// is no regular file).
FileId ListingTargetId(const std::string& host_path);
/// Sends the console to standard error from now on, and decides again
/// whether it takes colours.
void ConsoleToStandardError();

// --- What the signal handlers reach ---
// The handlers of SIGTERM and SIGHUP (the console's handler thread on
// Windows) reach only this: where the listing stands and the name of its
// temporary file, kept in one place in this layer (signal_reach.cpp).

/// Where the listing stands, for the signal handlers and the end of the run.
enum ListingPhase : int {
  kListingWriting = 0,  ///< no listing, or one being written: the old listing is safe
  kListingPlacing = 1,  ///< the listing is going into place: let it finish
  kListingPlaced = 2,   ///< the listing is in place: the run is finished
};
void SetListingPhase(ListingPhase phase) noexcept;
ListingPhase CurrentListingPhase() noexcept;
/// The temporary file a signal handler removes while the listing is being
/// written; an empty name for none.
void SetSignalTemporary(const std::string& host_path) noexcept;

// --- Output files: the host's part of placing the listing ---
// Each hook does one host operation on host paths; the placement decides
// which, in what order, and what a failure means. Every failing hook notes
// its reason (LastFailureReason).

/// An open output file (a descriptor on POSIX, a handle on Windows).
struct OutputFile {
  intptr_t handle = -1;
  bool open() const { return handle != -1; }
};
/// What kind of failure a hook met, as far as the placement's decisions go.
enum class OutputError : uint8_t {
  kNone,
  kExists,       ///< the name is taken
  kRefused,      ///< the directory or file refuses us (permissions, read-only)
  kBusy,         ///< another holds the lock (or a reader holds the file, Windows)
  kNoLocks,      ///< the file system takes no locks
  kUnsupported,  ///< the host or the file system has no such call: do it another way
  kOther,
};
struct OutputResult {
  OutputError error = OutputError::kNone;
  int dos = 0;  ///< the DOS error number of the failure
  bool ok() const { return error == OutputError::kNone; }
};
/// What stands under the listing's name.
enum class OutputKind : uint8_t {
  kMissing,        ///< nothing, in a directory that exists
  kNoDirectory,    ///< nothing, and its directory is missing
  kRegular,        ///< a regular file (links followed)
  kDirect,         ///< something written as it is: a device, a FIFO, a pipe
  kLinkToNothing,  ///< (Windows) a link to a file not yet there, written through
  kFailed,         ///< it could not be told (`failure` says why)
};
struct OutputTarget {
  OutputKind kind = OutputKind::kFailed;
  std::string path;       ///< the file to replace: links followed, the stored name's case
  bool writable = false;  ///< a regular file the run may write
  OutputResult failure;   ///< why not, when it is no listing we may replace
};
/// Tells what the listing's host path stands for.
OutputTarget HostOutputTarget(const std::string& host_path);
/// How a new temporary file's permissions are set.
enum class TemporaryKind : uint8_t {
  kPrivate,      ///< only we may read it (a temporary elsewhere, copied over the listing)
  kNewListing,   ///< those a plain create gives a new file
  kLikeListing,  ///< those (and the owner, where we may set it) of the listing it replaces
};
/// Creates `path` exclusively (it must not exist) for reading and writing.
OutputResult HostCreateExclusive(const std::string& path, TemporaryKind kind, const std::string& listing,
                                 OutputFile& file);
/// Opens `path` as it is for writing (a device, a FIFO; `create` makes and
/// empties a file).
OutputResult HostOpenDirect(const std::string& path, bool create, OutputFile& file);
/// Opens the existing regular file `path` for writing, without emptying
/// it (the old listing, to copy over).
OutputResult HostOpenExisting(const std::string& path, OutputFile& file);
/// A copy of standard output, for the listing written to it.
OutputResult HostOpenStandardOutput(OutputFile& file);
/// Opens a file that may be a leftover temporary, without following a link
/// and without blocking; false when it is no regular file or cannot be opened.
bool HostOpenLeftover(const std::string& path, OutputFile& file);
/// Takes the exclusive lock on an open file, without waiting.
OutputResult HostLock(const OutputFile& file);
void HostUnlock(const OutputFile& file) noexcept;
/// Writes all of `bytes`.
OutputResult HostWrite(const OutputFile& file, std::string_view bytes);
/// Reads up to `length` bytes at `offset`; the count (0 at the end), or -1.
int64_t HostReadOutput(const OutputFile& file, void* out, size_t length, int64_t offset);
/// Cuts the file to `length` bytes.
OutputResult HostTruncate(const OutputFile& file, int64_t length);
/// Gets what was written onto the disk (fsync, FlushFileBuffers).
OutputResult HostFlushFile(const OutputFile& file);
/// Has the disk start on the `length` bytes written at `offset` without
/// waiting for them (Linux's sync_file_range; nothing where the host has no
/// such call). A hint only: a failure shows at HostFlushFile.
void HostStartWriteback(const OutputFile& file, int64_t offset, int64_t length) noexcept;
/// Gets a directory's entries onto the disk (a no-op where the host has no
/// such call).
OutputResult HostFlushDirectory(const std::string& dir);
/// Closes the file (a closed one may be closed again).
OutputResult HostClose(OutputFile& file) noexcept;
/// True while `path` still names the file that is open.
bool HostStillNamed(const std::string& path, const OutputFile& file);
/// Seconds since the open file was last changed.
int64_t HostAgeSeconds(const OutputFile& file);
/// Moves `from` over `to` (waiting a while for a reader that holds `to`
/// open, on Windows).
OutputResult HostRename(const std::string& from, const std::string& to);
/// Removes a file (on Windows, one that is open for deletion too).
void HostUnlink(const std::string& path) noexcept;
/// The system's temporary directory.
std::string HostTemporaryDirectory();
/// The directory part and the name part of a host path.
std::string HostDirectoryOf(const std::string& path);
std::string HostNameOf(const std::string& path);
std::string HostJoin(const std::string& dir, const std::string& name);
/// The names in directory `dir` that begin with `prefix` (regular files only).
std::vector<std::string> HostNamesStartingWith(const std::string& dir, const std::string& prefix);
/// A number that differs between runs and moments, for temporary names.
uint64_t HostUniqueSeed();
/// True when the host has drive `letter` (A to Z) of its own (Windows).
bool HostHasDrive(char letter);
/// Waits `milliseconds`.
void HostSleep(unsigned milliseconds);

// --- Site directories: the host's part of placing a site ---
// A site is a directory of files put in place as a whole (src/placement's
// site_dir): built in a directory of its own beside the one it replaces,
// then swapped in.

/// What stands under a site directory's name.
enum class DirectoryKind : uint8_t {
  kMissing,    ///< nothing, in a directory that exists
  kNoParent,   ///< nothing, and the directory it would be in is missing
  kDirectory,  ///< a directory (links followed)
  kOther,      ///< something that is no directory: a file, a device, a link to nothing
  kFailed,     ///< it could not be told
};
struct DirectoryTarget {
  DirectoryKind kind = DirectoryKind::kFailed;
  std::string path;  ///< the directory to make or replace: links followed, no separator at the end
  int dos = 0;       ///< the DOS error number, for kNoParent, kOther and kFailed (the reason is noted)
};
/// Tells what a site directory's host path stands for.
DirectoryTarget HostDirectoryTarget(const std::string& host_path);
/// Makes directory `path` (it must not exist). With `like` naming a
/// directory, the new one takes its permissions (and its owner, where we may
/// set it); else those a plain create gives.
OutputResult HostCreateDirectory(const std::string& path, const std::string& like);
/// Removes `path` and, when it is a directory, everything in it. A symbolic
/// link (a junction on Windows) is removed itself, never followed, so that
/// nothing outside the tree is touched. True when `path` is gone.
bool HostRemoveTree(const std::string& path) noexcept;
/// Gives directory `from` the name `to`, which must be free (waiting a
/// while for a reader that holds a file in it open, on Windows).
OutputResult HostMoveDirectory(const std::string& from, const std::string& to);
/// Swaps two directory entries in one step, each name taking the other's
/// directory (Linux's renameat2 with RENAME_EXCHANGE). kUnsupported where
/// the host or the file system has no such call.
OutputResult HostRenameExchange(const std::string& a, const std::string& b);
/// Gets everything written to the file system that holds `dir` onto the
/// disk in one call (syncfs on Linux). kUnsupported where the host has no
/// such call: the files are flushed one by one instead.
OutputResult HostFlushFileSystem(const std::string& dir);
/// Adds the identities of the regular files in the tree under `dir` to
/// `ids`, links not followed. False when some part of it could not be read.
bool HostTreeFileIds(const std::string& dir, std::vector<FileId>& ids);

}  // namespace platform
