#include "main/run_end.h"

#include <string>
#include <utility>

#include "base/exit_status.h"
#include "platform/platform.h"

namespace run {

int EndTheRun(base::RunEnd end, placement::Listing& listing) {
  // A console that fails while the end is shown ends the run as a failed
  // write instead (the console says so on standard error itself).
  for (;;) {
    try {
      if (end.runtime_error) {
        end.runtime_error = false;
        platform::ConsoleEndingLine("Runtime error " + std::to_string(end.status) + " " + end.what);
      }
      while (!end.warnings.empty()) {
        const std::string line = std::move(end.warnings.front());
        end.warnings.erase(end.warnings.begin());
        platform::WarnLine(line);
      }
      break;
    } catch (const base::RunEnd& next) {
      end = next;
    }
  }
  // A run whose listing is in place is finished, whatever stopped it after.
  const int status = placement::Finished() ? exitstatus::kComplete : end.status;
  placement::Abandon(listing);
  // A console that fails here cannot change the status any more.
  platform::ConsoleFinish();
  return status;
}

}  // namespace run
