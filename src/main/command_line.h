// The command line, the program's only configuration: two file names, the
// board's switches (/X, -U, ...) and the program's own long options.
#pragma once

#include <string>
#include <vector>

#include "options/options.h"

namespace run {

/// Fills `options`, which holds the defaults, from the arguments (without
/// the program name). Long options ("--name" or "--name=value") may stand
/// anywhere, and "--" ends them; the first two other arguments are the
/// file names, the rest the board's switches. May end the run: with the
/// usage screen, the /X-with-/I conflict, a long option that is unknown or
/// wrongly given, or two of --utf8, --html and --json (status 1), or with
/// --help or --version (status 0).
void ParseCommandLine(const std::vector<std::string>& args, options::Options& options);

}  // namespace run
