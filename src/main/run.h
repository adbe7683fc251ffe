// The run from start to finish: options, the FAREAS.DAT check, the listing
// file, banner, header, area list, option summary, the area pass, footer and
// the closing lines. Every end of the run comes out as an exit status.
#pragma once

#include <string>
#include <vector>

namespace run {

/// Runs the whole program on the arguments (without the program name) and
/// returns its exit status; process-wide state is reset first, so tests and
/// fuzz targets may call it many times in one process.
int RunProgram(const std::vector<std::string>& args);

}  // namespace run
