// The area selection lists: up to 50 upper-cased area base names read from
// a text file, and the exact, case-sensitive membership test.
#pragma once

#include <string>
#include <string_view>

#include "options/options.h"

namespace lists {

constexpr int kListEntries = 50;
constexpr size_t kEntryLength = 8;

struct AreaNameList {
  std::string entries[kListEntries];  ///< entries 1 to n in file order; the rest empty
};

/// Fills `list` from the file. When it cannot be opened, shows the "not
/// found" message and returns false (the caller then turns the list's
/// switch off); a read failure ends the run.
bool LoadAreaList(AreaNameList& list, const options::FileName& file);

/// True when `area_name` equals a stored entry (same length and bytes).
bool AreaInList(const AreaNameList& list, std::string_view area_name);

}  // namespace lists
