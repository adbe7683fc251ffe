// One file's part of the area pass: whether it counts as new, the walk of
// its extended-description chain through the area's .FBE file, and its
// entry, formed once from the record and handed to the renderer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "console/console.h"
#include "console/text.h"
#include "datetime/datetime.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "listing/listing.h"
#include "render/render.h"

namespace listing {

namespace {

namespace offsets = hostdata::offsets;

constexpr int32_t kSecondsPerDay = 86400;

// Host text of a record (a description or an extended line, which the
// record has room behind for a whole console::kMarkedTextMax bytes) as the
// listing shows it: as stored when `raw` (/K), else without its colour
// codes, which are taken out into `stripped`.
static_assert(offsets::kFileDescription + 1 + console::kMarkedTextMax <= hostdata::kFileRecordSize);
static_assert(offsets::kExtLines + offsets::kExtLineStride * (offsets::kExtLineCount - 1) + 1 +
                  console::kMarkedTextMax <=
              hostdata::kExtRecordSize);
static_assert(offsets::kFileDescriptionCapacity <= console::kMarkedTextMax &&
              offsets::kExtLineCapacity <= console::kMarkedTextMax);
inline std::string_view ShownText(std::string_view text, bool raw, char (&stripped)[console::kMarkedTextMax]) {
  const uint64_t markers = raw ? 0 : console::MarkersIn(text.data(), text.size());
  if (markers == 0) return text;
  std::memcpy(stripped, text.data(), text.size());
  const char* end = console::StripMarkedCodes(stripped, text, markers);
  return {stripped, static_cast<size_t>(end - stripped)};
}

bool Visited(const ChainVisits& chain, int32_t index) {
  return index >= 0 && index < chain.records &&
         (chain.visited[static_cast<size_t>(index) / 64] >> (index % 64) & 1) != 0;
}

// `index` has just been read, so it is not negative.
void MarkVisited(ChainVisits& chain, int32_t index) {
  if (index >= chain.records) {  // the file has grown since it was opened
    chain.records = int64_t{index} + 1;
    chain.visited.resize(static_cast<size_t>((chain.records + 63) / 64), 0);
  }
  chain.visited[static_cast<size_t>(index) / 64] |= uint64_t{1} << (index % 64);
  if (chain.visits < ChainVisits::kNotedVisits) chain.noted[chain.visits] = index;
  ++chain.visits;
}

// Clears the bits the chain just walked has set: those of the records it
// noted, or every bit after a longer chain.
void ForgetChain(ChainVisits& chain) {
  if (chain.visits > ChainVisits::kNotedVisits) {
    std::fill(chain.visited.begin(), chain.visited.end(), 0);
  } else {
    for (size_t i = 0; i < chain.visits; ++i) {
      const auto index = static_cast<size_t>(chain.noted[i]);
      chain.visited[index / 64] &= ~(uint64_t{1} << (index % 64));
    }
  }
  chain.visits = 0;
}

// No visit noted, for a file of `records` records.
void StartVisits(ChainVisits& chain, int64_t records) {
  chain.records = records;
  chain.visited.assign(static_cast<size_t>((records + 63) / 64), 0);
  chain.visits = 0;
}

// Where the chain's next record lies: in the .FBE held whole, or read from
// the file by the run itself. Null when the index leads out of the file:
// the piece notes the failure.
const unsigned char* ExtRecord(Piece& piece, int32_t index) {
  ExtChains& ext = piece.files->ext;
  if (piece.ext_whole == nullptr) {
    // The run formats this piece itself; a read that fails ends the run here.
    return ext.file.ReadInPlace(index, ext.record.bytes);
  }
  const unsigned char* at =
      hostdata::RecordInBytes(piece.ext_whole, piece.ext_size, hostdata::kExtRecordSize, index, piece.failed_reason);
  if (at == nullptr) {
    piece.failed = true;
    piece.failed_error = dos::kDiskRead;
    piece.failed_index = index;
  }
  return at;
}

// Writes the lines of the records of the file's chain. The walk ends at
// the end of the chain, at a record of another file, or where the chain
// leads back to a record it has already visited; false when it led out of
// the file.
bool WalkChain(Piece& piece, const render::Entry& entry, const hostdata::FileRecord& file) {
  ChainVisits& chain = piece.chain;
  char stripped[console::kMarkedTextMax];
  int32_t index = file.ExtIndex();
  bool walked = true;
  for (;;) {
    if (Visited(chain, index)) break;
    const unsigned char* bytes = ExtRecord(piece, index);
    if (bytes == nullptr) {
      walked = false;
      break;
    }
    const hostdata::ExtDescView record{bytes};
    MarkVisited(chain, index);
    if (record.FileName() != file.FileName()) break;
    index = record.NextIndex();
    for (int i = 0; i < static_cast<int>(offsets::kExtLineCount); ++i) {
      const std::string_view line = record.Line(i);
      if (!line.empty()) render::ExtendedLine(*piece.target, entry, ShownText(line, entry.raw, stripped));
    }
    if (index == hostdata::kNoRecord) break;
  }
  ForgetChain(chain);
  return walked;
}

// Opens the area's .FBE for the first file whose chain is walked: true when
// it is open. Tried again for every file; a .FBE that this area's lookup
// did not find is not looked for again in its turn, and such a retry would
// fail at once, so it is not made. A .FBE read ahead with the area's .FB
// is opened from what was read.
bool OpenExtFile(const Pass& pass, const hostdata::AreaRecord& area, AreaPassState& state, Piece& piece) {
  ExtChains& ext = piece.files->ext;
  if (ext.file.open) return true;
  if (state.ExtNotFound) return false;
  if (state.ExtPath.empty()) state.ExtPath = hostdata::AreaFilePath(area, ".FBE");
  AreaFiles& files = *piece.files;
  int error = 0;
  bool missing = false;
  if (files.ext_ahead.held) {
    ext.file.OpenHeld(files.ext_ahead, state.ExtPath, hostdata::kExtRecordSize, platform::ReadPattern::kJumps);
  } else if (files.ext_ahead_missing) {
    error = dos::kFileNotFound;
    missing = true;
    ext.file.file.failure = files.ext_ahead_failure;
  } else {
    error = ext.file.Open(state.ExtPath, state.ExtPath, hostdata::kExtRecordSize, platform::ReadPattern::kJumps);
    missing = error != 0 && dospath::KnownMissing(state.ExtPath);
  }
  if (error != 0) {
    if (state.ExtErrorPending) {
      // Shown when the piece is taken: the pieces before it go on meanwhile.
      piece.noted = true;
      piece.note = "|04Error accessing |12" + state.ExtPath + "|04 - skipping extended descriptions.";
      piece.note_failure = ext.file.file.failure;
    }
    state.ExtErrorPending = false;
    state.ExtNotFound = missing;
    return false;
  }
  if (platform::SameFile(ext.file.file.id, pass.listing.replaced)) {
    // The run ends here, after the entries before this one.
    SettleBeforeTheEnd(pass, piece);
    RefuseListingAsInput(pass, ext.file.file, "the board's " + state.ExtPath);
  }
  // Indexes are 32-bit, so no chain reaches a record past the 2^31st.
  ext.records = std::min<int64_t>(ext.file.file.size / hostdata::kExtRecordSize, int64_t{INT32_MAX} + 1);
  // A file that its read buffer holds whole can be walked beside the run.
  const unsigned char* first = nullptr;
  ext.whole = nullptr;
  if (platform::PeekBytes(ext.file.file, 0, first) >= 0) {
    ext.whole = platform::BufferedAt(ext.file.file, 0, static_cast<size_t>(ext.file.file.size));
  }
  return true;
}

// True when a file uploaded at `upload_date` counts as new: uploaded at or
// after the start of the day NewDays days before today.
bool IsNewFile(const options::Options& options, datetime::KeptDayStart& today, int32_t upload_date) {
  const int64_t limit = int64_t{datetime::TodayStartUnix(today)} - int64_t{options.NewDays} * kSecondsPerDay;
  return int64_t{upload_date} >= limit;
}

// The file's entry as the listing shows it: the description is taken out
// into `stripped` when its codes are removed.
render::Entry EntryOf(const options::Options& options, const hostdata::FileRecord& file,
                      char (&stripped)[console::kMarkedTextMax]) {
  render::Entry entry;
  entry.name = file.FileName();
  entry.offline = file.Offline();
  entry.size = file.Size();
  entry.date = file.FileDate();
  // A JSON document gives every host text as stored and without its codes
  // itself; a site's pages draw the codes as the board does.
  entry.raw = options.RawText || options.Json || options.Site;
  entry.description = ShownText(file.Description(), entry.raw, stripped);
  entry.extended = options.ExtendedDescs;
  entry.upload_line = options.UploadInfo;
  entry.uploader = file.Uploader();
  entry.upload_date = file.UploadDate();
  entry.download_line = options.DownloadInfo;
  entry.downloads = file.Downloads();
  return entry;
}

// Counts a listed entry into the area's totals.
void CountEntry(AreaPassState& state, const hostdata::FileRecord& file) {
  ++state.EntriesListed;
  if (!file.Offline()) {
    state.AreaFileCount = static_cast<int32_t>(static_cast<uint32_t>(state.AreaFileCount) + 1u);
    state.AreaByteCount += file.Size();
  }
}

}  // namespace

void CloseExtFile(ExtChains& ext) {
  ext.file.Close();
  ext.whole = nullptr;
}

void AddToPiece(const Pass& pass, const hostdata::AreaRecord& area, AreaPassState& state, Piece& piece) {
  const options::Options& options = pass.options;
  const int32_t at = piece.count;
  const hostdata::FileRecord& file = piece.records[at];
  uint8_t flags = 0;
  // Whether it is new is asked only where it is used: by /N, and in a JSON
  // document and a site, which tell it of every file.
  const bool is_new =
      (options.NewOnly || options.Json || options.Site) && IsNewFile(options, pass.state.today, file.UploadDate());
  if (is_new) flags |= Piece::kNew;
  const bool listed = !options.NewOnly || is_new;
  if (options.TopList && MayRank(pass.state.summaries, options.TopCount, file.Downloads())) {
    OfferTopEntry(pass.state.summaries, options.TopCount, file.FileName(), file.Downloads(), area.Name(),
                  area.BaseName(), state.AreaNumber, listed ? state.EntriesListed : -1);
  }
  if (listed) {
    flags |= Piece::kListed;
    if (options.NewOnly && state.NewHeaderPending) {
      flags |= Piece::kHeaderBefore;
      state.NewHeaderPending = false;
    }
    if (piece.listed == 0) piece.first_file = state.EntriesListed == 0;
    ++piece.listed;
    CountEntry(state, file);
    if (options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) {
      if (OpenExtFile(pass, area, state, piece)) {
        flags |= Piece::kWalks;
        piece.walks = true;
      } else {
        flags |= Piece::kExtUnreadable;
      }
    }
  }
  piece.flags[at] = flags;
  piece.count = at + 1;
}

void FormatPiece(void* context) {
  Piece& piece = *static_cast<Piece*>(context);
  const options::Options& options = piece.pass->options;
  render::Output& out = *piece.target;
  if (piece.walks) StartVisits(piece.chain, piece.ext_records);
  char stripped[console::kMarkedTextMax];
  for (int32_t i = 0; i < piece.count; ++i) {
    const uint8_t flags = piece.flags[i];
    if ((flags & Piece::kListed) == 0) continue;
    if ((flags & Piece::kHeaderBefore) != 0) render::ColumnHeader(out);
    const hostdata::FileRecord& file = piece.records[i];
    render::Entry entry = EntryOf(options, file, stripped);
    entry.is_new = (flags & Piece::kNew) != 0;
    entry.extended_unreadable = (flags & Piece::kExtUnreadable) != 0;
    render::BeginEntry(out, entry);
    if ((flags & Piece::kWalks) != 0 && !WalkChain(piece, entry, file)) return;
    render::EndEntry(out, entry);
  }
}

void EndIfPieceFailed(const Piece& piece) {
  if (!piece.failed) return;
  const hostdata::RecordFile& ext = piece.files->ext.file;
  const std::string& shown = piece.let_go ? piece.ext_shown_path : ext.shown_path;
  const std::string& host = piece.let_go ? piece.ext_host_path : ext.file.failure.host_path;
  platform::RuntimeError(piece.failed_error, "reading " + shown + " record " + std::to_string(piece.failed_index),
                         platform::Failure{host, piece.failed_reason});
}

}  // namespace listing
