// The status console on a POSIX host: standard output, in UTF-8, with the PC
// palette as ANSI colours when it is a terminal that takes them. Also the
// signals (Ctrl-C is Ctrl-Break) and the end of the run, since ending a run
// is mostly about leaving the console and the listing in order.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;
// Text waiting for a line end is written out when it gets this long.
constexpr size_t kFlushThreshold = 8192;

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ConsoleState {
  bool terminal = false;  // standard output is a terminal that takes escapes
  bool colour = false;    // ... and colours are wanted (no NO_COLOR)
  bool broken = false;    // a write failed; nothing more is written
  int foreground = kDefaultForeground;
  int background = kDefaultBackground;
  std::string pending;
  std::string* capture = nullptr;
  bool capture_colour = false;
};

ConsoleState g_console;

// Shared with the signal handlers.
volatile sig_atomic_t g_break_pending = 0;
volatile sig_atomic_t g_colour_emitted = 0;

constexpr char kResetAttributes[] = "\x1b[0m";

void OnBreak(int) { g_break_pending = 1; }

// SIGTERM and SIGHUP end the run at once; only async-signal-safe calls here.
void OnTerminate(int signal_number) {
  internal::UnlinkTemporaryListingFromSignal();
  if (g_colour_emitted) {
    ssize_t ignored = write(STDOUT_FILENO, kResetAttributes, sizeof kResetAttributes - 1);
    (void)ignored;
  }
  _exit(128 + signal_number);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void DecideTerminal() {
  if (g_console.capture != nullptr) {
    g_console.terminal = g_console.capture_colour;
    g_console.colour = g_console.capture_colour;
    return;
  }
  const std::string term = GetEnv("TERM");
  g_console.terminal = isatty(STDOUT_FILENO) == 1 && !term.empty() && term != "dumb";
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
  const char* data = g_console.pending.data();
  size_t left = g_console.pending.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      g_console.broken = true;
      g_console.pending.clear();
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  g_console.pending.clear();
  return true;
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
  g_colour_emitted = 1;
}

// Writes out what is pending and resets the terminal's attributes if we
// changed them; false when the write failed.
bool FinishQuietly() {
  if (g_colour_emitted && g_console.colour && !g_console.broken) g_console.pending += kResetAttributes;
  g_colour_emitted = 0;
  g_console.foreground = kDefaultForeground;
  g_console.background = kDefaultBackground;
  return Flush();
}

}  // namespace

void ConsoleStart() {
  ResetForNextRun();
  DecideTerminal();
  Install(SIGINT, OnBreak);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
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
  g_break_pending = 0;
  g_colour_emitted = 0;
  ResetPaths();
}

void ConsoleCheckBreak() {
  if (!g_break_pending) return;
  g_break_pending = 0;
  // Keys typed ahead are thrown away, as DOS does on Ctrl-Break.
  if (g_console.capture == nullptr && isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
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
  // What the console holds goes first, so the two streams stay in order on
  // a shared terminal.
  FlushOrEnd();
  std::string line(text);
  line += '\n';
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to warn
    data += written;
    left -= static_cast<size_t>(written);
  }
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
