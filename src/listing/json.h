// The listing as one JSON document, streamed like the text: the header and
// footer lines, the areas in listing order with their files and totals (or
// the console's message for an area that cannot be read), the grand totals
// and the top-downloads table. The switches decide what it holds as for the
// text listing, and a member that a switch leaves out is absent. Text is
// converted from code page 437 as for a UTF-8 listing.
// doc/veskarin-listing.schema.json describes the document.
#pragma once

#include <string_view>

#include "hostdata/records.h"
#include "listing/output.h"
#include "listing/toplist.h"
#include "options/options.h"

namespace listing::json {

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
/// date and description (`description`, as the listing shows it); with
/// extended descriptions on, the start of their array. The record's texts
/// are readable in blocks of 16 (PutBlockForms).
void BeginFile(Output& out, const options::Options& options, const hostdata::FileRecord& file,
               std::string_view description);
/// One extended description line, as the listing shows it, readable in
/// blocks of 16.
void ExtendedLine(Output& out, std::string_view line);
/// The rest of the file's object: the uploader and upload date, the
/// download count, as the switches ask.
void EndFile(Output& out, const options::Options& options, const hostdata::FileRecord& file);

/// After the last area: the grand totals and the top-downloads table, as
/// the switches ask.
void WriteSummaries(Output& out, const options::Options& options, const Summaries& summaries);

/// The JSON string of code page 437 text, quotes included.
void PutString(Output& out, std::string_view text);

}  // namespace listing::json
