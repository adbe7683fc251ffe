// The check that the listing is none of the board's files.
#pragma once

#include "options/options.h"

namespace run {

/// Ends the run with the start-up failure "Error creating <listing>"
/// (status 3) when the listing's name leads to a file the board names:
/// FAREAS.DAT, the header, footer and list files, and the .FB and .FBE of
/// every area record, selected or not, read by this run or not. Done once,
/// before the listing is created and before anything is written, so that
/// no file of the board is ever written over. The area files are only
/// asked for their identity, never opened. With --zip the same for the
/// listing's archive, which may not be the listing either.
void RefuseBoardFileAsListing(const options::Options& options);

}  // namespace run
