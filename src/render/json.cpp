#include "render/json.h"

#include <cstring>

#include "base/version.h"
#include "console/text.h"
#include "datetime/datetime.h"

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

void PutInteger(Output& out, int64_t value) {
  out.Advance(PutIntegerAt(out.RawRoom(console::kMaxNumberLength), value));
}

void PutLine(Output& out, std::string_view line) {
  out.Gather(out.json.first_line ? "\r\n" : ",\r\n");
  out.json.first_line = false;
  PutString(out, line);
}

// Each area's object begins on a line of its own, after a comma but the first.
void BeginAreaObject(Output& out, std::string_view name, std::string_view base) {
  out.Gather(out.json.areas_open ? ",\r\n{\"name\":" : ",\r\n\"areas\":[\r\n{\"name\":");
  out.json.areas_open = true;
  PutString(out, name);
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

void BeginDocument(Output& out) {
  out.Gather("{\"generator\":");
  PutString(out, "VESKARIN v" + std::string(base::kVersion));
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

void BeginFile(Output& out, const Entry& entry) {
  char* at = out.RawRoom(kFileRoom + kFormRoom * (entry.name.size() + entry.description.size()));
  at = Copy(at, out.json.first_file ? "\r\n{\"name\":" : ",\r\n{\"name\":");
  out.json.first_file = false;
  at = PutStringAt(at, entry.name);
  at = Copy(at, ",\"size\":");
  at = PutIntegerAt(at, entry.size);
  at = Copy(at, entry.offline ? ",\"offline\":true,\"date\":" : ",\"offline\":false,\"date\":");
  at = PutDateAt(at, entry.date);
  at = Copy(at, ",\"description\":");
  at = PutStringAt(at, entry.description);
  if (entry.extended) {
    at = Copy(at, ",\"extended\":[");
    out.json.first_line = true;
  }
  out.Advance(at);
}

void ExtendedLine(Output& out, std::string_view line) {
  char* at = out.RawRoom(kFileRoom + kFormRoom * line.size());
  if (!out.json.first_line) *at++ = ',';
  out.json.first_line = false;
  out.Advance(PutStringAt(at, line));
}

void EndFile(Output& out, const Entry& entry) {
  char* at = out.RawRoom(kFileRoom + kFormRoom * entry.uploader.size());
  if (entry.extended) *at++ = ']';
  if (entry.upload_line) {
    // The uploader's name as stored, as the listing writes it.
    at = Copy(at, ",\"uploader\":");
    at = PutStringAt(at, entry.uploader);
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
  out.Gather(out.json.areas_open ? "\r\n]" : ",\r\n\"areas\":[]");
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
    out.Gather(",\"area\":");
    PutString(out, row.area);
    out.Gather(",\"downloads\":");
    PutInteger(out, row.downloads);
    out.Gather("}");
  }
  out.Gather("\r\n]");
}

void EndDocument(Output& out) { out.Gather("\r\n}\r\n"); }

}  // namespace render::json
