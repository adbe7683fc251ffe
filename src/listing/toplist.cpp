#include "listing/toplist.h"

#include <algorithm>
#include <cstring>

#include "console/text.h"
#include "listing/output.h"
#include "main/options.h"

namespace listing {

namespace {

constexpr int kTopSlots = 51;  // the ranking plus the slot an entry is pushed into

// One slot, with fixed storage so that ranking a file allocates nothing.
struct TopEntry {
  uint8_t name_length = 0;
  char name[12];
  uint16_t downloads = 0;
  uint8_t area_length = 0;
  char area[40];
};

TopEntry g_top[kTopSlots + 1];  // slots 1 to 51; slot 0 unused
int32_t g_grand_files = 0;
int64_t g_grand_bytes = 0;

std::string_view NameOf(const TopEntry& e) { return {e.name, e.name_length}; }
std::string_view AreaOf(const TopEntry& e) { return {e.area, e.area_length}; }

}  // namespace

void ResetTopTable() {
  for (TopEntry& e : g_top) e = TopEntry{};
  g_grand_files = 0;
  g_grand_bytes = 0;
}

void OfferTopEntry(std::string_view file_name, uint16_t downloads, std::string_view area_name) {
  int count = run::RunOptions.TopCount;
  // The counts never increase down the ranking, so a file below the last
  // ranked count is below all of them.
  if (g_top[count].downloads > downloads) return;
  for (int i = 1; i <= count; ++i) {
    if (g_top[i].downloads > downloads) continue;
    for (int j = count; j >= i; --j) g_top[j + 1] = g_top[j];
    TopEntry& slot = g_top[i];
    slot.name_length = static_cast<uint8_t>(std::min<size_t>(file_name.size(), sizeof slot.name));
    std::memcpy(slot.name, file_name.data(), slot.name_length);
    slot.downloads = downloads;
    console::Text255 stripped = console::StripCodes(area_name);
    slot.area_length = static_cast<uint8_t>(std::min<size_t>(stripped.length, sizeof slot.area));
    std::memcpy(slot.area, stripped.chars, slot.area_length);
    return;
  }
}

void AddToGrandTotals(int32_t file_count, int64_t byte_count) {
  // The file count adds with 32-bit wrap-around; the byte total is 64-bit,
  // so boards holding more than 2 GiB show their true size.
  g_grand_files = static_cast<int32_t>(static_cast<uint32_t>(g_grand_files) + static_cast<uint32_t>(file_count));
  g_grand_bytes += byte_count;
}

void WriteGrandTotal() {
  if (!run::RunOptions.AreaTotals) return;
  PutRepeated('\xC4', 79);
  EndLine();
  Put("Total Online Files: ");
  Put(console::IntText(g_grand_files).View());
  Put(" files / ");
  Put(console::CommaNumber(g_grand_bytes).View());
  Put(" bytes");
  EndLine();
}

void WriteTopList() {
  const run::Options& options = run::RunOptions;
  if (!options.TopList) return;
  if (options.AreaTotals) EndLine();
  PutRepeated('\xC4', 79);
  EndLine();
  Put("Top ");
  Put(console::IntText(options.TopCount).View());
  Put(" Downloaded Files:");
  EndLine();
  Put("Rank  Filename.Ext  Area                                      Downloads");
  EndLine();
  PutRepeated('\xC4', 4);
  Put("  ");
  PutRepeated('\xC4', 12);
  Put("  ");
  PutRepeated('\xC4', 40);
  Put("  ");
  PutRepeated('\xC4', 9);
  EndLine();
  for (int k = 1; k <= options.TopCount; ++k) {
    const TopEntry& slot = g_top[k];
    console::Text255 area = console::StripCodes(AreaOf(slot));
    PutRight(console::IntText(k).View(), 4);
    Put("  ");
    PutRight(NameOf(slot), 12);
    Put("  ");
    Put(area.View());
    PutRight(console::IntText(slot.downloads).View(), 51 - area.length);
    EndLine();
  }
}

}  // namespace listing
