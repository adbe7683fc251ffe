#include "render/json.h"

#include <cstring>

#include "base/strings.h"
#include "base/version.h"
#include "console/text.h"
#include "datetime/datetime.h"
#include "platform/platform.h"

namespace render::json {

namespace {

// The forms of a UTF-8 listing, with JSON's escapes for the quote, the
// backslash and the two control characters that UTF-8 text keeps.
const CharForms& StringForms() {
  static const CharForms kForms = [] {
    CharForms forms = Utf8Forms();
    forms.Set('"', "\\\"");
    forms.Set('\\', "\\\\");
    forms.Set('\t', "\\t");
    forms.Set('\x1b', "\\u001b");
    return forms;
  }();
  return kForms;
}

// The forms of a host text without its codes: every control byte as its
// glyph (ESC too: one that starts no whole sequence is shown as text), TAB
// as JSON's escape, and JSON's escapes for the quote and the backslash.
const CharForms& TextForms() {
  static const CharForms kForms = [] {
    CharForms forms = GlyphForms();
    forms.Set('"', "\\\"");
    forms.Set('\\', "\\\\");
    forms.Set('\t', "\\t");
    return forms;
  }();
  return kForms;
}

// A host text (at most base::kMaxText bytes, as every one is) without its
// codes, kept while its member is written. A text without a code marker
// is its own: its two strings are the same bytes.
struct CodesRemoved {
  char bytes[console::kCodesRemovedGrowth * base::kMaxText];
  std::string_view text;
  bool same = true;

