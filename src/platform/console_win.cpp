// The status console on Windows: standard output, with the PC palette as
// ANSI colours when it is a console window that takes them (virtual
// terminal processing), plain UTF-8 bytes when it is a file or a pipe. Also
// the console's events (Ctrl-C and Ctrl-Break, the window closed, the
// session ending) and the end of the run, since ending a run is mostly
// about leaving the console and the listing in order.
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

constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;
// Text waiting for a line end is written out when it gets this long.
constexpr size_t kFlushThreshold = 8192;
// The most UTF-16 units handed to the console in one call.
constexpr size_t kConsolePiece = 8192;
// The statuses a POSIX shell gives a run ended by SIGHUP and by SIGTERM:
// the console window closed, and the session logged off or shut down.
constexpr int kHangUpStatus = 128 + 1;
constexpr int kTerminateStatus = 128 + 15;

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ConsoleState {
  bool terminal = false;  // standard output is a console that takes escapes
  bool colour = false;    // ... and colours are wanted (no NO_COLOR)
  bool broken = false;    // a write failed; nothing more is written
  int foreground = kDefaultForeground;
  int background = kDefaultBackground;
  std::string pending;
  std::string* capture = nullptr;
  bool capture_colour = false;
};

ConsoleState g_console;

// Shared with the console's handler thread.
std::atomic<bool> g_break_pending{false};
std::atomic<bool> g_colour_emitted{false};

// The console mode standard output had before we turned on its escapes,
// put back when the process ends.
DWORD g_original_output_mode = 0;
std::atomic<bool> g_output_mode_changed{false};

constexpr char kResetAttributes[] = "\x1b[0m";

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
    SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), g_original_output_mode);
  }
}

// The window closed or the session ends: the run ends at once, as on a
// POSIX host by SIGHUP or SIGTERM. This runs on a thread of its own while
// the run goes on, so it touches only what is safe from there.
[[noreturn]] void EndAtOnce(int status) {
  internal::UnlinkTemporaryListingFromSignal();
  if (g_colour_emitted) {
    WriteToHandle(GetStdHandle(STD_OUTPUT_HANDLE), kResetAttributes, sizeof kResetAttributes - 1);
  }
  RestoreOutputMode();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_break_pending = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
      EndAtOnce(kHangUpStatus);
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      EndAtOnce(kTerminateStatus);
    default:
      return FALSE;
  }
}

// Turns on the escapes of a console window; false when it is none or an
// older one that does not know them.
bool EnableEscapes(HANDLE handle) {
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (!SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  if (!g_output_mode_changed.exchange(true)) {
    g_original_output_mode = mode;
    static bool restore_registered = false;
    if (!restore_registered) restore_registered = std::atexit(RestoreOutputMode) == 0;
  }
  return true;
}

void DecideTerminal() {
  if (g_console.capture != nullptr) {
    g_console.terminal = g_console.capture_colour;
    g_console.colour = g_console.capture_colour;
    return;
  }
  // TERM means little on Windows; only TERM=dumb asks for plain text.
  g_console.terminal = GetEnv("TERM") != "dumb" && EnableEscapes(GetStdHandle(STD_OUTPUT_HANDLE));
  g_console.colour = g_console.terminal && GetEnv("NO_COLOR").empty();
}

// Writes the pending text out; false when the write failed.
bool Flush() {
  if (g_console.broken) {
    g_console.pending.clear();
    return false;
  }
  if (g_console.pending.empty()) return true;
  if (g_console.capture != nullptr) {
    g_console.capture->append(g_console.pending);
    g_console.pending.clear();
    return true;
  }
  const bool written =
      WriteToHandle(GetStdHandle(STD_OUTPUT_HANDLE), g_console.pending.data(), g_console.pending.size());
  g_console.pending.clear();
  if (!written) g_console.broken = true;
  return written;
}

// A console that cannot be written to ends the run as a failed write. The
// console is marked broken first, so that nothing tries to report it there.
[[noreturn]] void ConsoleWriteFailed() { EndRun(dos::kDiskWrite); }

void FlushOrEnd() {
  if (!Flush()) ConsoleWriteFailed();
}

void AppendGlyphs(std::string_view text) {
  for (const char c : text) g_console.pending += internal::ConsoleGlyph(static_cast<unsigned char>(c));
}

void EmitSgr(int code) {
  g_console.pending += "\x1b[";
  g_console.pending += std::to_string(code);
  g_console.pending += 'm';
  g_colour_emitted = true;
}

// Writes out what is pending and resets the console's attributes if we
// changed them; false when the write failed.
bool FinishQuietly() {
  if (g_colour_emitted && g_console.colour && !g_console.broken) g_console.pending += kResetAttributes;
  g_colour_emitted = false;
  g_console.foreground = kDefaultForeground;
  g_console.background = kDefaultBackground;
  return Flush();
}

}  // namespace

