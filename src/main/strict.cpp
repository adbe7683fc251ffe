/*
 * Under --strict, turns noted problems into an early end of the run, after the output is complete
 * but before Run commits it, and words what then stands at the target.
 */
#include "main/strict.h"

#include <string>

#include "base/exit_status.h"
#include "base/run_end.h"
#include "console/console.h"
#include "dospath/dospath.h"
#include "platform/platform.h"

namespace run {

std::string UnplacedListing(const options::Options& options, const placement::Listing& listing) {
  if (dospath::IsStandardOutput(options.OutputFile.typed)) return "no listing was written";
  if (options.Site) {
    // With --site, Run calls BeginSite instead of Begin, so `listing.replaced` is unset and the
    // disk is asked; this must happen before CommitSite.
    return platform::DirectoryIdentityOf(dospath::HostPath(options.OutputFile.typed)).known ? "the old site is kept"
                                                                                            : "no site was written";
  }
  // Begin took this identity before creating anything, so a known one means an older file.
  return listing.replaced.known ? "the old listing is kept" : "no listing was written";
}

void EndIfStrictAndReported(const options::Options& options, const placement::Listing& listing) {
  const int problems = console::ProblemsNoted();
  if (!options.Strict || problems == 0) return;
  std::string line =
      "veskarin: --strict: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " reported; ";
  // Tested before the mode, because Begin sets kDirect for standard output too.
  if (dospath::IsStandardOutput(options.OutputFile.typed)) {
    line += "the listing on standard output was written all the same";
  } else if (!options.Site && listing.mode == placement::Mode::kDirect) {
    // A device or a FIFO, written straight to as it filled.
    line += "the listing " + dospath::HostPathForMessages(options.OutputFile.typed) +
            ", no regular file, was written all the same";
  } else {
    line += UnplacedListing(options, listing);
  }
  platform::WarnLine(line);
  // Leaves Run before its Commit calls; RunProgram then abandons the temporaries.
  base::EndRun(exitstatus::kStrictSkipped);
}

}  // namespace run
