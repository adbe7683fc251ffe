// The area selection lists: up to 50 upper-cased area base names read from
// a text file, and the exact, case-sensitive membership test.
#pragma once

#include <string>
#include <string_view>

namespace lists {

constexpr int kListEntries = 50;
constexpr size_t kEntryLength = 8;

struct AreaNameList {
  std::string entries[kListEntries];  ///< entries 1 to n in file order; the rest empty
};

extern AreaNameList AvoidList;
extern AreaNameList IncludeList;

/// Fills `list` from the file; when it cannot be opened, shows the "not
/// found" message and turns `active` off. A read failure ends the run.
/// `typed_name` is the name as typed, the spelling the file is looked up by.
void LoadAreaList(AreaNameList& list, const std::string& file_name, const std::string& typed_name, bool& active);

/// True when `area_name` equals a stored entry (same length and bytes).
bool AreaInList(const AreaNameList& list, std::string_view area_name);

/// Empties both lists (the start of a run).
void ResetLists();

}  // namespace lists
