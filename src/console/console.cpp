#include "console/console.h"

#include <string>

#include "base/colour_codes.h"
#include "base/run_end.h"
#include "base/strings.h"
#include "base/version.h"
#include "platform/platform.h"

namespace console {

namespace {
bool g_quiet = false;
// The problems reported since the run began (WritePipe's and NoteProblem's).
int g_problems = 0;
}  // namespace

void SetForeground(int colour) { platform::ConsoleSetForeground(colour); }

void SetBackground(int colour) { platform::ConsoleSetBackground(colour); }

void EndLine() { platform::ConsoleEndLine(); }

void ClearScreen() { platform::ConsoleClearScreen(); }

void WritePlain(std::string_view text) { platform::ConsoleWrite(text); }

namespace {

void ShowPipe(std::string_view text, bool newline) {
  std::string_view rest = text.substr(0, base::kMaxText);
  for (;;) {
    size_t bar = rest.find('|');
    if (bar == std::string_view::npos) break;
    std::string_view code = rest.substr(bar + 1, 2);
    // The text before the code goes out in the colours in force before it;
    // an empty piece is still written, so that every call counts as output.
    platform::ConsoleWrite(rest.substr(0, bar));
    rest = bar + 3 <= rest.size() ? rest.substr(bar + 3) : std::string_view();
    const base::PipeCode pipe = base::ReadPipeCode(code);
    if (pipe.sets == base::PipeCode::Sets::kForeground) SetForeground(pipe.colour);
    if (pipe.sets == base::PipeCode::Sets::kBackground) SetBackground(pipe.colour);
  }
  platform::ConsoleWrite(rest);
  if (newline) EndLine();
}

}  // namespace

// The problems shown here (a file that cannot be opened, and the run goes
// on) each have their line on standard error too: with quiet on, that line
// says it once and the console stays silent.
void WritePipe(std::string_view text, bool newline) {
  NoteProblem();
  if (g_quiet) {
    platform::ConsoleCheckBreak();
    return;
  }
  ShowPipe(text, newline);
}

void SetQuiet(bool quiet) { g_quiet = quiet; }

void NoteProblem() { ++g_problems; }

int ProblemsNoted() { return g_problems; }

void ForgetProblems() { g_problems = 0; }

void WriteProgress(std::string_view text, bool newline) {
  if (g_quiet) {
    platform::ConsoleCheckBreak();
    return;
  }
  ShowPipe(text, newline);
}

void WriteProgressPlain(std::string_view text) {
  if (g_quiet) {
    platform::ConsoleCheckBreak();
    return;
  }
  WritePlain(text);
}

void EndProgressLine() {
  if (g_quiet) {
    platform::ConsoleCheckBreak();
    return;
  }
  EndLine();
}

void FailStartup(std::string_view reason, int status, std::string_view diagnostic) {
  EndLine();
  WritePlain("VESKARIN v" + std::string(base::kVersion) + " - Error");
  EndLine();
  WritePlain(reason);
  EndLine();
  if (!diagnostic.empty()) platform::WarnLine(diagnostic);
  base::EndRun(status);
}

}  // namespace console
