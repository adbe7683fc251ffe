// The listing file: the name it goes by in messages, the order of
// creating, writing, closing and abandoning it, and where it stands (being
// written, going into place, in place), which decides how a signal or the
// end of the run treats it. The listing module gathers the listing's text
// into large pieces; each piece goes to the system as it comes. The host
// (listing_posix.cpp, listing_win.cpp) writes the listing to a temporary
// file and puts it in place only when it is complete, so a run that ends
// early leaves the old listing exactly as it was.

#include <atomic>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

struct ListingState {
  bool open = false;
  std::string shown_name;  // what console messages call it
  std::string host_path;   // what standard error calls it
  FileId replaced;         // the file the open listing replaces
};

ListingState g_listing;
// Shared with the signal handlers (the console's handler thread on Windows).
std::atomic<int> g_phase{internal::kListingWriting};
static_assert(std::atomic<int>::is_always_lock_free);

[[noreturn]] void WriteFailed(const std::string& reason) {
  RuntimeError(dos::kDiskWrite, "writing " + g_listing.shown_name, Failure{g_listing.host_path, reason});
}

}  // namespace

void internal::SetListingPhase(ListingPhase phase) noexcept { g_phase = phase; }

internal::ListingPhase internal::CurrentListingPhase() noexcept { return static_cast<ListingPhase>(g_phase.load()); }

void internal::AbortListing() noexcept {
  if (g_listing.open) HostAbortListing();
  g_listing.open = false;
  g_listing.replaced = FileId{};
  SetListingPhase(kListingWriting);
}

bool IsStandardOutput(const std::string& host_path) {
  return host_path == "-" || internal::HostIsStandardOutput(host_path);
}

FileId ListingTargetId(const std::string& host_path) {
  return IsStandardOutput(host_path) ? internal::HostStandardOutputId() : IdentityOf(host_path);
}

int CreateListing(const std::string& host_path, std::string_view shown_name, std::string_view message_path,
                  Failure* failure) {
  internal::AbortListing();
  g_listing.shown_name = std::string(shown_name);
  if (IsStandardOutput(host_path)) {
    g_listing.host_path = "standard output";
    const int error = internal::HostCreateStandardOutputListing();
    if (error != 0) {
      if (failure != nullptr) *failure = Failure{g_listing.host_path, internal::LastFailureReason()};
      return error;
    }
    g_listing.replaced = internal::HostStandardOutputId();
    g_listing.open = true;
    return 0;
  }
  g_listing.host_path = std::string(message_path);
  const FileId replaced = internal::HostIdentity(host_path);
  const int error = internal::HostCreateListing(host_path);
  if (error != 0) {
    if (failure != nullptr) *failure = Failure{g_listing.host_path, internal::LastFailureReason()};
    return error;
  }
  g_listing.replaced = replaced;
  g_listing.open = true;
  return 0;
}

void ListingWrite(std::string_view bytes) {
  if (!g_listing.open || bytes.empty()) return;
  // Every failure to get the listing onto the disk is a disk write error.
  if (!internal::HostWriteListing(bytes)) WriteFailed(internal::LastFailureReason());
}

FileId ListingFileId() { return g_listing.replaced; }

void CloseListing() {
  if (!g_listing.open) return;
  // A Ctrl-C that came while the listing was written still keeps the old one.
  ConsoleCheckBreak();
  const internal::PlaceResult placed = internal::HostCloseListing();
  g_listing.open = false;
  if (placed.error != 0) {
    internal::WriteRuntimeError(placed.error, "writing " + g_listing.shown_name);
    WarnFailure(Failure{g_listing.host_path, internal::LastFailureReason()});
    if (placed.incomplete) {
      WarnLine("veskarin: " + g_listing.host_path +
               ": the listing is incomplete: copying the new listing over the old one broke off");
    }
    EndRun(placed.error);
  }
  internal::SetListingPhase(internal::kListingPlaced);
}

}  // namespace platform
