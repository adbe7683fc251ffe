// The two summaries after the last area: the grand total of the online
// files listed, and the ranked table of the most downloaded files on the
// board, fed with every file record the area pass reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace listing {

/// Empties the table and sets the grand totals to 0.
void ResetTopTable();

/// Ranks a file: it goes above every entry whose count is not above its own.
void OfferTopEntry(std::string_view file_name, uint16_t downloads, std::string_view area_name);

/// Adds an area's online-file count and byte total to the grand totals.
void AddToGrandTotals(int32_t file_count, int64_t byte_count);

/// The grand-total block, when area totals are on.
void WriteGrandTotal();

/// The top-downloads block, when the top list is on.
void WriteTopList();

}  // namespace listing
