// The listing body: one boxed section per selected file area, in the order
// of FAREAS.DAT, each file's entry with its optional lines, the area totals,
// and after the last area the grand total and the top-downloads table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datetime/datetime.h"
#include "hostdata/records.h"
#include "render/output.h"
#include "listing/toplist.h"
#include "lists/lists.h"
#include "options/options.h"
#include "platform/platform.h"

namespace listing {

/// The values of the area being processed, set afresh for every area record.
struct AreaPassState {
  int32_t AreaFileCount = 0;     ///< online files listed in this area
  int64_t AreaByteCount = 0;     ///< their sizes, summed in 64 bits
  int32_t EntriesListed = 0;     ///< file entries written, offline ones too
  bool HasRecords = true;        ///< cleared when the first file record cannot be read
  bool ExtErrorPending = true;   ///< the .FBE open failure is not yet reported
  bool ExtNotFound = false;      ///< this turn's lookup found no .FBE: it is not tried again
  bool NewHeaderPending = true;  ///< with NewOnly, the column header is not yet written
  std::string ExtPath;           ///< the area's .FBE path, built at its first use
};

/// The records of .FBE chains that the current file's chain has visited,
/// one bit per record, so that a chain leading back to one of them ends
/// there. All bits are clear between two files: the first records a chain
/// visits are noted, so that only their bits need clearing, and a longer
/// chain clears them all.
struct ChainVisits {
  static constexpr size_t kNotedVisits = 16;
  std::vector<uint64_t> visited;
  int64_t records = 0;  ///< whole records the open file holds
  int32_t noted[kNotedVisits] = {};
  size_t visits = 0;  ///< records the current chain has visited
};

/// The area's .FBE file as its entries walk their chains: it stays open
/// from its first successful open to the end of the area's turn (a failed
/// open is tried again for each later file).
struct ExtChains {
  hostdata::RecordFile file;
  hostdata::ExtDescRecord record;
  ChainVisits chain;
};

/// What the area pass owns for one run: the record files and the buffer of
/// each record kind, the .FBE chains and the two summaries.
struct PassState {
  hostdata::RecordFile area_file;
  hostdata::RecordFile fb_file;
  hostdata::AreaRecord area;
  hostdata::FileRecord file;
  ExtChains ext;
  Summaries summaries;
  TopRows top_rows;
  datetime::KeptDayStart today;  ///< the start of today, for the new-files test
};

/// Everything the area pass works with: the options and lists it reads,
/// the state it owns and the listing it writes.
struct Pass {
  const options::Options& options;
  const lists::AreaNameList& avoid_list;
  const lists::AreaNameList& include_list;
  PassState& state;
  render::Output& out;
};

/// What the pass found of the areas it was to list.
struct AreaPassSummary {
  int32_t Selected = 0;           ///< areas that the lists did not leave out
  int32_t Unreadable = 0;         ///< of those, areas whose .FB could not be opened
  std::string RelativeDirectory;  ///< the directory of the first unreadable area stored relative
  std::string RelativeFbPath;     ///< that area's .FB path
};

/// Writes the listing body for every selected area; reads the host files.
AreaPassSummary GenerateListing(const Pass& pass);

/// Writes one file's lines and counts it into the area's totals.
void WriteFileEntry(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                    AreaPassState& state);

/// Closes the area's .FBE file if an entry left it open.
void CloseExtFile(ExtChains& ext);

/// Ends the run as a listing that cannot be created when an input the run
/// is about to read is the file the listing replaces.
void RefuseListingAsInput(const options::Options& options, const platform::InputFile& input, std::string_view what);

}  // namespace listing
