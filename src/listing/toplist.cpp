#include "listing/toplist.h"

#include <algorithm>
#include <cstring>

#include "console/text.h"

namespace listing {

namespace {

std::string_view NameOf(const TopEntry& e) { return {e.name, e.name_length}; }
std::string_view AreaOf(const TopEntry& e) { return {e.area, e.area_length}; }
std::string_view BaseOf(const TopEntry& e) { return {e.base, e.base_length}; }

// Copies `text` into a slot's field, as much of it as the field holds.
template <size_t N>
void Keep(char (&field)[N], uint8_t& length, std::string_view text) {
  length = static_cast<uint8_t>(std::min(text.size(), N));
  std::memcpy(field, text.data(), length);
}

}  // namespace

void ResetTopTable(Summaries& summaries) {
  for (TopEntry& e : summaries.slots) e = TopEntry{};
  summaries.grand_files = 0;
  summaries.grand_bytes = 0;
}

void OfferTopEntry(Summaries& summaries, int top_count, std::string_view file_name, uint16_t downloads,
                   std::string_view area_name, std::string_view area_base, int32_t area_number, int32_t entry_number) {
  TopEntry* slots = summaries.slots;
  if (!MayRank(summaries, top_count, downloads)) return;
  for (int i = 1; i <= top_count; ++i) {
    if (slots[i].downloads > downloads) continue;
    for (int j = top_count; j >= i; --j) slots[j + 1] = slots[j];
    TopEntry& slot = slots[i];
    Keep(slot.name, slot.name_length, file_name);
    slot.downloads = downloads;
    // The name as stored: the table's rows take its codes out.
    Keep(slot.area, slot.area_length, area_name);
    Keep(slot.base, slot.base_length, area_base);
    slot.area_number = area_number;
    slot.entry_number = entry_number;
    return;
  }
}

void AddToGrandTotals(Summaries& summaries, int32_t file_count, int64_t byte_count) {
  // The file count adds with 32-bit wrap-around; the byte total is 64-bit,
  // so boards holding more than 2 GiB show their true size.
  summaries.grand_files =
      static_cast<int32_t>(static_cast<uint32_t>(summaries.grand_files) + static_cast<uint32_t>(file_count));
  summaries.grand_bytes += byte_count;
}

void FormTopRows(const Summaries& summaries, int count, TopRows& rows) {
  for (int k = 1; k <= count; ++k) {
    const TopEntry& slot = summaries.slots[k];
    // The table shows the name stripped twice: a second pass of the
    // stripping can remove a code the first one left.
    char* area = rows.areas[k - 1];
    const char* end = console::StripCodesInto(area, AreaOf(slot));
    end = console::StripCodesInto(area, std::string_view(area, static_cast<size_t>(end - area)));
    rows.rows[k - 1] = render::TopRow{k,
                                      NameOf(slot),
                                      std::string_view(area, static_cast<size_t>(end - area)),
                                      slot.downloads,
                                      AreaOf(slot),
                                      BaseOf(slot),
                                      slot.area_number,
                                      slot.entry_number};
  }
}

}  // namespace listing
