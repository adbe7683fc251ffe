/*
 * Loads area names from a text file into fixed slots, folded to ASCII upper case, and matches
 * names against them exactly, so a lookup needs its name in upper case too.
 */
#include "lists/lists.h"

#include "base/strings.h"
#include "console/console.h"
#include "hostdata/textfile.h"
#include "platform/platform.h"

namespace lists {

bool LoadAreaList(AreaNameList& list, const options::FileName& file) {
  // Cleared before the open, so a failed load leaves a list that matches nothing.
  for (std::string& entry : list.entries) entry.clear();
  hostdata::TextFile text;
  if (text.Open(file.typed, file.shown) != 0) {
    console::WritePipe("|13" + file.shown + " |05not found - scanning all areas.", true);
    platform::WarnFailure(text.file.failure);
    return false;
  }
  int stored = 0;
  std::string line;
  while (stored < kListEntries && !text.AtEnd()) {
    text.ReadLine(line, kEntryLength);
    base::AsciiUpperInPlace(line);
    // Skipped lines use up none of the kListEntries slots.
    if (line.empty() || line[0] == ';') continue;
    list.entries[stored++] = line;
  }
  text.Close();
  return true;
}

bool AreaInList(const AreaNameList& list, std::string_view area_name) {
  for (const std::string& entry : list.entries) {
    // Unused slots are empty; without this test an empty area name would match one.
    if (!entry.empty() && entry == area_name) return true;
  }
  return false;
}

}  // namespace lists
