// Raising a run-time error, and the reset of this layer before a run.
// The end of the run itself (its console line, the listing given up, the
// status) is done where the run is driven.

#include <string>
#include <string_view>

#include "base/run_end.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {

[[noreturn]] void RuntimeError(int code, std::string_view what) {
  base::EndRunWithRuntimeError(code, std::string(what));
}

[[noreturn]] void RuntimeError(int code, std::string_view what, const Failure& failure) {
  base::EndRunWithRuntimeError(code, std::string(what), {FailureLine(failure)});
}

void ResetForNextRun() {
  internal::ResetConsole();
  internal::DecideTerminal();
  internal::ResetClock();
}

}  // namespace platform
