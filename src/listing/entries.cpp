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
#include "listing/listing.h"
#include "listing/output.h"
#include "main/options.h"

namespace listing {

namespace {

constexpr std::string_view kIndent = "                                  ";  // 34 spaces
constexpr int32_t kYear2000 = 946684800;
constexpr int32_t kSecondsPerDay = 86400;
constexpr size_t kShortDateLength = 8;  // "MM/DD/YY"

// "MM/DD/YY" for each day from 1970-01-01 to the last day a 32-bit time
// reaches; an entry is filled when its third character is "/".
char g_date_texts[INT32_MAX / kSecondsPerDay + 1][kShortDateLength];

// The area's .FBE file stays open from its first successful open to the end
// of the area's turn; a failed open is tried again for each later file.
hostdata::RecordFile g_ext_file;
hostdata::ExtDescRecord g_ext_record;

// One bit per record of the open .FBE file, set for the records that the
// current file's chain has visited, so that a chain leading back to one of
// them ends there. All bits are clear between two files.
std::vector<uint64_t> g_ext_visited;
int64_t g_ext_records = 0;  // whole records the open .FBE file holds

void SetTwoDigits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

void PutHostText(std::string_view text) {
  if (run::RunOptions.RawText || !console::MayHoldCodes(text)) {
    Put(text);
  } else {
    Put(console::StripCodes(text).View());
  }
}

bool Visited(int32_t index) {
  return index >= 0 && index < g_ext_records &&
         (g_ext_visited[static_cast<size_t>(index) / 64] >> (index % 64) & 1) != 0;
}

// `index` has just been read, so it is not negative.
void MarkVisited(int32_t index) {
  if (index >= g_ext_records) {  // the file has grown since it was opened
    g_ext_records = int64_t{index} + 1;
    g_ext_visited.resize(static_cast<size_t>((g_ext_records + 63) / 64), 0);
  }
  g_ext_visited[static_cast<size_t>(index) / 64] |= uint64_t{1} << (index % 64);
}

void ForgetAllVisits() { std::fill(g_ext_visited.begin(), g_ext_visited.end(), 0); }

// Clears the bits of the `count` records that the chain from `first`
// visited, by following the chain again: its records are normally still in
// the read buffer, and no list of them has to be kept. Should the chain read
// differently now (the file changed while open), every bit is cleared.
void ForgetChain(int32_t first, int64_t count) {
  int32_t index = first;
  for (int64_t step = 0; step < count; ++step) {
    if (!Visited(index)) {
      ForgetAllVisits();
      return;
    }
    g_ext_visited[static_cast<size_t>(index) / 64] &= ~(uint64_t{1} << (index % 64));
    if (step + 1 == count) return;
    if (g_ext_file.TryReadAt(index, g_ext_record.bytes) != 0) {
      ForgetAllVisits();
      return;
    }
    index = g_ext_record.NextIndex();
  }
}

void WriteExtendedLines(const hostdata::AreaRecord& area, const hostdata::FileRecord& file, AreaPassState& state) {
  if (!g_ext_file.open) {
    if (state.ExtPath.empty()) state.ExtPath = hostdata::AreaFilePath(area, ".FBE");
    if (g_ext_file.Open(state.ExtPath, hostdata::kExtRecordSize) != 0) {
      if (state.ExtErrorPending) {
        console::WritePipe("|04Error accessing |12" + state.ExtPath + "|04 - skipping extended descriptions.", true);
      }
      state.ExtErrorPending = false;
      return;
    }
    RefuseListingAsInput(g_ext_file.file.id, "the board's " + state.ExtPath);
    // Indexes are 32-bit, so no chain reaches a record past the 2^31st.
    g_ext_records = std::min<int64_t>(g_ext_file.file.size / hostdata::kExtRecordSize, int64_t{INT32_MAX} + 1);
    g_ext_visited.assign(static_cast<size_t>((g_ext_records + 63) / 64), 0);
  }
  // The walk ends at the end of the chain, at a record of another file, or
  // where the chain leads back to a record it has already visited; an index
  // past the end of the file, or at its incomplete last record, ends the run.
  const int32_t first = file.ExtIndex();
  int32_t index = first;
  int64_t visited = 0;
  for (;;) {
    if (Visited(index)) break;
    g_ext_file.ReadAt(index, g_ext_record.bytes);
    MarkVisited(index);
    ++visited;
    if (g_ext_record.FileName() != file.FileName()) break;
    for (int i = 0; i < 5; ++i) {
      std::string_view line = g_ext_record.Line(i);
      if (line.empty()) continue;
      Put(kIndent);
      PutHostText(line);
      EndLine();
    }
    index = g_ext_record.NextIndex();
    if (index == hostdata::kNoRecord) break;
  }
  ForgetChain(first, visited);
}

}  // namespace

void CloseExtFile() { g_ext_file.Close(); }

void AbandonExtFile() { g_ext_file.Abandon(); }

bool IsNewFile(int32_t upload_date) {
  int64_t limit = int64_t{datetime::TodayStartUnix()} - int64_t{run::RunOptions.NewDays} * 86400;
  return int64_t{upload_date} >= limit;
}

void WriteShortDate(int32_t t) {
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
  Put(std::string_view(text, kShortDateLength));
}

void WriteFileEntry(const hostdata::AreaRecord& area, const hostdata::FileRecord& file, AreaPassState& state) {
  const run::Options& options = run::RunOptions;
  if (options.NewOnly) {
    if (!IsNewFile(file.UploadDate())) return;
    if (state.NewHeaderPending) {
      WriteColumnHeader();
      state.NewHeaderPending = false;
    }
  }
  bool offline = file.Offline();
  Put(file.FileName());
  Put(" ");
  if (offline) {
    PutRight("Offline", 10);
  } else {
    PutRight(console::CommaNumber(file.Size()).View(), 10);
  }
  Put(" ");
  WriteShortDate(file.FileDate());
  Put("  ");
  PutHostText(file.Description());
  EndLine();

  if (options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) WriteExtendedLines(area, file, state);
  if (options.UploadInfo) {
    Put(kIndent);
    Put(" \xF9 Uploaded by ");
    Put(file.Uploader());
    Put(" on ");
    WriteShortDate(file.UploadDate());
    Put(".");
    EndLine();
  }
  if (options.DownloadInfo) {
    Put(kIndent);
    Put(" \xF9 Downloaded ");
    Put(console::IntText(file.Downloads()).View());
    Put(file.Downloads() == 1 ? " time." : " times.");
    EndLine();
  }
  if (!offline) {
    state.AreaFileCount = static_cast<int32_t>(static_cast<uint32_t>(state.AreaFileCount) + 1u);
    state.AreaByteCount += file.Size();
  }
}

}  // namespace listing
