// The status console: text in code page 437 buffered until a line ends, the
// PC palette as ANSI colours when standard output takes them, and Ctrl-C
// acted on between console operations. What touches the host (the terminal
// test, the writes, the signals or console events and ConsoleStart, which
// installs them) is in console_device_posix.cpp and console_device_win.cpp.

#include <atomic>
#include <string>
#include <string_view>

#include "base/colour_codes.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;
// Text waiting for a line end is written out when it gets this long.
constexpr size_t kFlushThreshold = 8192;

using base::kAnsiOfPc;

struct ConsoleState {
  bool to_error = false;  // the console is standard error (the listing took standard output)
  bool terminal = false;  // the console is a terminal that takes escapes
  bool colour = false;    // ... and colours are wanted (no NO_COLOR)
  bool broken = false;    // a write failed; nothing more is written
  int foreground = kDefaultForeground;
  int background = kDefaultBackground;
  std::string pending;
  std::string* capture = nullptr;
  bool capture_colour = false;
};

ConsoleState g_console;
std::string* g_error_capture = nullptr;  // where a test has standard error's lines go

// A pending Ctrl-C and whether colours were set are in g_signal_reach:
// the signal handlers reach them.
std::atomic<bool>& g_break_pending = internal::g_signal_reach.break_pending;
std::atomic<bool>& g_colour_emitted = internal::g_signal_reach.colour_emitted;

void WriteErrorLine(const std::string& line) {
  if (g_error_capture != nullptr) {
    g_error_capture->append(line);
    return;
  }
  internal::HostWriteError(line);  // nowhere left to warn if it fails
}

// Writes console text, unless the console is broken; false when it fails.
bool WriteConsoleText(std::string_view text) {
  if (g_console.broken) return false;
  if (text.empty()) return true;
  if (g_console.capture != nullptr) {
    g_console.capture->append(text);
    return true;
  }
  const std::string out(text);
  const bool written = g_console.to_error ? internal::HostWriteError(out) : internal::HostWriteOutput(out);
  if (!written) g_console.broken = true;
  return written;
}

// Writes the pending text out; false when the console's write failed.
bool Flush() {
  if (g_console.pending.empty()) return !g_console.broken;
  WriteConsoleText(g_console.pending);
  g_console.pending.clear();
  return !g_console.broken;
}

// A console that cannot be written to ends the run as a failed write. The
// console is marked broken first, so that nothing tries to report it there;
// standard error, when it is not the console, says why.
[[noreturn]] void ConsoleWriteFailed() {
  if (!g_console.to_error && g_console.capture == nullptr) {
    internal::HostWriteError("veskarin: standard output: " + internal::LastFailureReason() + "\n");
  }
  base::EndRun(dos::kDiskWrite);
}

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

}  // namespace

bool ConsoleFinish() {
  if (g_colour_emitted && g_console.colour && !g_console.broken) g_console.pending += internal::kResetAttributes;
  g_colour_emitted = false;
  g_console.foreground = kDefaultForeground;
  g_console.background = kDefaultBackground;
  return Flush();
}

void internal::ResetConsole() {
  const bool keep_capture_colour = g_console.capture_colour;
  std::string* const keep_capture = g_console.capture;
  g_console = ConsoleState{};
  g_console.capture = keep_capture;
  g_console.capture_colour = keep_capture_colour;
  internal::ResetSignalReach();
}

void internal::DecideTerminal() {
  if (g_console.capture != nullptr) {
    g_console.terminal = g_console.capture_colour;
    g_console.colour = g_console.capture_colour;
    return;
  }
  g_console.terminal = g_console.to_error ? internal::HostErrorTakesEscapes() : internal::HostConsoleTakesEscapes();
  g_console.colour = g_console.terminal && GetEnv("NO_COLOR").empty();
}

bool internal::ConsoleBroken() { return g_console.broken; }

void ConsoleEndingLine(std::string_view text) {
  if (g_console.broken) return;
  AppendGlyphs(text);
  g_console.pending += '\n';
  Flush();
}

void internal::NoteBreak() noexcept { g_break_pending = true; }

bool internal::ColourEmitted() noexcept { return g_colour_emitted; }

void ConsoleCheckBreak() {
  // Checked for every record read: the plain load keeps that cheap.
  if (!g_break_pending.load(std::memory_order_relaxed) || !g_break_pending.exchange(false)) return;
  // Once the listing goes into place the run is finished.
  if (CurrentListingPhase() != kListingWriting) return;
  // Keys typed ahead are thrown away, as DOS does on Ctrl-Break.
  if (g_console.capture == nullptr) internal::HostDiscardTypedAhead();
  g_console.pending += "^C\n";
  Flush();
  base::EndRun(exitstatus::kBreak);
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

void ConsoleToStandardError() {
  FlushOrEnd();
  g_console.to_error = true;
  internal::DecideTerminal();
}

void WarnLine(std::string_view text) {
  std::string line = internal::PrintableUtf8(text);
  line += '\n';
  // What the console holds goes first, so that the two streams stay in
  // order on a shared terminal.
  FlushOrEnd();
  WriteErrorLine(line);
}

void SetErrorCaptureForTesting(std::string* sink) { g_error_capture = sink; }

void SetConsoleCaptureForTesting(std::string* sink, bool colour) {
  Flush();
  g_console.broken = false;
  g_console.capture = sink;
  g_console.capture_colour = colour;
  internal::DecideTerminal();
}

}  // namespace platform
