// The listing file: its large write buffer, the name it goes by in messages
// and the order of creating, writing, closing and abandoning it, and where
// it stands (being written, going into place, in place), which decides how
// a signal or the end of the run treats it. The host (listing_posix.cpp,
// listing_win.cpp) writes the listing to a temporary file and puts it in
// place only when it is complete, so a run that ends early leaves the old
// listing exactly as it was.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

constexpr size_t kListingBufferSize = 1 << 20;

struct ListingState {
  bool open = false;
  std::string typed_name;
  size_t used = 0;  // bytes waiting in the buffer
};

ListingState g_listing;
FileId g_replaced;  // the file the open listing replaces
// Shared with the signal handlers (the console's handler thread on Windows).
std::atomic<int> g_phase{internal::kListingWriting};
static_assert(std::atomic<int>::is_always_lock_free);
std::string g_display_name;
std::unique_ptr<char[]> g_buffer;  // allocated once, kept across runs

std::string NameForMessages() { return g_display_name.empty() ? g_listing.typed_name : g_display_name; }

// Every failure to get the listing onto the disk is a disk write error.
[[noreturn]] void WriteFailed() { RuntimeError(dos::kDiskWrite, "writing " + NameForMessages()); }

void FlushBuffer() {
  if (g_listing.used > 0 && !internal::HostWriteListing(std::string_view(g_buffer.get(), g_listing.used))) {
    WriteFailed();
  }
  g_listing.used = 0;
}

}  // namespace

void internal::SetListingPhase(ListingPhase phase) noexcept { g_phase = phase; }

internal::ListingPhase internal::CurrentListingPhase() noexcept { return static_cast<ListingPhase>(g_phase.load()); }

void internal::AbortListing() noexcept {
  if (g_listing.open) HostAbortListing();
  g_listing.open = false;
  g_listing.used = 0;
  g_replaced = FileId{};
  SetListingPhase(kListingWriting);
}

int CreateListing(std::string_view typed_name) {
  internal::AbortListing();
  g_listing.typed_name = std::string(typed_name);
  const std::string host_path = HostPath(typed_name);
  const FileId replaced = internal::HostIdentity(host_path);
  const int error = internal::HostCreateListing(host_path);
  if (error != 0) return error;
  g_replaced = replaced;
  g_listing.open = true;
  g_listing.used = 0;
  if (!g_buffer) g_buffer = std::make_unique<char[]>(kListingBufferSize);
  return 0;
}

void ListingWrite(std::string_view bytes) {
  if (!g_listing.open) return;
  // A piece as large as the buffer goes to the system as it is, without a copy.
  if (bytes.size() >= kListingBufferSize / 4) {
    FlushBuffer();
    if (!internal::HostWriteListing(bytes)) WriteFailed();
    return;
  }
  while (!bytes.empty()) {
    if (g_listing.used == kListingBufferSize) FlushBuffer();
    const size_t take = std::min(bytes.size(), kListingBufferSize - g_listing.used);
    std::memcpy(g_buffer.get() + g_listing.used, bytes.data(), take);
    g_listing.used += take;
    bytes.remove_prefix(take);
  }
}

FileId ListingFileId() { return g_replaced; }

void CloseListing() {
  if (!g_listing.open) return;
  FlushBuffer();
  // A Ctrl-C that came while the listing was written still keeps the old one.
  ConsoleCheckBreak();
  const internal::PlaceResult placed = internal::HostCloseListing();
  g_listing.open = false;
  g_listing.used = 0;
  if (placed.error != 0) {
    if (placed.incomplete) {
      WarnLine("veskarin: the listing " + NameForMessages() +
               " is incomplete: copying the new listing over the old one broke off");
    }
    RuntimeError(placed.error, "writing " + NameForMessages());
  }
  internal::SetListingPhase(internal::kListingPlaced);
}

void SetListingDisplayName(std::string_view dos_name) { g_display_name = std::string(dos_name); }

}  // namespace platform
