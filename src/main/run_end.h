// The end of the run, done where the run is driven: whatever layer ended
// it raised a base::RunEnd, and this does the ending.
#pragma once

#include "base/run_end.h"
#include "placement/placement.h"

namespace run {

/// Shows the end's run-time error line on the console and its lines on
/// standard error, gives up an unfinished listing (the old one stays),
/// finishes the console and returns the exit status: 0 once the listing is
/// in place, whatever ended the run after that.
int EndTheRun(base::RunEnd end, placement::Listing& listing);

}  // namespace run
