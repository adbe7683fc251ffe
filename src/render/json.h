// The listing as one JSON document, streamed like the text: the header and
// footer lines, the areas in listing order with their files and totals (or
// the console's message for an area that cannot be read), the grand totals
// and the top-downloads table. The switches decide what it holds as for the
// text listing, and a member that a switch leaves out is absent. Text is
// converted from code page 437 as for a UTF-8 listing.
// doc/veskarin-listing.schema.json describes the document.
#pragma once

#include <string_view>

#include "render/output.h"
#include "render/render.h"

namespace render::json {

// The document's frame, called by Output.
void BeginDocument(Output& out);
void BeginTextFile(Output& out, TextFile which);
void TextFileLine(Output& out, std::string_view line);
void EndTextFile(Output& out);
void BeginArea(Output& out, std::string_view name, std::string_view base);
void UnreadableArea(Output& out, std::string_view name, std::string_view base, std::string_view message);
void EndArea(Output& out, bool totals, int32_t files, int64_t bytes);
void EndDocument(Output& out);

/// A file's object up to its extended lines: name, size, offline flag,
/// date and description; with extended descriptions on, the start of
/// their array.
void BeginFile(Output& out, const Entry& entry);
/// One extended description line, as the listing shows it.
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
