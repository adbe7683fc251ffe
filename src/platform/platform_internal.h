// What the files of the platform layer share among themselves and nobody
// else may use: the console glyph table, the host error fallback, the hooks
// that end a run from another file, and the few host calls the portable
// logic (console, files, listing, clock) needs. Each host call is
// defined in the host's own file (console_posix.cpp, console_win.cpp, ...);
// everything else about it lives in the portable file that calls it. Only
// files in src/platform include this header.
#pragma once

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

/// The host's text for a host error code (strerror, FormatMessage).
std::string HostErrorText(int host_error);
/// The reason of the calling thread's last host failure (what
/// platform::LastFailureReason tells). Every mapping of a host error to a
/// DOS number notes the host's own text for it; a failure the host has no
/// error for notes one of ours.
void NoteFailureReason(std::string reason);
std::string LastFailureReason();
/// The absolute form of a host path, for messages (AbsoluteHostPath with
/// nothing kept).
std::string AbsoluteHostPath(const std::string& host_path);
/// Our reasons for failures the host has no error for, the same on every host.
inline constexpr char kNotARegularFile[] = "not a regular file";
inline constexpr char kIsADirectory[] = "Is a directory";
inline constexpr char kDeviceName[] = "a device name on Windows, not a file";

/// Closes an unfinished listing and removes its temporary file; the old
/// listing stays as it was. Does nothing when no listing is open.
void AbortListing() noexcept;

/// The console's part of ending and resetting a run. FinishConsole writes
/// out what is pending and resets the terminal's attributes if colours were
/// set; false when the write failed. ResetConsole forgets the colours, the
/// pending text, a broken console and a pending Ctrl-C (the test capture
/// stays). DecideTerminal decides whether standard output takes escapes.
bool FinishConsole();
void ResetConsole();
void DecideTerminal();
/// True once a console write failed; nothing more is written to it.
bool ConsoleBroken();
/// Shows "Runtime error <code> <what>" as one console line, if the console
/// can still be written to.
void WriteRuntimeError(int code, std::string_view what);

/// The signal-handler half of AbortListing: only unlinks the temporary file
/// (async-signal-safe; on Windows, safe from the console's handler thread).
void UnlinkTemporaryListingFromSignal() noexcept;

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

/// Host hooks of the read-only files.
/// Opens `host_path` for reading (OpenHostFile): `handle` is what
/// HostReadAt takes, `id` the file's identity and `size` its size.
int HostOpenRead(const std::string& host_path, bool listed_regular, int& handle, FileId& id, int64_t& size);
/// Reads up to `length` bytes at `offset`. Returns the bytes read (0 at the
/// end of the file), or -(DOS error number).
int64_t HostReadAt(int handle, void* out, size_t length, int64_t offset);
/// Closes a handle of HostOpenRead. Returns 0 or a DOS error number.
int HostCloseRead(int handle);
/// The identity of the regular file at `host_path` (IdentityOf).
FileId HostIdentity(const std::string& host_path);
/// The current directory, as the host names it.
std::string HostCurrentDirectory();

/// Host hooks of the listing file. The host keeps the open file and the
/// names of the temporary and the final file; the portable side keeps the
/// buffer and whether a listing is open.
/// Opens the listing for `host_path` (the name as typed, resolved): a
/// temporary file beside it, or in the system's temporary directory when
/// its directory takes no new file, or the name itself for a device or a
/// FIFO. The temporary file is locked for the whole run, and leftovers of
/// earlier runs that no live run locks are removed. Returns 0 when it is
/// open, or a DOS error number.
int HostCreateListing(const std::string& host_path);
/// Opens standard output as the listing, written directly. Returns 0 or a
/// DOS error number.
int HostCreateStandardOutputListing();
/// The identity of what standard output is, when it is a regular file.
FileId HostStandardOutputId();
/// True when `host_path` names what standard output is, of whatever kind.
bool HostIsStandardOutput(const std::string& host_path);
/// Changes the current directory; 0 or a DOS error number.
int HostChangeDirectory(const std::string& host_dir);
/// Writes all of `bytes` to the open listing; false when the write failed.
bool HostWriteListing(std::string_view bytes);
/// What putting the listing in place came to.
struct PlaceResult {
  int error = 0;            ///< 0, or the DOS error number
  bool incomplete = false;  ///< the old listing was partly overwritten
};
/// Closes the open listing and puts it in place: renames the temporary
/// file over the final name, or copies it over the old listing and cuts
/// that to the new length. Calls SetListingPhase(kPlacing) once the old
/// listing is about to change. Errors: kDiskWrite when the close failed
/// (the old listing kept), the move's error when it could not be made (the
/// old listing kept), kDiskWrite with `incomplete` when a copy broke off.
/// The file is closed and the temporary file removed whatever happens.
PlaceResult HostCloseListing();
/// Gives up the open listing: closes its file, unless HostCloseListing
/// already did, and removes its temporary file. Called only while a listing
/// is open; when none is, the host holds no file and no temporary name.
void HostAbortListing() noexcept;

/// How many processors the run may use (0 when it cannot be told).
unsigned HostProcessors();

/// Where the listing stands, for the signal handlers and the end of the run.
enum ListingPhase : int {
  kListingWriting = 0,  ///< no listing, or one being written: the old listing is safe
  kListingPlacing = 1,  ///< the listing is going into place: let it finish
  kListingPlaced = 2,   ///< the listing is in place: the run is finished
};
void SetListingPhase(ListingPhase phase) noexcept;
ListingPhase CurrentListingPhase() noexcept;

/// Host hook of the console: gives every standard stream the process was
/// started without the null device in its place.
void HostOpenMissingStandardStreams();

/// Host hooks of the clock: the local date and time as the C library gives
/// it, now or at `when`. False when it cannot be told.
bool HostLocalTime(std::tm& local);
bool HostLocalTimeAt(std::time_t when, std::tm& local);
/// Forgets the date ReadLocalDate keeps.
void ResetClock();

}  // namespace platform::internal
