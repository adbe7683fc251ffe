/*
 * Writes the listing as JSON text straight into an Output, with no document tree held in memory.
 * Three flags in out.json carry the state from call to call: areas_open, first_file and first_line
 * decide where a comma goes and how an array is closed. The calls must nest as the document does:
 * BeginDocument first, each area's files between BeginArea and EndArea, a file's extended lines
 * between BeginFile and EndFile. WriteSummaries closes the areas array, so it follows the last
 * area and precedes EndDocument.
 */
#include "listing/json.h"

#include <cstring>

#include "base/version.h"
#include "console/text.h"
#include "datetime/datetime.h"

namespace listing::json {

namespace {

// The forms of a UTF-8 listing, with JSON's escapes for the quote, the
// backslash and the two control characters that UTF-8 text keeps.
const CharForms& StringForms() {
  // Built once, on the first call, from a copy of the UTF-8 forms; the four entries set here
  // replace the copied ones.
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

void PutInteger(Output& out, int64_t value) {
  char digits[console::kMaxNumberLength];
  char* const end = digits + sizeof digits;
  // The digits end at `end` and begin at the returned pointer, so the length is the distance
  // between the two and no terminator is needed.
  const char* start = console::FormatNumber(end, value, false);
  out.Gather(std::string_view(start, static_cast<size_t>(end - start)));
}

// "YYYY-MM-DD": the calendar date that the listing shows as MM/DD/YY.
void PutDate(Output& out, int32_t t) {
  const datetime::CalendarDate date = datetime::UnixToDate(t);
  // Ten characters of date and two quotes fill the array exactly, with no terminator, so it is
  // passed on by its size.
  char text[12];
  const auto two = [](char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  text[0] = '"';
  // The year goes out as two pairs: 2024 gives 20 at positions 1 and 2, then 24 at 3 and 4.
  two(text + 1, date.year / 100u);
  two(text + 3, date.year % 100u);
  text[5] = '-';
  two(text + 6, date.month);
  text[8] = '-';
  two(text + 9, date.day);
  text[11] = '"';
  out.Gather(std::string_view(text, sizeof text));
}

// A description or extended line as the listing shows it: as stored with
// /K, otherwise without its codes.
void PutHostString(Output& out, const options::Options& options, std::string_view text) {
  if (options.RawText || !console::MayHoldCodes(text)) {
    PutString(out, text);
  } else {
    PutString(out, console::StripCodes(text).View());
  }
}

void PutLine(Output& out, std::string_view line) {
  out.Gather(out.json.first_line ? "\r\n" : ",\r\n");
  out.json.first_line = false;
  PutString(out, line);
}

// Each area's object begins on a line of its own, after a comma but the first.
void BeginAreaObject(Output& out, std::string_view name, std::string_view base) {
  // The first area also opens the array. A comma can always lead, since the generator member comes
  // before it. The object is left open for the caller to finish.
  out.Gather(out.json.areas_open ? ",\r\n{\"name\":" : ",\r\n\"areas\":[\r\n{\"name\":");
  out.json.areas_open = true;
  PutString(out, name);
  out.Gather(",\"base\":");
  PutString(out, base);
}

// Writes no comma before itself: each caller puts its own separator first.
void PutTotals(Output& out, int32_t files, int64_t bytes) {
  out.Gather("\"totals\":{\"files\":");
  PutInteger(out, files);
  out.Gather(",\"bytes\":");
  PutInteger(out, bytes);
  out.Gather("}");
}

}  // namespace

void PutString(Output& out, std::string_view text) {
  // The enclosing quotes bypass the forms, which would escape them; a"b comes out as "a\"b".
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

// first_line still set means that no line came, and the array closes as [].
void EndTextFile(Output& out) { out.Gather(out.json.first_line ? "]" : "\r\n]"); }

void BeginArea(Output& out, std::string_view name, std::string_view base) {
  BeginAreaObject(out, name, base);
  out.Gather(",\"files\":[");
  out.json.first_file = true;
}

// Closes its own object, so EndArea must not follow it.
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

void BeginFile(Output& out, const options::Options& options, const hostdata::FileRecord& file) {
  out.Gather(out.json.first_file ? "\r\n{\"name\":" : ",\r\n{\"name\":");
  out.json.first_file = false;
  PutString(out, file.FileName());
  out.Gather(",\"size\":");
  PutInteger(out, file.Size());
  out.Gather(file.Offline() ? ",\"offline\":true,\"date\":" : ",\"offline\":false,\"date\":");
  PutDate(out, file.FileDate());
  out.Gather(",\"description\":");
  PutHostString(out, options, file.Description());
  if (options.ExtendedDescs) {
    out.Gather(",\"extended\":[");
    // Shares the flag with the header and footer lines, which works because those arrays are never
    // open around a file.
    out.json.first_line = true;
  }
}

void ExtendedLine(Output& out, const options::Options& options, std::string_view line) {
  out.Gather(out.json.first_line ? "" : ",");
  out.json.first_line = false;
  PutHostString(out, options, line);
}

void EndFile(Output& out, const options::Options& options, const hostdata::FileRecord& file) {
  // Needs the same options as BeginFile had, or the brackets would not match.
  if (options.ExtendedDescs) out.Gather("]");
  if (options.UploadInfo) {
    // The uploader's name as stored, as the listing writes it.
    out.Gather(",\"uploader\":");
    PutString(out, file.Uploader());
    out.Gather(",\"uploaded\":");
    PutDate(out, file.UploadDate());
  }
  if (options.DownloadInfo) {
    out.Gather(",\"downloads\":");
    PutInteger(out, file.Downloads());
  }
  out.Gather("}");
}

void WriteSummaries(Output& out, const options::Options& options, const Summaries& summaries) {
  // With no area written, the array was never opened, so an empty one is written whole.
  out.Gather(out.json.areas_open ? "\r\n]" : ",\r\n\"areas\":[]");
  if (options.AreaTotals) {
    out.Gather(",\r\n");
    PutTotals(out, summaries.grand_files, summaries.grand_bytes);
  }
  if (!options.TopList) return;
  out.Gather(",\r\n\"top\":[");
  // Slots are read from 1, so the index is also the rank, and TopCount must not exceed the last
  // slot.
  for (int k = 1; k <= options.TopCount; ++k) {
    const TopEntry& slot = summaries.slots[k];
    // The area as the table shows it, after a second pass of the stripping.
    const console::Text255 area = console::StripCodes(std::string_view(slot.area, slot.area_length));
    out.Gather(k == 1 ? "\r\n{\"rank\":" : ",\r\n{\"rank\":");
    PutInteger(out, k);
    out.Gather(",\"name\":");
    PutString(out, std::string_view(slot.name, slot.name_length));
    out.Gather(",\"area\":");
    PutString(out, area.View());
    out.Gather(",\"downloads\":");
    PutInteger(out, slot.downloads);
    out.Gather("}");
  }
  out.Gather("\r\n]");
}

void EndDocument(Output& out) { out.Gather("\r\n}\r\n"); }

}  // namespace listing::json
