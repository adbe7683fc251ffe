// The listing body: one boxed section per selected file area, in the order
// of FAREAS.DAT, each file's entry with its optional lines, the area totals,
// and after the last area the grand total and the top-downloads table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/text.h"
#include "datetime/datetime.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "listing/toplist.h"
#include "lists/lists.h"
#include "options/options.h"
#include "placement/placement.h"
#include "platform/platform.h"
#include "render/output.h"
#include "render/site.h"
#include "work/work.h"

namespace listing {

/// The values of the area being processed, set afresh for every area record.
struct AreaPassState {
  int32_t AreaNumber = 0;        ///< the area's place among the areas selected, from 0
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
  /// The whole file where its read buffer holds all of it, so that the
  /// chains can be walked by a thread beside the run; null otherwise.
  const unsigned char* whole = nullptr;
  int64_t records = 0;  ///< whole records the file holds, up to the 2^31st
};

/// The files of one area's turn: its .FB, read by the run as the pass
/// comes to it, and its .FBE for the chains. An area's files stay open
/// until its last piece is in the listing; the pass keeps two, so that the
/// next area can begin meanwhile.
struct AreaFiles {
  hostdata::RecordFile fb;
  ExtChains ext;
  /// The .FBE read ahead with the .FB (held whole, AreaLoad), until the
  /// area's first chain opens it from here; or, when the lookup ahead
  /// found no .FBE, why its open failed.
  platform::InputFile ext_ahead;
  bool ext_ahead_missing = false;
  platform::Failure ext_ahead_failure;
};

/// An area's files read ahead by a worker while the run reads the areas
/// before it: its .FB looked up (in lookups of the worker's own) and read
/// whole, and its .FBE too when extended descriptions are listed and a
/// record leads into it; each is let go of once read, so that a load holds
/// no descriptor. A load that read the .FB is used: the run takes it as if
/// it had opened the files then, and opens a .FBE too large to be held
/// (kMostExtBytes) at the area's first chain itself, as it would have;
/// a .FBE that the lookup found missing is taken with its failure, for the
/// area's message. Anything else (a .FB that cannot be opened or read, or
/// is larger than kMostBytes, a .FBE that cannot be opened) the run meets
/// itself as it comes to the area, as without the reading ahead.
struct AreaLoad {
  static constexpr int64_t kMostBytes = 32 * 1024;     ///< a .FB read ahead holds at most
  static constexpr int64_t kMostExtBytes = 16 * 1024;  ///< ... and a .FBE
  hostdata::AreaRecord area;                           ///< the area record it was made for
  int32_t area_index = -1;                             ///< ... and its place in FAREAS.DAT
  bool loaded = false;                                 ///< the .FB is held whole in `fb`
  bool ext_held = false;                               ///< ... and the .FBE in `ext`
  bool ext_missing = false;                            ///< ... or the lookup found no .FBE (`ext.failure` says so)
  platform::InputFile fb;
  platform::InputFile ext;
};

/// A few areas in a row read ahead in one task, one after the other, with
/// lookups of the task's own (the batches run side by side). A batch takes
/// as many areas as hold about kBatchBytes of files together, judged by
/// the last batch the run took: kFewestAreas of large areas, up to kAreas
/// of small ones, whose reading costs less than the wake of the worker
/// that reads them.
struct AreaLoads {
  static constexpr int32_t kAreas = 24;
  static constexpr int32_t kFewestAreas = 6;
  static constexpr int64_t kBatchBytes = 48 * 1024;
  work::Task task;
  dospath::OwnLookups lookups;
  bool extended = false;  ///< extended descriptions are listed
  AreaLoad loads[kAreas];
  int32_t count = 0;  ///< the loads it makes
  int32_t next = 0;   ///< the first not yet taken by the run
  bool taken = false;
};

struct Pass;

/// A stretch of an area's file records whose entries are formatted apart
/// from the run, into an output of their own (or straight into the
/// listing's, when the run formats them itself as it takes them), and then
/// taken into the listing in order. The run reads the records, offers them
/// to the top-downloads table, counts them and opens the .FBE as they come;
/// the piece only formats.
struct Piece {
  static constexpr int32_t kRecords = 512;
  /// A piece that holds a whole area lets go of the area's files when the
  /// area is read, when its .FBE (if one is open) is held whole and no
  /// larger than this: its bytes are copied into the piece.
  static constexpr int64_t kExtCopied = 32 * 1024;
  /// Fewer records than this are formatted by the run itself: waking a
  /// worker for them costs about what they take to format.
  static constexpr int32_t kFewRecords = 128;
  /// ... or than this, for a piece that holds a whole area let go of,
  /// which waits for a worker among others.
  static constexpr int32_t kFewRecordsLetGo = 32;
  // Per record: the file is listed, its chain is walked, the column
  // header goes before it (new files only), it counts as new (known for a
  // JSON document and with /N), its chain is not walked because the
  // area's .FBE could not be opened.
  static constexpr uint8_t kListed = 1;
  static constexpr uint8_t kWalks = 2;
  static constexpr uint8_t kHeaderBefore = 4;
  static constexpr uint8_t kNew = 8;
  static constexpr uint8_t kExtUnreadable = 16;

