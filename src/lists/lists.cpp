#include "lists/lists.h"

#include "console/console.h"
#include "hostdata/textfile.h"

namespace lists {

AreaNameList AvoidList;
AreaNameList IncludeList;

namespace {
hostdata::TextFile g_list_file;
}  // namespace

void LoadAreaList(AreaNameList& list, const std::string& file_name, const std::string& typed_name, bool& active) {
  for (std::string& entry : list.entries) entry.clear();
  if (g_list_file.Open(typed_name) != 0) {
    console::WritePipe("|13" + file_name + " |05not found - scanning all areas.", true);
    active = false;
    return;
  }
  g_list_file.path = file_name;
  int stored = 0;
  std::string line;
  while (stored < kListEntries && !g_list_file.AtEnd()) {
    g_list_file.ReadLine(line, kEntryLength);
    for (char& c : line) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (line.empty() || line[0] == ';') continue;
    list.entries[stored++] = line;
  }
  g_list_file.Close();
}

bool AreaInList(const AreaNameList& list, std::string_view area_name) {
  for (const std::string& entry : list.entries) {
    if (!entry.empty() && entry == area_name) return true;
  }
  return false;
}

void ResetLists() {
  for (std::string& entry : AvoidList.entries) entry.clear();
  for (std::string& entry : IncludeList.entries) entry.clear();
}

}  // namespace lists