  explicit CodesRemoved(std::string_view stored) {
    stored = stored.substr(0, base::kMaxText);
    same = console::NextCodeStart(stored) == stored.size();
    if (same) {
      text = stored;
    } else {
      text = std::string_view(bytes, static_cast<size_t>(console::CodesRemovedInto(bytes, stored) - bytes));
    }
  }
};

// The room a host text's object takes, beside the text's forms.
constexpr size_t kHostTextRoom = 32 + 2 * kFormSlack;

size_t HostTextRoom(std::string_view stored, const CodesRemoved& removed) {
  return kHostTextRoom + kFormRoom * (stored.size() + removed.text.size());
}

// A file's object is written straight into the output's buffer, in pieces
// of at most this much more than the forms of their texts: up to its
// extended lines, each line, and after them.
constexpr size_t kFileRoom = 256 + kFormSlack;

char* PutIntegerAt(char* at, int64_t value) {
  at += console::NumberLength(value, false);
  console::FormatNumber(at, value, false);
  return at;
}

// "YYYY-MM-DD": the calendar date that the listing shows as MM/DD/YY.
char* PutDateAt(char* at, int32_t t) {
  const datetime::CalendarDate date = datetime::UnixToDate(t);
  using console::kDigitPairs;
  at[0] = '"';
  std::memcpy(at + 1, kDigitPairs + 2 * (date.year / 100u % 100u), 2);
  std::memcpy(at + 3, kDigitPairs + 2 * (date.year % 100u), 2);
  at[5] = '-';
  std::memcpy(at + 6, kDigitPairs + 2 * date.month, 2);
  at[8] = '-';
  std::memcpy(at + 9, kDigitPairs + 2 * date.day, 2);
  at[11] = '"';
  return at + 12;
}

// A string, with room for its forms at `at`.
char* PutStringAt(char* at, std::string_view text) {
  *at++ = '"';
  at = PutForms(at, text, StringForms());
  *at++ = '"';
  return at;
}

// A host text's object: {"text": without its codes, "raw": as stored}.
char* PutHostTextAt(char* at, std::string_view stored, const CodesRemoved& removed) {
  at = Copy(at, "{\"text\":\"");
  if (removed.same) {
    char* const start = at;
    at = PutForms(at, stored, StringForms());
    const auto length = static_cast<size_t>(at - start);
    at = Copy(at, "\",\"raw\":\"");
    std::memcpy(at, start, length);
    at += length;
  } else {
    at = PutForms(at, removed.text, TextForms());
    at = Copy(at, "\",\"raw\":\"");
    at = PutForms(at, stored, StringForms());
  }
  return Copy(at, "\"}");
}

// `before` (a member's name, a comma), then a host text's object.
void PutHostText(Output& out, std::string_view before, std::string_view stored) {
  const CodesRemoved removed(stored);
  char* at = out.RawRoom(before.size() + HostTextRoom(stored, removed));
  at = Copy(at, before);
  out.Advance(PutHostTextAt(at, stored, removed));
}

}  // namespace

// "2024-05-10T12:00:00+02:00". The offset is the local time's difference
// from the host's clock, to the minute.
std::string LocalTimeNow() {
  const platform::LocalDateTime local = platform::ReadLocalClock();
  const int64_t utc = platform::HostFileClock() / 1000000000;
  // Days since 1970-01-01 of the local date (the proleptic Gregorian calendar).
  const int64_t y = local.month <= 2 ? int64_t{local.year} - 1 : int64_t{local.year};
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t month = local.month > 2 ? local.month - 3 : local.month + 9;
  const int64_t day_of_year = (153 * month + 2) / 5 + local.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const int64_t days = era * 146097 + day_of_era - 719468;
  const int64_t local_seconds = days * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
  const int64_t difference = local_seconds - utc;
  int64_t minutes = (difference >= 0 ? difference + 30 : difference - 30) / 60;
  const char sign = minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  char text[32];
  const auto two = [](char* at, int64_t value) { std::memcpy(at, console::kDigitPairs + 2 * (value % 100), 2); };
  two(text, local.year / 100);
  two(text + 2, local.year);
  text[4] = '-';
  two(text + 5, local.month);
  text[7] = '-';
  two(text + 8, local.day);
  text[10] = 'T';
  two(text + 11, local.hour);
  text[13] = ':';
  two(text + 14, local.minute);
  text[16] = ':';
  two(text + 17, local.second);
  text[19] = sign;
  two(text + 20, minutes / 60 % 24);
  text[22] = ':';
  two(text + 23, minutes % 60);
  return std::string(text, 25);
}

namespace {

void PutInteger(Output& out, int64_t value) {
  out.Advance(PutIntegerAt(out.RawRoom(console::kMaxNumberLength), value));
}

void PutLine(Output& out, std::string_view line) {
  PutHostText(out, out.json.first_line ? "\r\n" : ",\r\n", line);
  out.json.first_line = false;
}

// Each area's object begins on a line of its own, after a comma but the first.
void BeginAreaObject(Output& out, std::string_view name, std::string_view base) {
  PutHostText(out, out.json.areas_open ? ",\r\n{\"name\":" : ",\r\n\"areas\":[\r\n{\"name\":", name);
  out.json.areas_open = true;
  out.Gather(",\"base\":");
  PutString(out, base);
}

void PutTotals(Output& out, int32_t files, int64_t bytes) {
  out.Gather("\"totals\":{\"files\":");
  PutInteger(out, files);
  out.Gather(",\"bytes\":");
  PutInteger(out, bytes);
  out.Gather("}");
}

}  // namespace

void PutString(Output& out, std::string_view text) {
  out.Gather("\"");
  out.GatherForms(text, StringForms());
  out.Gather("\"");
}

void BeginDocument(Output& out, std::string_view generated) {
  out.Gather("{\"schema\":\"");
  out.Gather(kSchema);
  out.Gather("\",\"generator\":");
  PutString(out, "VESKARIN v" + std::string(base::kVersion));
  out.Gather(",\"generated\":\"");
  out.Gather(generated.empty() ? LocalTimeNow() : std::string(generated));
  out.Gather("\"");
}

void BeginTextFile(Output& out, TextFile which) {
  out.Gather(which == TextFile::kHeader ? ",\r\n\"header\":[" : ",\r\n\"footer\":[");
  out.json.first_line = true;
}

void TextFileLine(Output& out, std::string_view line) { PutLine(out, line); }

void EndTextFile(Output& out) { out.Gather(out.json.first_line ? "]" : "\r\n]"); }

void BeginArea(Output& out, std::string_view name, std::string_view base) {
  BeginAreaObject(out, name, base);
  out.Gather(",\"files\":[");
  out.json.first_file = true;
}

void UnreadableArea(Output& out, std::string_view name, std::string_view base, std::string_view message) {
  BeginAreaObject(out, name, base);
  out.Gather(",\"error\":");
  PutString(out, message);
  out.Gather("}");
}

void EndArea(Output& out, bool totals, int32_t files, int64_t bytes) {
  out.Gather(out.json.first_file ? "]" : "\r\n]");
  if (totals) {
    out.Gather(",");
    PutTotals(out, files, bytes);
  }
  out.Gather("}");
}

void IndexArea(Output& out, std::string_view name, std::string_view base, const std::vector<std::string>& pages,
               int32_t entries, int32_t files, int64_t bytes) {
  BeginAreaObject(out, name, base);
  out.Gather(",\"pages\":[");
  for (size_t k = 0; k < pages.size(); ++k) {
    if (k > 0) out.Gather(",");
    PutString(out, pages[k]);
  }
  out.Gather("],\"entries\":");
  PutInteger(out, entries);
  out.Gather(",");
  PutTotals(out, files, bytes);
  out.Gather("}");
}

void BeginFile(Output& out, const Entry& entry) {
  const CodesRemoved description(entry.description);
  char* at = out.RawRoom(kFileRoom + kFormRoom * entry.name.size() + HostTextRoom(entry.description, description));
  at = Copy(at, out.json.first_file ? "\r\n{\"name\":" : ",\r\n{\"name\":");
  out.json.first_file = false;
  at = PutStringAt(at, entry.name);
  at = Copy(at, ",\"size\":");
  at = PutIntegerAt(at, entry.size);
  at = Copy(at, entry.offline ? ",\"offline\":true,\"date\":" : ",\"offline\":false,\"date\":");
  at = PutDateAt(at, entry.date);
  at = Copy(at, entry.is_new ? ",\"new\":true,\"description\":" : ",\"new\":false,\"description\":");
  at = PutHostTextAt(at, entry.description, description);
  if (entry.extended_unreadable) at = Copy(at, ",\"extendedUnreadable\":true");
  if (entry.extended) {
    at = Copy(at, ",\"extended\":[");
    out.json.first_line = true;
  }
  out.Advance(at);
}

void ExtendedLine(Output& out, std::string_view line) {
  PutHostText(out, out.json.first_line ? "" : ",", line);
  out.json.first_line = false;
}

void EndFile(Output& out, const Entry& entry) {
  const CodesRemoved uploader(entry.upload_line ? entry.uploader : std::string_view());
  char* at = out.RawRoom(kFileRoom + HostTextRoom(entry.uploader, uploader));
  if (entry.extended) *at++ = ']';
  if (entry.upload_line) {
    at = Copy(at, ",\"uploader\":");
    at = PutHostTextAt(at, entry.uploader, uploader);
    at = Copy(at, ",\"uploaded\":");
    at = PutDateAt(at, entry.upload_date);
  }
  if (entry.download_line) {
    at = Copy(at, ",\"downloads\":");
    at = PutIntegerAt(at, entry.downloads);
  }
  *at++ = '}';
  out.Advance(at);
}

void Summaries(Output& out, const SummaryValues& values) {
  out.Gather(out.json.areas_open ? "\r\n],\r\n\"newDays\":" : ",\r\n\"areas\":[],\r\n\"newDays\":");
  PutInteger(out, values.new_days);
  if (values.grand_total) {
    out.Gather(",\r\n");
    PutTotals(out, values.files, values.bytes);
  }
  if (!values.top_table) return;
  out.Gather(",\r\n\"top\":[");
  for (const TopRow& row : values.rows) {
    out.Gather(row.rank == 1 ? "\r\n{\"rank\":" : ",\r\n{\"rank\":");
    PutInteger(out, row.rank);
    out.Gather(",\"name\":");
    PutString(out, row.name);
    PutHostText(out, ",\"area\":", row.area_stored);
    out.Gather(",\"base\":");
    PutString(out, row.base);
    out.Gather(",\"downloads\":");
    PutInteger(out, row.downloads);
    out.Gather("}");
  }
  out.Gather("\r\n]");
}

void EndDocument(Output& out) { out.Gather("\r\n}\r\n"); }

}  // namespace render::json