void ConsoleStart() {
  // Bytes written through the C runtime stay as they are, too (a process
  // started without standard handles has no descriptors for them).
  if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
  if (_fileno(stderr) >= 0) _setmode(_fileno(stderr), _O_BINARY);
  ResetForNextRun();
  // Ctrl-C reaches the handler even when the parent started us with it
  // turned off (a new process group).
  SetConsoleCtrlHandler(nullptr, FALSE);
  static bool handler_installed = false;
  if (!handler_installed) handler_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

void ResetForNextRun() {
  internal::AbortListing();
  SetListingDisplayName("");
  const bool keep_capture_colour = g_console.capture_colour;
  std::string* const keep_capture = g_console.capture;
  g_console = ConsoleState{};
  g_console.capture = keep_capture;
  g_console.capture_colour = keep_capture_colour;
  DecideTerminal();
  g_break_pending = false;
  g_colour_emitted = false;
  ResetPaths();
}

void ConsoleCheckBreak() {
  if (!g_break_pending.exchange(false)) return;
  // Keys typed ahead are thrown away, as DOS does on Ctrl-Break.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (g_console.capture == nullptr && IsConsole(input)) FlushConsoleInputBuffer(input);
  g_console.pending += "^C\n";
  Flush();
  EndRun(255);
}

void ConsoleWrite(std::string_view text) {
  ConsoleCheckBreak();
  AppendGlyphs(text);
  if (g_console.pending.size() >= kFlushThreshold) FlushOrEnd();
}

void ConsoleEndLine() {
  ConsoleCheckBreak();
  g_console.pending += '\n';
  FlushOrEnd();
}

void ConsoleSetForeground(int colour) {
  ConsoleCheckBreak();
  colour &= 15;
  if (colour == g_console.foreground) return;
  g_console.foreground = colour;
  if (!g_console.colour) return;
  if (colour == kDefaultForeground) {
    EmitSgr(39);
  } else if (colour < 8) {
    EmitSgr(30 + kAnsiOfPc[colour]);
  } else {
    EmitSgr(90 + kAnsiOfPc[colour - 8]);
  }
}

void ConsoleSetBackground(int colour) {
  ConsoleCheckBreak();
  colour &= 7;
  if (colour == g_console.background) return;
  g_console.background = colour;
  if (!g_console.colour) return;
  EmitSgr(colour == kDefaultBackground ? 49 : 40 + kAnsiOfPc[colour]);
}

void ConsoleClearScreen() {
  ConsoleCheckBreak();
  if (!g_console.terminal) return;
  g_console.pending += "\x1b[2J\x1b[H";
  FlushOrEnd();
}

void ConsoleFinish() {
  if (!FinishQuietly()) ConsoleWriteFailed();
}

void WarnLine(std::string_view text) {
  // What the console holds goes first, so the two streams stay in order in
  // a shared console window.
  FlushOrEnd();
  std::string line(text);
  line += '\n';
  WriteToHandle(GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size());  // nowhere left to warn if it fails
}

void SetConsoleCaptureForTesting(std::string* sink, bool colour) {
  Flush();
  g_console.broken = false;
  g_console.capture = sink;
  g_console.capture_colour = colour;
  DecideTerminal();
}

[[noreturn]] void RuntimeError(int code, std::string_view what) {
  if (!g_console.broken) {
    g_console.pending += "Runtime error ";
    g_console.pending += std::to_string(code);
    g_console.pending += ' ';
    AppendGlyphs(what);
    g_console.pending += '\n';
    Flush();
  }
  EndRun(code);
}

[[noreturn]] void EndRun(int status) {
  internal::AbortListing();
  // A console that fails here cannot change the status any more.
  FinishQuietly();
  throw RunEnd{status};
}

}  // namespace platform
