// The listing's layout, named once: the columns of an entry line (which the
// column header marks and the indented lines line up with), the width of
// the rules and boxes, and the columns of the top-downloads table.
#pragma once

namespace render::columns {

// An entry line: the file name in columns 1 to 12, the size right-aligned
// in 14 to 23, the date in 25 to 32, the description from column 35.
constexpr int kName = 12;
constexpr int kGapAfterName = 1;
constexpr int kSize = 10;
constexpr int kGapAfterSize = 1;
constexpr int kDate = 8;
constexpr int kGapAfterDate = 2;
constexpr int kDescription = 45;
/// Extended description lines, the uploader line and the download line
/// start their text where the description starts.
constexpr int kIndent = kName + kGapAfterName + kSize + kGapAfterSize + kDate + kGapAfterDate;

/// Rules and area boxes.
constexpr int kRule = 79;

// The top-downloads table: rank, file name and download count right-aligned,
// the area name left-aligned, two spaces between columns.
constexpr int kRank = 4;
constexpr int kTopName = 12;
constexpr int kTopArea = 40;
constexpr int kDownloads = 9;
constexpr int kTopGap = 2;

}  // namespace render::columns
