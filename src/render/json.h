// The listing as one JSON document, streamed like the text: when it was
// made, the header and footer lines, the areas in listing order with their
// files and totals (or the console's message for an area that cannot be
// read), the new-files day count, the grand totals and the top-downloads
// table. The switches decide what it holds as for the text listing, and a
// member that a switch leaves out is absent. Every host text (an area's
// name, a description, an extended line, an uploader, a header or footer
// line) is an object of two strings: "text", without any code ("|" and
// backtick codes, escape sequences; a cursor-forward as its spaces) and
// every control byte as its glyph, as the board shows it to a caller; and
// "raw", as stored, converted from code page 437 as for a UTF-8 listing.
// doc/veskarin-listing.schema.json describes the document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/output.h"
#include "render/render.h"

namespace render::json {

/// The name of the document's shape, its "schema" member: the schema's $id.
inline constexpr std::string_view kSchema = "urn:veskarin:listing:2";

/// The host's local time now, as ISO 8601 with its offset from UTC.
std::string LocalTimeNow();

// The document's frame, called by Output. `generated` is when it was made
// (a site's documents are all made at once); empty for now.
void BeginDocument(Output& out, std::string_view generated = {});
void BeginTextFile(Output& out, TextFile which);
void TextFileLine(Output& out, std::string_view line);
void EndTextFile(Output& out);
void BeginArea(Output& out, std::string_view name, std::string_view base);
void UnreadableArea(Output& out, std::string_view name, std::string_view base, std::string_view message);
void EndArea(Output& out, bool totals, int32_t files, int64_t bytes);
/// An area in a site's index: its name, base name, the JSON files of its
/// pages, the entries listed and (online) files and bytes.
void IndexArea(Output& out, std::string_view name, std::string_view base, const std::vector<std::string>& pages,
               int32_t entries, int32_t files, int64_t bytes);
void EndDocument(Output& out);

/// A file's object up to its extended lines: name, size, offline flag,
/// date, whether it is new, description, the mark of extended lines that
/// could not be read; with extended descriptions on, the start of their
/// array. The entry's texts are as stored.
void BeginFile(Output& out, const Entry& entry);
/// One extended description line, as stored.
void ExtendedLine(Output& out, std::string_view line);
/// The rest of the file's object: the uploader and upload date, the
/// download count, as the switches ask.
void EndFile(Output& out, const Entry& entry);

/// After the last area: the grand totals and the top-downloads table, as
/// the switches ask.
void Summaries(Output& out, const SummaryValues& values);

/// The JSON string of code page 437 text, quotes included.
void PutString(Output& out, std::string_view text);

}  // namespace render::json
