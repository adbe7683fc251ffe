// The two summaries after the last area: the grand total of the online
// files listed, and the ranked table of the most downloaded files on the
// board, fed with every file record the area pass reads.
#pragma once

#include <cstdint>
#include <string_view>

#include "render/render.h"

namespace listing {

/// The ranking and the slot an entry is pushed into.
constexpr int kTopSlots = 51;

/// One slot, with fixed storage so that ranking a file allocates nothing.
struct TopEntry {
  uint8_t name_length = 0;
  char name[12];
  uint16_t downloads = 0;
  uint8_t area_length = 0;
  char area[40];  ///< the area's name as stored
  uint8_t base_length = 0;
  char base[8];
  int32_t area_number = -1;   ///< the area's place among the areas selected
  int32_t entry_number = -1;  ///< the file's entry among the area's entries, -1 when it is not listed
};

/// The table and the grand totals, for one run.
struct Summaries {
  TopEntry slots[kTopSlots + 1];  ///< slots 1 to 51; slot 0 unused
  int32_t grand_files = 0;        ///< online files listed, with 32-bit wrap-around
  int64_t grand_bytes = 0;        ///< their sizes, in 64 bits
};

/// Empties the table and sets the grand totals to 0.
void ResetTopTable(Summaries& summaries);

/// False when a file of `downloads` downloads cannot rank among the first
/// `top_count`: the counts never increase down the ranking, so a file below
/// the last ranked count is below all of them. Asked before OfferTopEntry,
/// whose arguments cost more to form than most files take to turn down.
inline bool MayRank(const Summaries& summaries, int top_count, uint16_t downloads) {
  return summaries.slots[top_count].downloads <= downloads;
}

/// Ranks a file among the first `top_count`: it goes above every entry
/// whose count is not above its own.
/// `area_number` and `entry_number` say where its entry is (a site links the
/// table's rows to their entries).
void OfferTopEntry(Summaries& summaries, int top_count, std::string_view file_name, uint16_t downloads,
                   std::string_view area_name, std::string_view area_base, int32_t area_number = -1,
                   int32_t entry_number = -1);

/// Adds an area's online-file count and byte total to the grand totals.
void AddToGrandTotals(Summaries& summaries, int32_t file_count, int64_t byte_count);

/// The table's first `count` rows, as the listing shows them: `areas`
/// holds the areas' texts that the rows point into.
struct TopRows {
  render::TopRow rows[kTopSlots];
  char areas[kTopSlots][255];
};
void FormTopRows(const Summaries& summaries, int count, TopRows& rows);

}  // namespace listing
