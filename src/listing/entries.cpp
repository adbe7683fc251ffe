// One file's part of the area pass: whether it counts as new, the walk of
// its extended-description chain through the area's .FBE file, and its
// entry, formed once from the record and handed to the renderer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/text.h"
#include "datetime/datetime.h"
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

// Writes the lines of the records of the file's chain. The walk ends at
// the end of the chain, at a record of another file, or where the chain
// leads back to a record it has already visited; an index past the end of
// the file, or at its incomplete last record, ends the run there.
void WalkChain(render::Output& out, const render::Entry& entry, ExtChains& ext, const hostdata::FileRecord& file) {
  ChainVisits& chain = ext.chain;
  char stripped[console::kMarkedTextMax];
  int32_t index = file.ExtIndex();
  for (;;) {
    if (Visited(chain, index)) break;
    const hostdata::ExtDescView record{ext.file.ReadInPlace(index, ext.record.bytes)};
    MarkVisited(chain, index);
    if (record.FileName() != file.FileName()) break;
    index = record.NextIndex();
    for (int i = 0; i < static_cast<int>(offsets::kExtLineCount); ++i) {
      const std::string_view line = record.Line(i);
      if (!line.empty()) render::ExtendedLine(out, entry, ShownText(line, entry.raw, stripped));
    }
    if (index == hostdata::kNoRecord) break;
  }
  ForgetChain(chain);
}

void WriteExtendedLines(const Pass& pass, const hostdata::AreaRecord& area, const render::Entry& entry,
                        const hostdata::FileRecord& file, AreaPassState& state) {
  ExtChains& ext = pass.state.ext;
  if (!ext.file.open) {
    // Tried again for every file; a .FBE that this area's lookup did not
    // find is not looked for again in its turn, and such a retry would
    // fail at once, so it is not made.
    if (state.ExtNotFound) return;
    if (state.ExtPath.empty()) state.ExtPath = hostdata::AreaFilePath(area, ".FBE");
    if (ext.file.Open(state.ExtPath, state.ExtPath, hostdata::kExtRecordSize, platform::ReadPattern::kJumps) != 0) {
      if (state.ExtErrorPending) {
        console::WritePipe("|04Error accessing |12" + state.ExtPath + "|04 - skipping extended descriptions.", true);
        platform::WarnFailure(ext.file.file.failure);
      }
      state.ExtErrorPending = false;
      state.ExtNotFound = platform::KnownMissing(state.ExtPath);
      return;
    }
    RefuseListingAsInput(pass.options, ext.file.file, "the board's " + state.ExtPath);
    // Indexes are 32-bit, so no chain reaches a record past the 2^31st.
    StartVisits(ext.chain, std::min<int64_t>(ext.file.file.size / hostdata::kExtRecordSize, int64_t{INT32_MAX} + 1));
  }
  WalkChain(pass.out, entry, ext, file);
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
  entry.raw = options.RawText;
  entry.description = ShownText(file.Description(), options.RawText, stripped);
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

void CloseExtFile(ExtChains& ext) { ext.file.Close(); }

void WriteFileEntry(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                    AreaPassState& state) {
  const options::Options& options = pass.options;
  render::Output& out = pass.out;
  if (options.NewOnly) {
    if (!IsNewFile(options, pass.state.today, file.UploadDate())) return;
    if (state.NewHeaderPending) {
      render::ColumnHeader(out);
      state.NewHeaderPending = false;
    }
  }
  CountEntry(state, file);
  char stripped[console::kMarkedTextMax];
  const render::Entry entry = EntryOf(options, file, stripped);
  render::BeginEntry(out, entry);
  if (options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) {
    WriteExtendedLines(pass, area, entry, file, state);
  }
  render::EndEntry(out, entry);
}

}  // namespace listing
