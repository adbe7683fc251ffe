// One file's lines in the listing: the entry line (name, size or
// "Offline", date, description) in the columns of the column header, then
// the extended description lines, the uploader line and the download line,
// each indented by 34 spaces so that their text starts in column 35.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/text.h"
#include "datetime/datetime.h"
#include "hostdata/records.h"
#include "listing/columns.h"
#include "listing/json.h"
#include "listing/listing.h"
#include "listing/output.h"

namespace listing {

namespace {

constexpr int32_t kYear2000 = 946684800;
constexpr int32_t kSecondsPerDay = 86400;
constexpr size_t kShortDateLength = 8;  // "MM/DD/YY"

// "MM/DD/YY" for each day from 1970-01-01 to the last day a 32-bit time
// reaches; an entry is filled when its third character is "/". A memo of a
// pure function, shared by every run of the process.
char g_date_texts[INT32_MAX / kSecondsPerDay + 1][kShortDateLength];

void SetTwoDigits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// On the path of every file and extended line, hence always inline.
[[gnu::always_inline]] inline void PutHostText(const Pass& pass, std::string_view text) {
  // Text without a code marker is the same stored or stripped.
  if (pass.options.RawText || !console::MayHoldCodes(text)) {
    pass.out.PutStored(text);
  } else {
    pass.out.Put(console::StripCodes(text).View());
  }
}

bool Visited(const ExtChains& ext, int32_t index) {
  return index >= 0 && index < ext.records && (ext.visited[static_cast<size_t>(index) / 64] >> (index % 64) & 1) != 0;
}

// `index` has just been read, so it is not negative.
void MarkVisited(ExtChains& ext, int32_t index) {
  if (index >= ext.records) {  // the file has grown since it was opened
    ext.records = int64_t{index} + 1;
    ext.visited.resize(static_cast<size_t>((ext.records + 63) / 64), 0);
  }
  ext.visited[static_cast<size_t>(index) / 64] |= uint64_t{1} << (index % 64);
}

void ForgetAllVisits(ExtChains& ext) { std::fill(ext.visited.begin(), ext.visited.end(), 0); }

// Clears the bits of the `count` records that the chain from `first`
// visited, by following the chain again: its records are normally still in
// the read buffer, and no list of them has to be kept. Should the chain read
// differently now (the file changed while open), every bit is cleared.
void ForgetChain(ExtChains& ext, int32_t first, int64_t count) {
  int32_t index = first;
  for (int64_t step = 0; step < count; ++step) {
    if (!Visited(ext, index)) {
      ForgetAllVisits(ext);
      return;
    }
    ext.visited[static_cast<size_t>(index) / 64] &= ~(uint64_t{1} << (index % 64));
    if (step + 1 == count) return;
    if (ext.file.TryReadAt(index, ext.record.bytes) != 0) {
      ForgetAllVisits(ext);
      return;
    }
    index = ext.record.NextIndex();
  }
}

void WriteExtendedLines(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                        AreaPassState& state) {
  ExtChains& ext = pass.state.ext;
  Output& out = pass.out;
  if (!ext.file.open) {
    if (state.ExtPath.empty()) state.ExtPath = hostdata::AreaFilePath(area, ".FBE");
    if (ext.file.Open(state.ExtPath, state.ExtPath, hostdata::kExtRecordSize) != 0) {
      if (state.ExtErrorPending) {
        console::WritePipe("|04Error accessing |12" + state.ExtPath + "|04 - skipping extended descriptions.", true);
        platform::WarnFailure(ext.file.file.failure);
      }
      state.ExtErrorPending = false;
      return;
    }
    RefuseListingAsInput(pass.options, ext.file.file, "the board's " + state.ExtPath);
    // Indexes are 32-bit, so no chain reaches a record past the 2^31st.
    ext.records = std::min<int64_t>(ext.file.file.size / hostdata::kExtRecordSize, int64_t{INT32_MAX} + 1);
    ext.visited.assign(static_cast<size_t>((ext.records + 63) / 64), 0);
  }
  // The walk ends at the end of the chain, at a record of another file, or
  // where the chain leads back to a record it has already visited; an index
  // past the end of the file, or at its incomplete last record, ends the run.
  const int32_t first = file.ExtIndex();
  int32_t index = first;
  int64_t visited = 0;
  for (;;) {
    if (Visited(ext, index)) break;
    ext.file.ReadAt(index, ext.record.bytes);
    MarkVisited(ext, index);
    ++visited;
    if (ext.record.FileName() != file.FileName()) break;
    for (size_t i = 0; i < hostdata::offsets::kExtLineCount; ++i) {
      const std::string_view line = ext.record.Line(static_cast<int>(i));
      if (line.empty()) continue;
      if (out.Form() == Encoding::kJson) {
        json::ExtendedLine(out, pass.options, line);
        continue;
      }
      out.PutSpaces(columns::kIndent);
      PutHostText(pass, line);
      out.EndLine();
    }
    index = ext.record.NextIndex();
    if (index == hostdata::kNoRecord) break;
  }
  ForgetChain(ext, first, visited);
}

// True when a file uploaded at `upload_date` counts as new: uploaded at or
// after the start of the day NewDays days before today.
bool IsNewFile(const options::Options& options, int32_t upload_date) {
  const int64_t limit = int64_t{datetime::TodayStartUnix()} - int64_t{options.NewDays} * kSecondsPerDay;
  return int64_t{upload_date} >= limit;
}

// The date as MM/DD/YY.
void WriteShortDate(Output& out, int32_t t) {
  // The text depends on the day alone (the year 2000 starts on a day
  // boundary), so each day's text is worked out once, when first needed: a
  // board of a million files shows two dates per file.
  const int32_t day = t <= 0 ? 0 : t / kSecondsPerDay;
  char* text = g_date_texts[day];
  if (text[2] != '/') {
    const int32_t start = day * kSecondsPerDay;
    const datetime::CalendarDate date = datetime::UnixToDate(start);
    SetTwoDigits(text, date.month);
    text[2] = '/';
    SetTwoDigits(text + 3, date.day);
    text[5] = '/';
    SetTwoDigits(text + 6, start >= kYear2000 ? date.year - 2000u : date.year - 1900u);
  }
  out.Put(std::string_view(text, kShortDateLength));
}

// The file as an object of a JSON document, with the extended lines that
// the chain walk finds.
void WriteFileObject(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                     AreaPassState& state) {
  json::BeginFile(pass.out, pass.options, file);
  if (pass.options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) WriteExtendedLines(pass, area, file, state);
  json::EndFile(pass.out, pass.options, file);
}

}  // namespace

void CloseExtFile(ExtChains& ext) { ext.file.Close(); }

void WriteFileEntry(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                    AreaPassState& state) {
  using namespace columns;
  const options::Options& options = pass.options;
  Output& out = pass.out;
  if (options.NewOnly) {
    if (!IsNewFile(options, file.UploadDate())) return;
    if (state.NewHeaderPending) {
      WriteColumnHeader(out);
      state.NewHeaderPending = false;
    }
  }
  const bool offline = file.Offline();
  ++state.EntriesListed;
  if (!offline) {
    state.AreaFileCount = static_cast<int32_t>(static_cast<uint32_t>(state.AreaFileCount) + 1u);
    state.AreaByteCount += file.Size();
  }
  if (out.Form() == Encoding::kJson) {
    WriteFileObject(pass, area, file, state);
    return;
  }
  // The name as stored: a shorter one shifts the rest of the line left.
  out.Put(file.FileName());
  out.PutSpaces(kGapAfterName);
  if (offline) {
    out.PutRight("Offline", kSize);
  } else {
    out.PutNumber(file.Size(), true, kSize);
  }
  out.PutSpaces(kGapAfterSize);
  WriteShortDate(out, file.FileDate());
  out.PutSpaces(kGapAfterDate);
  PutHostText(pass, file.Description());
  out.EndLine();

  if (options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) WriteExtendedLines(pass, area, file, state);
  if (options.UploadInfo) {
    out.PutSpaces(kIndent);
    out.Put(" \xF9 Uploaded by ");
    out.PutStored(file.Uploader());
    out.Put(" on ");
    WriteShortDate(out, file.UploadDate());
    out.Put(".");
    out.EndLine();
  }
  if (options.DownloadInfo) {
    out.PutSpaces(kIndent);
    out.Put(" \xF9 Downloaded ");
    out.PutNumber(file.Downloads(), false);
    out.Put(file.Downloads() == 1 ? " time." : " times.");
    out.EndLine();
  }
}

}  // namespace listing
