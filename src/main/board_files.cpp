#include "main/board_files.h"

#include <string>

#include "base/exit_status.h"
#include "console/console.h"
#include "platform/platform.h"

namespace run {
namespace {

using options::Options;

[[noreturn]] void Refuse(const Options& o, const std::string& typed, const std::string& what) {
  console::FailStartup("Error creating " + o.OutputFile.shown, exitstatus::kListingNotCreated,
                       platform::FailureLine(platform::Failure{
                           platform::HostPathForMessages(typed),
                           "the listing " + o.OutputFile.shown + " is " + what + "; choose another name"}));
}

}  // namespace

void RefuseBoardFileAsListing(const Options& o) {
  const platform::FileId listing = platform::ListingTargetId(o.OutputFile.typed);
  if (!listing.known) return;
  struct Input {
    bool used;
    std::string typed;
    std::string what;
  };
  const Input inputs[] = {
      {true, options::AreaFileName(o).typed, "the board's FAREAS.DAT"},
      {!o.HeaderFile.empty(), o.HeaderFile.typed, "the header file " + o.HeaderFile.shown},
      {!o.FooterFile.empty(), o.FooterFile.typed, "the footer file " + o.FooterFile.shown},
      {o.AvoidActive && !o.AvoidFile.empty(), o.AvoidFile.typed, "the avoid list " + o.AvoidFile.shown},
      {o.IncludeActive && !o.IncludeFile.empty(), o.IncludeFile.typed, "the include list " + o.IncludeFile.shown},
  };
  for (const Input& input : inputs) {
    if (input.used && platform::SameFile(platform::IdentityOf(input.typed), listing)) {
      Refuse(o, input.typed, input.what);
    }
  }
}

}  // namespace run
