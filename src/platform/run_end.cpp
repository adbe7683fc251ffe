// The end of a run and the reset before the next one. Ending a run is
// mostly about leaving the listing and the console in order: an unfinished
// listing is removed (the old one stays as it was), the terminal's colours
// are reset, and the exit status travels up as RunEnd to the program's
// entry, the only place that catches it.

#include <string_view>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {

[[noreturn]] void EndRun(int status) {
  // A run whose listing is in place is finished, whatever stops it now.
  if (internal::CurrentListingPhase() == internal::kListingPlaced) status = exitstatus::kComplete;
  internal::AbortListing();
  // A console that fails here cannot change the status any more.
  internal::FinishConsole();
  throw RunEnd{status};
}

[[noreturn]] void RuntimeError(int code, std::string_view what) {
  internal::WriteRuntimeError(code, what);
  EndRun(code);
}

[[noreturn]] void RuntimeError(int code, std::string_view what, const Failure& failure) {
  internal::WriteRuntimeError(code, what);
  WarnFailure(failure);
  EndRun(code);
}

void ResetForNextRun() {
  internal::AbortListing();
  internal::ResetConsole();
  internal::DecideTerminal();
  internal::ResetClock();
}

}  // namespace platform
