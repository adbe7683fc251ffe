// The check that the listing is none of the board's files.
#pragma once

#include "options/options.h"

namespace run {

/// Ends the run with the start-up failure "Error creating <listing>"
/// (status 3) when the listing's name leads to FAREAS.DAT, the header,
/// footer or list files. Done before the listing is created.
void RefuseBoardFileAsListing(const options::Options& options);

}  // namespace run
