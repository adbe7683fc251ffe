// How a run ends. Whichever layer ends the run raises a RunEnd; only the
// place where the run is driven (src/main, and test or fuzz drivers that
// run the program in-process) catches it and does the ending: the console
// line, the lines for standard error, the unfinished listing given up, the
// console finished and the status returned.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace base {

struct RunEnd {
  int status = 0;
  /// "Runtime error <status> <what>" is shown on the console first.
  bool runtime_error = false;
  std::string what;  ///< code page 437
  /// Lines for standard error after it (UTF-8, without line ends).
  std::vector<std::string> warnings;
};

/// Ends the run with the given exit status.
[[noreturn]] inline void EndRun(int status) { throw RunEnd{status, false, {}, {}}; }

/// Ends the run as run-time error `code`: "Runtime error <code> <what>" on
/// the console, then `warnings` on standard error, and status `code`.
[[noreturn]] inline void EndRunWithRuntimeError(int code, std::string what, std::vector<std::string> warnings = {}) {
  throw RunEnd{code, true, std::move(what), std::move(warnings)};
}

}  // namespace base
