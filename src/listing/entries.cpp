// One file's lines in the listing: the entry line (name, size or
// "Offline", date, description) in the columns of the column header, then
// the extended description lines, the uploader line and the download line,
// each indented by 34 spaces so that their text starts in column 35.
//
// A board of a million files makes this the program's busiest code, so the
// lines of a file are written straight into the listing's buffer, a few
// lines at a time, and each field is copied in one block of fixed size that
// may run past the field's text: the records have room behind each of
// their fields, the buffer behind each line, and the line goes on where the
// text ends. When the listing is transcoded the same fields go into the
// buffer in their forms (see "Transcoded listings" below).
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/text.h"
#include "datetime/datetime.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "listing/columns.h"
#include "listing/json.h"
#include "listing/listing.h"
#include "listing/output.h"

namespace listing {

namespace {

namespace offsets = hostdata::offsets;

constexpr int32_t kSecondsPerDay = 86400;
constexpr size_t kShortDateLength = 8;  // "MM/DD/YY"

// The blocks in which fields are copied, and the room a group of lines
// takes at most, blocks included.
constexpr size_t kNameBlock = 16;
constexpr size_t kTextBlock = console::kMarkedTextMax;
constexpr size_t kEntryRoom = 192;  // the entry line: at most 84 characters
constexpr size_t kExtRoom = 512;    // the lines of one .FBE record: at most 405
constexpr size_t kTailRoom = 256;   // the uploader and download lines: at most 186

static_assert(offsets::kFileName + 1 + kNameBlock <= hostdata::kFileRecordSize);
static_assert(offsets::kFileNameCapacity <= kNameBlock);
static_assert(offsets::kFileDescription + 1 + kTextBlock <= hostdata::kFileRecordSize);
static_assert(offsets::kFileDescriptionCapacity <= kTextBlock && offsets::kExtLineCapacity <= kTextBlock);
// Texts are read in whole blocks of 16 as well, when they are transcoded.
static_assert(kNameBlock % 16 == 0 && kTextBlock % 16 == 0);
static_assert(offsets::kExtLines + offsets::kExtLineStride * (offsets::kExtLineCount - 1) + 1 + kTextBlock <=
              hostdata::kExtRecordSize);
// The uploader runs to the end of the record; it is copied in two blocks
// of 32 that overlap, the second ending where the name ends.
static_assert(offsets::kFileUploader + 1 + 32 <= hostdata::kFileRecordSize);
static_assert(hostdata::kFileRecordSize - offsets::kFileUploader - 1 <= 64);

constexpr char kSpaces[] = "                                                                ";  // 64
static_assert(sizeof kSpaces - 1 >= columns::kIndent + 16);
// What starts the uploader and the download lines.
constexpr char kUploadedBy[] = "                                   \xF9 Uploaded by ";
constexpr char kDownloaded[] = "                                   \xF9 Downloaded ";
static_assert(sizeof kUploadedBy - 1 == columns::kIndent + 15 && sizeof kDownloaded - 1 == columns::kIndent + 14);
// What ends the download line, each padded to a block of 16.
constexpr char kTimeEnd[16] = " time.\r\n";
constexpr char kTimesEnd[16] = " times.\r\n";

using console::kDigitPairs;

// "MM/DD/" of each day of a common and of a leap year, by the day of the
// year from 0, in eight bytes of which the last two take the year.
struct MonthDayTexts {
  char text[2][366][8];
};

constexpr MonthDayTexts MakeMonthDayTexts() {
  constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  MonthDayTexts texts{};
  for (int leap = 0; leap < 2; ++leap) {
    int day_of_year = 0;
    for (int month = 1; month <= 12; ++month) {
      const int length = kMonthLengths[month - 1] + (month == 2 ? leap : 0);
      for (int day = 1; day <= length; ++day, ++day_of_year) {
        char* text = texts.text[leap][day_of_year];
        text[0] = static_cast<char>('0' + month / 10);
        text[1] = static_cast<char>('0' + month % 10);
        text[2] = '/';
        text[3] = static_cast<char>('0' + day / 10);
        text[4] = static_cast<char>('0' + day % 10);
        text[5] = '/';
      }
    }
  }
  return texts;
}

constexpr MonthDayTexts kMonthDayTexts = MakeMonthDayTexts();


char* Spaces(char* at, int count) {
  std::memcpy(at, kSpaces, static_cast<size_t>(count));
  return at + count;
}

char* EndLine(char* at) {
  at[0] = '\r';
  at[1] = '\n';
  return at + 2;
}

// A host text of at most kTextBlock characters with kTextBlock bytes
// readable at its start: as stored when `raw`, else without its codes.
inline __attribute__((always_inline)) char* PutHostText(char* at, std::string_view text, bool raw) {
  std::memcpy(at, text.data(), kTextBlock);
  const uint64_t markers = raw ? 0 : console::MarkersIn(text.data(), text.size());
  if (markers == 0) return at + text.size();
  return console::StripMarkedCodes(at, text, markers);
}

// The date as MM/DD/YY, from the day of `t` alone (the year 2000 starts
// on a day boundary); 0 and earlier show as 01/01/70. Every fourth year is
// a leap year, so the years come in cycles of 1461 days, each ending with
// its leap year when counted from 1969.
char* PutShortDate(char* at, int32_t t) {
  const uint32_t days = (t <= 0 ? 0u : static_cast<uint32_t>(t) / kSecondsPerDay) + 365u;
  const uint32_t cycle = days / 1461u;
  const uint32_t in_cycle = days - 1461u * cycle;
  const uint32_t year_in_cycle = in_cycle >= 3u * 365u ? 3u : in_cycle / 365u;
  const uint32_t day_of_year = in_cycle - 365u * year_in_cycle;
  // Years before 2000 show as 70 to 99, later ones as 00 and on.
  uint32_t year = 69u + 4u * cycle + year_in_cycle;  // less 1900
  if (year >= 100u) year -= 100u;
  const char* text = kMonthDayTexts.text[year_in_cycle == 3u ? 1 : 0][day_of_year];
  if constexpr (std::endian::native == std::endian::little) {
    // One load and one store: the year's two digits go in the last two bytes.
    uint64_t bytes;
    std::memcpy(&bytes, text, 8);
    uint16_t digits;
    std::memcpy(&digits, kDigitPairs + 2 * year, 2);
    bytes |= uint64_t{digits} << 48;
    std::memcpy(at, &bytes, 8);
  } else {
    std::memcpy(at, text, 6);
    std::memcpy(at + 6, kDigitPairs + 2 * year, 2);
  }
  return at + kShortDateLength;
}

// ",000" to ",999", so that a group of three digits and its separator go
// in one store.
struct Groups {
  char text[1000][4];
};

constexpr Groups MakeGroups() {
  Groups groups{};
  for (int i = 0; i < 1000; ++i) {
    groups.text[i][0] = ',';
    groups.text[i][1] = static_cast<char>('0' + i / 100);
    groups.text[i][2] = static_cast<char>('0' + i / 10 % 10);
    groups.text[i][3] = static_cast<char>('0' + i % 10);
  }
  return groups;
}

constexpr Groups kGroups = MakeGroups();

// How many digits `value` has.
size_t DigitCount(uint32_t value) {
  size_t digits = 1;
  while (value >= 10000) {
    value /= 10000;
    digits += 4;
  }
  return digits + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The size with thousands separators, right-aligned in its column; a longer
// number is written whole. The digits go straight to their place over a
// run of spaces.
char* PutSize(char* at, int32_t size) {
  std::memcpy(at, kSpaces, 16);  // room for the 14 characters of the lowest size
  if (size < 0) {
    const size_t width = std::max(console::NumberLength(size, true), static_cast<size_t>(columns::kSize));
    console::FormatNumber(at + width, size, true);
    return at + width;
  }
  auto value = static_cast<uint32_t>(size);
  const size_t digits = DigitCount(value);
  const size_t length = digits + (digits - 1) / 3;
  const size_t width = std::max(length, static_cast<size_t>(columns::kSize));
  char* end = at + width;
  while (value >= 1000) {
    end -= 4;
    std::memcpy(end, kGroups.text[value % 1000], 4);
    value /= 1000;
  }
  // The leading group, without its separator and its leading zeros.
  const char* group = kGroups.text[value];
  switch (digits - (digits - 1) / 3 * 3) {
    case 1: end[-1] = group[3]; break;
    case 2: std::memcpy(end - 2, group + 2, 2); break;
    default: std::memcpy(end - 3, group + 1, 3); break;
  }
  return at + width;
}

// A plain decimal count (a download count), at `at`.
char* PutCount(char* at, uint32_t value) {
  const size_t digits = DigitCount(value);
  char* end = at + digits;
  char* next = end;
  while (value >= 100) {
    next -= 2;
    std::memcpy(next, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    std::memcpy(next - 2, kDigitPairs + 2 * value, 2);
  } else {
    next[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// True when the two records carry the same file name (String[12] at the
// start of both, with room for 16 bytes read): same length, same bytes.
bool SameName(std::string_view a, std::string_view b) {
  static_assert(offsets::kFileName == 0 && offsets::kExtFileName == 0 && offsets::kExtFileNameCapacity == 12);
  if constexpr (std::endian::native != std::endian::little) return a == b;
  if (a.size() != b.size()) return false;
  uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&a1, a.data() + 8, 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&b1, b.data() + 8, 8);
  // Bytes past the names are masked off (the lowest bytes come first).
  const size_t n = a.size();
  const uint64_t mask0 = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
  const uint64_t mask1 = n <= 8 ? 0 : (uint64_t{1} << (8 * (n - 8))) - 1;
  return ((a0 ^ b0) & mask0) == 0 && ((a1 ^ b1) & mask1) == 0;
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

// --- Transcoded listings ---
//
// In a UTF-8 listing and on an HTML page, a line whose host text needs
// nothing but each byte's form (Output::PutHostBlockForms) is written straight
// into the buffer, the host text and the program's labels in their forms,
// numbers, dates, spaces and line ends as they are (ASCII, the same bytes
// in every encoding of text). Other lines, and a JSON document, take each
// field on its own, so that Output draws the colours of the host text.

// The room such lines take at most.
constexpr size_t kFormedEntryRoom =
    kEntryRoom + kFormSlack + kFormRoom * (offsets::kFileNameCapacity + offsets::kFileDescriptionCapacity);
constexpr size_t kFormedExtRoom = kExtRoom + kFormSlack + kFormRoom * offsets::kExtLineCapacity * offsets::kExtLineCount;
constexpr size_t kFormedTailRoom = kTailRoom + kFormSlack + kFormRoom * (sizeof kUploadedBy + 64 + sizeof kDownloaded);

// The labels of the uploader and the download lines in their forms, which
// are the same in a UTF-8 listing and on an HTML page (nothing in them is
// escaped in HTML).
std::string FormedText(std::string_view text) {
  std::string formed(text.size() * kFormRoom + kFormSlack, '\0');
  formed.resize(static_cast<size_t>(PutForms(formed.data(), text, Utf8Forms()) - formed.data()));
  return formed;
}

const std::string& FormedUploadedBy() {
  static const std::string kFormed = FormedText(std::string_view(kUploadedBy, sizeof kUploadedBy - 1));
  return kFormed;
}

const std::string& FormedDownloaded() {
  static const std::string kFormed = FormedText(std::string_view(kDownloaded, sizeof kDownloaded - 1));
  return kFormed;
}

// Host text of a record as the listing shows it: as stored when `raw`
// (/K), else without its colour codes, which are taken out into `stripped`.
// Like the text, what is returned has kTextBlock bytes readable.
std::string_view ShownText(std::string_view text, bool raw, char (&stripped)[kTextBlock]) {
  const uint64_t markers = raw ? 0 : console::MarkersIn(text.data(), text.size());
  if (markers == 0) return text;
  std::memcpy(stripped, text.data(), kTextBlock);
  const char* end = console::StripMarkedCodes(stripped, text, markers);
  return {stripped, static_cast<size_t>(end - stripped)};
}

// Shown host text on its own: as stored with /K (on an HTML page its "|"
// codes act), else as text (without codes, it holds no "|" code).
void PutShown(Output& out, std::string_view shown, bool raw) {
  if (raw) {
    out.PutStored(shown);
  } else {
    out.Put(shown);
  }
}

void WriteExtRecordSlow(Output& out, const options::Options& options, const hostdata::ExtDescView& record) {
  char stripped[kTextBlock];
  const bool raw = options.RawText;
  if (out.Form() == Encoding::kJson) {
    for (size_t i = 0; i < offsets::kExtLineCount; ++i) {
      const std::string_view line = record.Line(static_cast<int>(i));
      if (!line.empty()) json::ExtendedLine(out, ShownText(line, raw, stripped));
    }
    return;
  }
  char* at = out.RawRoom(kFormedExtRoom);
  for (size_t i = 0; i < offsets::kExtLineCount; ++i) {
    const std::string_view line = record.Line(static_cast<int>(i));
    if (line.empty()) continue;
    const std::string_view shown = ShownText(line, raw, stripped);
    if (char* formed = out.PutHostBlockForms(Spaces(at, columns::kIndent), shown, raw)) {
      at = EndLine(formed);
      continue;
    }
    out.Advance(at);
    out.PutSpaces(columns::kIndent);
    PutShown(out, shown, raw);
    out.EndLine();
    at = out.RawRoom(kFormedExtRoom);
  }
  out.Advance(at);
}

void WriteEntryLineSlow(Output& out, const hostdata::FileRecord& file, bool raw) {
  using namespace columns;
  char stripped[kTextBlock];
  // The name as stored: a shorter one shifts the rest of the line left.
  const std::string_view name = file.FileName();
  const std::string_view description = ShownText(file.Description(), raw, stripped);
  // The gaps, the size or "Offline" and the date.
  char own[kEntryRoom];
  char* own_end = Spaces(own, kGapAfterName);
  if (file.Offline()) {
    own_end = Spaces(own_end, kSize - 7);
    std::memcpy(own_end, "Offline", 7);
    own_end += 7;
  } else {
    own_end = PutSize(own_end, file.Size());
  }
  own_end = Spaces(own_end, kGapAfterSize);
  own_end = PutShortDate(own_end, file.FileDate());
  own_end = Spaces(own_end, kGapAfterDate);
  const std::string_view own_text(own, static_cast<size_t>(own_end - own));
  char* at = out.PutHostBlockForms(out.RawRoom(kFormedEntryRoom), name, false);
  if (at != nullptr) at = out.PutHostBlockForms(Copy(at, own_text), description, raw);
  if (at != nullptr) {
    out.Advance(EndLine(at));
    return;
  }
  out.Put(name);
  out.Gather(own_text);
  PutShown(out, description, raw);
  out.EndLine();
}

void WriteTailLinesSlow(Output& out, const options::Options& options, const hostdata::FileRecord& file) {
  const std::string_view uploaded_by(kUploadedBy, sizeof kUploadedBy - 1);
  const std::string_view downloaded(kDownloaded, sizeof kDownloaded - 1);
  // The uploader's name as stored: colour codes are never removed from it.
  const std::string_view uploader = file.Uploader();
  // What follows the uploader's name, and the download count with what
  // ends its line, those that are asked for.
  char on_date[32];
  char* on_date_end = on_date;
  if (options.UploadInfo) {
    on_date_end = PutShortDate(Copy(on_date, " on "), file.UploadDate());
    *on_date_end++ = '.';
    on_date_end = EndLine(on_date_end);
  }
  char count[32];
  char* count_end = count;
  if (options.DownloadInfo) {
    count_end = PutCount(count, file.Downloads());
    const bool once = file.Downloads() == 1;
    std::memcpy(count_end, once ? kTimeEnd : kTimesEnd, 16);
    count_end += once ? 8 : 9;
  }
  const std::string_view on_date_text(on_date, static_cast<size_t>(on_date_end - on_date));
  const std::string_view count_text(count, static_cast<size_t>(count_end - count));
  // The uploader runs to the end of the record: read in blocks of 16 when
  // they end within it.
  const bool uploader_in_blocks =
      offsets::kFileUploader + 1 + (uploader.size() + 15) / 16 * 16 <= size_t{hostdata::kFileRecordSize};
  if (out.TakesAsForms({}, false)) {
    char* at = out.RawRoom(kFormedTailRoom);
    if (options.UploadInfo) {
      at = Copy(at, FormedUploadedBy());
      if (uploader_in_blocks) {
        at = out.PutHostBlockForms(at, uploader, true);
      } else {
        at = out.TakesAsForms(uploader, true) ? PutForms(at, uploader, out.Forms()) : nullptr;
      }
      if (at != nullptr) at = Copy(at, on_date_text);
    }
    if (at != nullptr) {
      if (options.DownloadInfo) at = Copy(Copy(at, FormedDownloaded()), count_text);
      out.Advance(at);
      return;
    }
  }
  if (options.UploadInfo) {
    out.PutOwn(uploaded_by);
    out.PutStored(uploader);
    out.Gather(on_date_text);
  }
  if (options.DownloadInfo) {
    out.PutOwn(downloaded);
    out.Gather(count_text);
  }
}

// --- Code page 437 listings, straight into the buffer ---

// The lines of the .FBE record just read.
void WriteExtRecord(Output& out, const options::Options& options, const hostdata::ExtDescView& record) {
  char* const start = out.Room(kExtRoom);
  if (start == nullptr) {
    WriteExtRecordSlow(out, options, record);
    return;
  }
  char* at = start;
  for (size_t i = 0; i < offsets::kExtLineCount; ++i) {
    const std::string_view line = record.Line(static_cast<int>(i));
    if (line.empty()) continue;
    at = Spaces(at, columns::kIndent);
    at = PutHostText(at, line, options.RawText);
    at = EndLine(at);
  }
  out.Advance(at);
}

// Writes the lines of the records of the file's chain. The walk ends at
// the end of the chain, at a record of another file, or where the chain
// leads back to a record it has already visited. `read(index)` gives the
// record's bytes (where they lie in a read buffer); an index past the end
// of the file, or at its incomplete last record, ends the run there.
// `prefetch(index)` is told of the next record while one is written.
template <typename Read, typename Prefetch>
void WalkChain(Output& out, const options::Options& options, ChainVisits& chain, const hostdata::FileRecord& file,
               Read read, Prefetch prefetch) {
  int32_t index = file.ExtIndex();
  for (;;) {
    if (Visited(chain, index)) break;
    const hostdata::ExtDescView record{read(index)};
    MarkVisited(chain, index);
    if (!SameName(record.FileName(), file.FileName())) break;
    index = record.NextIndex();
    if (index > 0) prefetch(index);
    WriteExtRecord(out, options, record);
    if (index == hostdata::kNoRecord) break;
  }
  ForgetChain(chain);
}

void WriteExtendedLines(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                        AreaPassState& state) {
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
      state.ExtNotFound = dospath::KnownMissing(state.ExtPath);
      return;
    }
    RefuseListingAsInput(pass.options, ext.file.file, "the board's " + state.ExtPath);
    // Indexes are 32-bit, so no chain reaches a record past the 2^31st.
    StartVisits(ext.chain, std::min<int64_t>(ext.file.file.size / hostdata::kExtRecordSize, int64_t{INT32_MAX} + 1));
  }
  WalkChain(
      pass.out, pass.options, ext.chain, file,
      [&](int32_t index) { return ext.file.ReadInPlace(index, ext.record.bytes); },
      [&](int32_t index) {
        platform::PrefetchBuffered(ext.file.file, int64_t{index} * hostdata::kExtRecordSize, hostdata::kExtRecordSize);
      });
}

// True when a file uploaded at `upload_date` counts as new: uploaded at or
// after the start of the day NewDays days before today.
bool IsNewFile(const options::Options& options, int32_t upload_date) {
  const int64_t limit = int64_t{datetime::TodayStartUnix()} - int64_t{options.NewDays} * kSecondsPerDay;
  return int64_t{upload_date} >= limit;
}

// The entry line.
void WriteEntryLine(Output& out, const hostdata::FileRecord& file, bool raw) {
  using namespace columns;
  char* const start = out.Room(kEntryRoom);
  if (start == nullptr) {
    WriteEntryLineSlow(out, file, raw);
    return;
  }
  // The name as stored: a shorter one shifts the rest of the line left.
  const std::string_view name = file.FileName();
  std::memcpy(start, name.data(), kNameBlock);
  char* at = Spaces(start + name.size(), kGapAfterName);
  if (file.Offline()) {
    at = Spaces(at, kSize - 7);
    std::memcpy(at, "Offline", 7);
    at += 7;
  } else {
    at = PutSize(at, file.Size());
  }
  at = Spaces(at, kGapAfterSize);
  at = PutShortDate(at, file.FileDate());
  at = Spaces(at, kGapAfterDate);
  at = PutHostText(at, file.Description(), raw);
  at = EndLine(at);
  out.Advance(at);
}

// The uploader line and the download line, those that are asked for.
void WriteTailLines(Output& out, const options::Options& options, const hostdata::FileRecord& file) {
  char* const start = out.Room(kTailRoom);
  if (start == nullptr) {
    WriteTailLinesSlow(out, options, file);
    return;
  }
  char* at = start;
  if (options.UploadInfo) {
    std::memcpy(at, kUploadedBy, sizeof kUploadedBy - 1);
    at += sizeof kUploadedBy - 1;
    // The uploader's name as stored: colour codes are never removed from it.
    const std::string_view uploader = file.Uploader();
    std::memcpy(at, uploader.data(), 32);
    if (uploader.size() > 32) std::memcpy(at + uploader.size() - 32, uploader.data() + uploader.size() - 32, 32);
    at += uploader.size();
    std::memcpy(at, " on ", 4);
    at = PutShortDate(at + 4, file.UploadDate());
    *at++ = '.';
    at = EndLine(at);
  }
  if (options.DownloadInfo) {
    std::memcpy(at, kDownloaded, sizeof kDownloaded - 1);
    at += sizeof kDownloaded - 1;
    at = PutCount(at, file.Downloads());
    const bool once = file.Downloads() == 1;
    std::memcpy(at, once ? kTimeEnd : kTimesEnd, 16);
    at += once ? 8 : 9;
  }
  out.Advance(at);
}

// The file as an object of a JSON document, with the extended lines that
// the chain walk finds.
void WriteFileObject(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                     AreaPassState& state) {
  char stripped[kTextBlock];
  json::BeginFile(pass.out, pass.options, file, ShownText(file.Description(), pass.options.RawText, stripped));
  if (pass.options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) WriteExtendedLines(pass, area, file, state);
  json::EndFile(pass.out, pass.options, file);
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

void PrefetchEntry(const Pass& pass, int32_t index) {
  const ExtChains& ext = pass.state.ext;
  if (!ext.file.open || index < 0) return;
  const unsigned char* record = platform::BufferedAt(
      pass.state.fb_file.file, int64_t{index} * hostdata::kFileRecordSize, hostdata::kFileRecordSize);
  if (record == nullptr) return;
  const int32_t first = hostdata::detail::Int32At(record, offsets::kFileExtIndex);
  if (first < 0) return;
  platform::PrefetchBuffered(ext.file.file, int64_t{first} * hostdata::kExtRecordSize, hostdata::kExtRecordSize);
}

void WriteFileEntry(const Pass& pass, const hostdata::AreaRecord& area, const hostdata::FileRecord& file,
                    AreaPassState& state) {
  const options::Options& options = pass.options;
  Output& out = pass.out;
  if (options.NewOnly) {
    if (!IsNewFile(options, file.UploadDate())) return;
    if (state.NewHeaderPending) {
      WriteColumnHeader(out);
      state.NewHeaderPending = false;
    }
  }
  CountEntry(state, file);
  if (out.Form() == Encoding::kJson) {
    WriteFileObject(pass, area, file, state);
    return;
  }
  WriteEntryLine(out, file, options.RawText);
  if (options.ExtendedDescs && file.ExtIndex() != hostdata::kNoRecord) WriteExtendedLines(pass, area, file, state);
  if (options.UploadInfo || options.DownloadInfo) WriteTailLines(out, options, file);
}

}  // namespace listing
