// The console on Windows: standard output takes the palette's escapes when
// it is a console window that knows them (virtual terminal processing), and
// plain UTF-8 bytes when it is a file or a pipe; the console's events
// (Ctrl-C and Ctrl-Break, the window closed, the session ending). The
// console itself is console_device.cpp.
//
// Text goes to a console window as UTF-16 through WriteConsoleW, so the
// console's code page does not matter; to anything else as bytes through
// WriteFile, so the C runtime's text mode never adds a CR.

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_win.h"

namespace platform {
namespace {

// The most UTF-16 units handed to the console in one call.
constexpr size_t kConsolePiece = 8192;

// The console mode the console's handle (standard output, or standard
// error) had before we turned on its escapes, put back when the process
// ends; kept in g_signal_reach, since the handler of a console event puts
// it back too.
DWORD& g_original_output_mode = internal::g_signal_reach.original_output_mode;
DWORD& g_changed_handle = internal::g_signal_reach.changed_handle;
std::atomic<bool>& g_output_mode_changed = internal::g_signal_reach.output_mode_changed;

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 text to a standard handle: as UTF-16 to a console window,
// as the bytes themselves to anything else. False when the write failed.
bool WriteToHandle(HANDLE handle, const char* data, size_t length) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(handle)) {
    const std::wstring wide = internal::WideFromUtf8(std::string_view(data, length));
    for (size_t done = 0; done < wide.size();) {
      const DWORD piece = static_cast<DWORD>(std::min(wide.size() - done, kConsolePiece));
      DWORD written = 0;
      if (!WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }
  // Text saved to a file ends its lines as Windows text files do.
  std::string with_cr;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    with_cr.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
      if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) with_cr += '\r';
      with_cr += data[i];
    }
    data = with_cr.data();
    length = with_cr.size();
  }
  while (length > 0) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    length -= written;
  }
  return true;
}

void RestoreOutputMode() {
  if (g_output_mode_changed.exchange(false)) {
    SetConsoleMode(GetStdHandle(g_changed_handle), g_original_output_mode);
  }
}

// How long the handler of a console event waits for a listing that is
// going into place (the system ends the process soon after the event).
constexpr int kPlacingWaitSteps = 400;
constexpr DWORD kPlacingWaitStepMs = 10;

// The window closed or the session ends: the run ends at once, as on a
// POSIX host by SIGHUP or SIGTERM, unless its listing is already going into
// place: then the run is finished, and once the listing is in place it ends
// with status 0. This runs on a thread of its own while the run goes on, so
// it touches only what is safe from there.
[[noreturn]] void EndAtOnce(int status) {
  if (CurrentListingPhase() != kListingWriting) {
    for (int step = 0; step < kPlacingWaitSteps && CurrentListingPhase() == kListingPlacing; ++step) {
      Sleep(kPlacingWaitStepMs);
    }
    status = exitstatus::kComplete;
  } else {
    internal::UnlinkTemporaryListingFromSignal();
  }
  if (internal::ColourEmitted()) {
    WriteToHandle(GetStdHandle(g_changed_handle), internal::kResetAttributes, sizeof internal::kResetAttributes - 1);
  }
  RestoreOutputMode();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

// The window closed and the session ending end the run with the statuses a
// POSIX shell gives a run ended by SIGHUP and by SIGTERM.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: internal::NoteBreak(); return TRUE;
    case CTRL_CLOSE_EVENT: EndAtOnce(exitstatus::kHangUp);
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: EndAtOnce(exitstatus::kTerminate);
    default: return FALSE;
  }
}

// Turns on the escapes of a console window; false when it is none or an
// older one that does not know them.
bool EnableEscapes(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (g_output_mode_changed) return false;  // the other handle's escapes are on
  if (!SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  if (!g_output_mode_changed.exchange(true)) {
    g_original_output_mode = mode;
    g_changed_handle = which;
    static bool restore_registered = false;
    if (!restore_registered) restore_registered = std::atexit(RestoreOutputMode) == 0;
  }
  return true;
}

}  // namespace

bool internal::HostConsoleTakesEscapes() {
  // TERM means little on Windows; only TERM=dumb asks for plain text.
  return GetEnv("TERM") != "dumb" && EnableEscapes(STD_OUTPUT_HANDLE);
}

bool internal::HostErrorTakesEscapes() { return GetEnv("TERM") != "dumb" && EnableEscapes(STD_ERROR_HANDLE); }

namespace {

bool WriteStandard(DWORD which, std::string_view bytes) {
  if (WriteToHandle(GetStdHandle(which), bytes.data(), bytes.size())) return true;
  internal::NoteFailureReason(internal::HostErrorText(static_cast<int>(GetLastError())));
  return false;
}

}  // namespace

bool internal::HostWriteOutput(std::string_view bytes) { return WriteStandard(STD_OUTPUT_HANDLE, bytes); }

bool internal::HostWriteError(std::string_view bytes) { return WriteStandard(STD_ERROR_HANDLE, bytes); }

void internal::HostDiscardTypedAhead() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(input)) FlushConsoleInputBuffer(input);
}

void internal::HostOpenMissingStandardStreams() {
  // A process may be started without standard handles; the null device
  // takes their place, so that console text has somewhere to go.
  static constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD stream : kStreams) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(stream, null);
  }
}

void ConsoleStart() {
  internal::HostOpenMissingStandardStreams();
  // Bytes written through the C runtime stay as they are, too (a process
  // started without standard handles has no descriptors for them).
  if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
  if (_fileno(stderr) >= 0) _setmode(_fileno(stderr), _O_BINARY);
  internal::DecideTerminal();
  // Ctrl-C reaches the handler even when the parent started us with it
  // turned off (a new process group).
  SetConsoleCtrlHandler(nullptr, FALSE);
  static bool handler_installed = false;
  if (!handler_installed) handler_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

// The console's events reach a handler thread of their own on Windows.
}  // namespace platform
