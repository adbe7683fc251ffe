// What the signal handlers (the console's handler thread on Windows)
// reach, in one place: the listing's phase, the temporary file to remove,
// a pending Ctrl-C and whether colours were set. The placement sets the
// phase and the temporary's name; the handlers read them.

#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {

internal::SignalReach internal::g_signal_reach;

void SetListingPhase(ListingPhase phase) noexcept { internal::g_signal_reach.listing_phase = phase; }

ListingPhase CurrentListingPhase() noexcept {
  return static_cast<ListingPhase>(internal::g_signal_reach.listing_phase.load());
}

void internal::ResetSignalReach() noexcept {
  g_signal_reach.temporary_set = false;
  g_signal_reach.listing_phase = kListingWriting;
  g_signal_reach.break_pending = false;
  g_signal_reach.colour_emitted = false;
}

}  // namespace platform