  work::Task task;
  const Pass* pass = nullptr;
  AreaFiles* files = nullptr;  ///< those of the piece's area
  /// The area's box and column header (or the note that it has no files)
  /// go before the piece's entries, when the piece starts the area.
  bool starts_area = false;
  console::Text255 area_name;
  std::string area_stored;  ///< the area's name as stored (a JSON document gives it)
  std::string area_base;
  bool no_files = false;
  bool column_header = false;
  /// The area's end goes after them, when the piece ends the area; the
  /// area's files are closed then.
  bool ends_area = false;
  bool no_new_files = false;
  render::AreaEnd area_end;
  int32_t count = 0;
  hostdata::FileRecord records[kRecords];
  uint8_t flags[kRecords] = {};
  /// The console's line (and standard error's) that an entry of the piece
  /// gave rise to: that the area's .FBE could not be opened. It is shown
  /// when the piece is taken, after everything before the piece.
  bool noted = false;
  std::string note;
  platform::Failure note_failure;
  int32_t listed = 0;      ///< entries it lists
  bool first_file = true;  ///< no file of the area was listed before it
  bool walks = false;      ///< some chain is walked
  /// The area's files were let go of when the area was read (a piece that
  /// holds a whole small area): what its chains and a failure to close the
  /// files need is kept here, as the area's files go on to the next areas.
  bool let_go = false;
  std::vector<unsigned char> ext_copy;
  std::string ext_shown_path;
  std::string ext_host_path;
  int close_error = 0;  ///< closing the area's files failed: the run ends when the piece is taken
  std::string close_what;
  platform::Failure close_failure;
  /// The .FBE held whole (null: the run reads it as it formats the piece).
  const unsigned char* ext_whole = nullptr;
  int64_t ext_size = 0;
  int64_t ext_records = 0;
  render::Output out;
  render::site::EntryParts site_parts;  ///< what placing its entries on a site's pages takes
  render::Output* target = nullptr;     ///< where its entries go: `out`, or the listing's own
  ChainVisits chain;
  /// A chain that led out of the .FBE file: the run ends with a disk read
  /// error there once everything before it is in the listing.
  bool failed = false;
  int failed_error = 0;
  int32_t failed_index = 0;
  std::string failed_reason;
};

/// What the area pass owns for one run: the record files and the buffer of
/// each record kind, the .FBE chains and the two summaries.
struct PassState {
  hostdata::RecordFile area_file;
  hostdata::AreaRecord area;
  hostdata::FileRecord file;
  AreaFiles area_files[2];
  size_t area_slot = 0;  ///< the area files of the area being read
  Summaries summaries;
  TopRows top_rows;
  datetime::KeptDayStart today;  ///< the start of today, for the new-files test
  /// The pieces of file entries, made as they are first needed. The
  /// pieces out (handed out, or waiting for the run to format them) are in
  /// a ring, oldest first; a free one is taken from the top of the free
  /// pieces, where the last one taken into the listing lies, so that no
  /// more pieces take memory than are out at once.
  static constexpr size_t kPiecesOut = 32;
  std::vector<std::unique_ptr<Piece>> pieces;
  std::vector<Piece*> free_pieces;
  Piece* out[kPiecesOut] = {};
  size_t oldest_out = 0;
  size_t pieces_out = 0;
  size_t piece_limit = 1;    ///< pieces out at most
  size_t records_out = 0;    ///< in the pieces out
  size_t records_limit = 0;  ///< records out at most
  int workers = 1;           ///< the workers the pass may start
  /// The areas read ahead, in batches handed out in the order of their
  /// area records and taken in that order, the oldest first. Only with
  /// workers, and descriptors to spare for them.
  static constexpr size_t kLoadBatches = 4;
  AreaLoads load_batches[kLoadBatches];
  size_t oldest_batch = 0;
  size_t batches_out = 0;
  int32_t next_load = 0;                          ///< the next area record to read ahead
  int32_t batch_areas = AreaLoads::kFewestAreas;  ///< the areas of the next batch
  bool loads_ahead = false;
  /// A batch has been taken: until then one is out at a time, so that the
  /// first scans of the board's large directories are shared, not made by
  /// every batch at once.
  bool loads_begun = false;
};

/// Everything the area pass works with: the options and lists it reads,
/// the state it owns and the listing it writes.
struct Pass {
  const options::Options& options;
  const lists::AreaNameList& avoid_list;
  const lists::AreaNameList& include_list;
  PassState& state;
  render::Output& out;
  const placement::Listing& listing;  ///< the listing being written, never to be read from
  work::Pool& pool;                   ///< the run's workers, which format the pieces
  int workers = 1;                    ///< ... and how many it has at most (--jobs)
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

/// What the avoid or include list makes of an area record.
enum class Selection { kProcess, kAvoid, kPassOver };
Selection SelectArea(const Pass& pass, const hostdata::AreaRecord& area);

/// Starts the run's workers, unless they are there: false when no thread
/// can be had, the pass then doing every task itself (it formats every
/// piece and reads nothing ahead).
bool StartWorkers(const Pass& pass);

// --- The areas read ahead (area_loads.cpp) ---

/// Readies the loads for a pass: none without workers, or where the run
/// may not open 16 files more than it has workers.
void StartLoads(const Pass& pass);
/// Hands out the reading ahead of the areas from area record `from` on that
/// the pass lists, as far as the batches and FAREAS.DAT's read buffer reach.
void LoadAhead(const Pass& pass, int32_t from);
/// Opens the area's .FB (and keeps its .FBE, or that it is missing, in
/// `files`) from the load of area record `area_index`, when one read it:
/// true then; false for the run to open them itself. What `files` kept
/// ahead for the area before goes first.
bool TakeLoad(const Pass& pass, const hostdata::AreaRecord& area, int32_t area_index, AreaFiles& files,
              const std::string& fb_path);
/// Drops the loads not taken, at the end of the pass.
void DropLoads(const Pass& pass);

/// Takes the record at the piece's end into it: offers it to the
/// top-downloads table, counts it when it is listed, and opens the area's
/// .FBE at the first chain to walk.
void AddToPiece(const Pass& pass, const hostdata::AreaRecord& area, AreaPassState& state, Piece& piece);
/// Formats the piece's entries (the task of a piece).
void FormatPiece(void* piece);
/// Puts everything before the piece's end into the listing, the piece's
/// records too, before the run ends for a fault met on the way.
void SettleBeforeTheEnd(const Pass& pass, Piece& piece);
/// Ends the run as the piece's chain read did, if it failed.
void EndIfPieceFailed(const Piece& piece);

/// Closes the area's .FBE file if an entry left it open.
void CloseExtFile(ExtChains& ext);
/// Takes every piece handed out into the listing, in order: before the
/// pass shows anything on the console or ends the run, so that what came
/// before is in the listing and every fault before it has ended the run.
void TakeAllPieces(const Pass& pass);

/// Ends the run as a listing that cannot be created when an input the run
/// is about to read is the file the listing replaces.
void RefuseListingAsInput(const Pass& pass, const platform::InputFile& input, std::string_view what);

}  // namespace listing
