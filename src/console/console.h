// The colour-code console writer: texts with "|NN" colour codes shown on the
// status console, the two colour setters and the line end. Nothing here
// touches the listing file; colour codes act only on the screen.
#pragma once

#include <string_view>

namespace console {

/// Writes text, acting on its colour codes ("00"-"15" foreground, "16"-"23"
/// background; any other code is dropped unseen), then ends the line when
/// `newline` is set. Only the first 255 characters count. The run's
/// problems that it goes on from are shown here, each beside its line on
/// standard error, and each call counts as one problem (ProblemsNoted);
/// with quiet on, nothing is shown (that line alone reports the problem)
/// and a Ctrl-C is still acted on.
void WritePipe(std::string_view text, bool newline);

/// Counts a problem that the run goes on from and that standard error alone
/// reports (an argument the command line ignores); WritePipe counts each of
/// its own. --strict ends the run, the listing not put in place, when any
/// was counted.
void NoteProblem();

/// How many problems the run has counted since ForgetProblems.
int ProblemsNoted();

/// Starts the count afresh, for a new run.
void ForgetProblems();

/// Writes text unchanged in the current colours (the plain console).
void WritePlain(std::string_view text);

/// Sets the foreground colour, 0 to 15.
void SetForeground(int colour);

/// Sets the background colour, 0 to 7.
void SetBackground(int colour);

/// Ends the current console line.
void EndLine();

/// Clears the screen.
void ClearScreen();

/// With quiet on, nothing shown through WritePipe, WriteProgress,
/// WriteProgressPlain or EndProgressLine appears on the console: progress
/// is not shown, and problems only on standard error. A Ctrl-C is still
/// acted on there. WritePlain and FailStartup are not silenced.
void SetQuiet(bool quiet);

/// WritePipe for messages that report progress rather than a problem.
void WriteProgress(std::string_view text, bool newline);

/// WritePlain for the plain parts of progress lines.
void WriteProgressPlain(std::string_view text);

/// EndLine for progress lines.
void EndProgressLine();

/// The fatal start-up form on the plain console: an empty line, the
/// heading "VESKARIN v1.02 - Error", the reason; then `diagnostic`, when
/// given, as one line on standard error; then ends the run with `status`.
/// Not silenced by quiet.
[[noreturn]] void FailStartup(std::string_view reason, int status, std::string_view diagnostic = {});

}  // namespace console
