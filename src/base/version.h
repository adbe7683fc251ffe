// The program's name, version and release date as its fixed texts show
// them (the banner, the usage screen, the error heading, the listing's
// closing line). The shown version stays "1.02"; the package version,
// CMake's project version, is a separate number that may move on.
#pragma once

#include <string_view>

namespace base {

constexpr std::string_view kVersion = "1.02";
constexpr std::string_view kReleaseDate = "01/09/97";

/// The credit line of the banner, the usage screen and the listing's last line.
constexpr std::string_view kCreditLine = "Rebuilt in 2026 for Linux and Windows";

}  // namespace base
