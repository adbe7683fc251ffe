// What the files of the platform layer share among themselves and nobody
// else may use: the console glyph table, the host error fallback, the hooks
// that end a run from another file, and the few host calls the portable
// logic (console, files, listing, clock) needs. Each host call is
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
inline constexpr char kNotADirectory[] = "Not a directory";
inline constexpr char kDeviceName[] = "a device name on Windows, not a file";

/// The console's part of resetting a run. ResetConsole forgets the
/// colours, the pending text, a broken console and what the signal
/// handlers reach (a pending Ctrl-C, the listing's phase; the test capture
/// stays). DecideTerminal decides whether standard output takes escapes.
void ResetConsole();
void DecideTerminal();
/// True once a console write failed; nothing more is written to it.
bool ConsoleBroken();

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

/// Host hooks of the read-only files.
/// Opens `host_path` for reading (OpenHostFile): `handle` is what
/// HostReadAt takes, `id` the file's identity and `size` its size.
int HostOpenRead(const std::string& host_path, bool listed_regular, int& handle, FileId& id, int64_t& size);
/// Reads up to `length` bytes at `offset`. Returns the bytes read (0 at the
/// end of the file), or -(DOS error number).
int64_t HostReadAt(int handle, void* out, size_t length, int64_t offset);
/// Closes a handle of HostOpenRead. Returns 0 or a DOS error number.
int HostCloseRead(int handle);
/// The identity of the regular file at `host_path` (IdentityOf), or of the
/// directory there.
FileId HostIdentity(const std::string& host_path, bool directory = false);
/// The current directory, as the host names it.
std::string HostCurrentDirectory();

/// The identity of what standard output is, when it is a regular file.
FileId HostStandardOutputId();
/// True when `host_path` names what standard output is, of whatever kind.
bool HostIsStandardOutput(const std::string& host_path);
/// Changes the current directory; 0 or a DOS error number.
int HostChangeDirectory(const std::string& host_dir);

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
