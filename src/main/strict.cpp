#include "main/strict.h"

#include <string>

#include "base/exit_status.h"
#include "console/console.h"
#include "platform/platform.h"

namespace run {

namespace {

// A listing written straight to its file as it fills: standard output, or a
// name that leads to no regular file (a device, a FIFO). The look at the
// name is a stat: OpenRead opens nothing but a regular file.
bool WrittenAsItFills(const options::Options& options) {
  if (platform::IsStandardOutput(options.OutputFile.typed)) return true;
  if (platform::ListingFileId().known) return false;
  platform::InputFile probe;
  const int error = platform::OpenRead(probe, options.OutputFile.typed);
  platform::CloseRead(probe);
  return error == dos::kAccessDenied;
}

}  // namespace

std::string UnplacedListing(const options::Options& options) {
  if (platform::IsStandardOutput(options.OutputFile.typed)) return "no listing was written";
  return platform::ListingFileId().known ? "the old listing is kept" : "no listing was written";
}

void EndIfStrictAndReported(const options::Options& options) {
  const int problems = console::ProblemsNoted();
  if (!options.Strict || problems == 0) return;
  std::string line =
      "veskarin: --strict: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " reported; ";
  if (platform::IsStandardOutput(options.OutputFile.typed)) {
    line += "the listing on standard output was written all the same";
  } else if (WrittenAsItFills(options)) {
    line += "the listing " + platform::HostPathForMessages(options.OutputFile.typed) +
            ", no regular file, was written all the same";
  } else {
    line += UnplacedListing(options);
  }
  platform::WarnLine(line);
  platform::EndRun(exitstatus::kStrictSkipped);
}

}  // namespace run
