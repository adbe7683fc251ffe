// --strict: a run that reported anything it skipped or ignored (a list,
// header or footer file not found, an area or its extended descriptions
// that could not be read, an argument the command line ignores) does not
// put its listing in place, so that a nightly job never publishes a
// listing that its sysop did not mean.
#pragma once

#include <string>

#include "options/options.h"
#include "placement/placement.h"

namespace run {

/// What became of a listing that the run ends early, without putting it in
/// place: "the old listing is kept", or "no listing was written" when there
/// was none before or it goes to standard output.
std::string UnplacedListing(const options::Options& options, const placement::Listing& listing);

/// With --strict, after the listing is complete and before it goes into
/// place: when the run reported any problem, one summary line on standard
/// error (each problem has had its own) and the run ends with status 65,
/// the old listing kept.
void EndIfStrictAndReported(const options::Options& options, const placement::Listing& listing);

}  // namespace run
