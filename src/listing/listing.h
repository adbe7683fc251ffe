// The listing body: one boxed section per selected file area, in the order
// of FAREAS.DAT, each file's entry with its optional lines, the area totals,
// and after the last area the grand total and the top-downloads table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hostdata/records.h"

namespace listing {

/// The values of the area being processed, set afresh for every area record.
struct AreaPassState {
  int32_t AreaFileCount = 0;     ///< online files listed in this area
  int64_t AreaByteCount = 0;     ///< their sizes, summed in 64 bits
  bool HasRecords = true;        ///< cleared when the first file record cannot be read
  bool ExtErrorPending = true;   ///< the .FBE open failure is not yet reported
  bool NewHeaderPending = true;  ///< with NewOnly, the column header is not yet written
  std::string ExtPath;           ///< the area's .FBE path, built at its first use
};

/// What the pass found of the areas it was to list.
struct AreaPassSummary {
  int32_t Selected = 0;           ///< areas that the lists did not leave out
  int32_t Unreadable = 0;         ///< of those, areas whose .FB could not be opened
  std::string RelativeDirectory;  ///< the directory of the first unreadable area stored relative
  std::string RelativeFbPath;     ///< that area's .FB path
};

/// Writes the listing body for every selected area; reads the host files.
AreaPassSummary GenerateListing();

/// Ends the run as a listing that cannot be created when an input the run
/// is about to read is the file the listing replaces.
void RefuseListingAsInput(const platform::FileId& input, std::string_view what);

/// Writes one file's lines and counts it into the area's totals.
void WriteFileEntry(const hostdata::AreaRecord& area, const hostdata::FileRecord& file, AreaPassState& state);

/// True when a file uploaded at `upload_date` counts as new.
bool IsNewFile(int32_t upload_date);

/// The date as MM/DD/YY.
void WriteShortDate(int32_t t);

/// The column header and its underline.
void WriteColumnHeader();

/// Closes the area's .FBE file if an entry left it open.
void CloseExtFile();

/// Closes the .FBE file without looking at the outcome.
void AbandonExtFile();

/// Closes every host file the pass may have left open when the run ended early.
void AbandonFiles();

}  // namespace listing
