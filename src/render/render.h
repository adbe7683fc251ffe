// The one renderer of the listing: every part of it (a file's entry, an
// area's box and column header, its total, the grand total, the
// top-downloads table, a header or footer file, the closing lines) is
// formed here once, from the values the area pass hands over. Each form of
// the listing is a drawing step behind it: a code page 437, UTF-8 or HTML
// listing takes the lines laid out here through Output, which transcodes
// and draws them; a JSON document takes the same values as members.
//
// A file's entry comes in three calls, so that the lines of its extended
// description are written as the pass walks the file's chain: BeginEntry,
// then ExtendedLine for every line, then EndEntry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "render/output.h"

namespace render {

/// A file's entry as the listing shows it. The texts are code page 437:
/// the name as stored, the description as shown (without its colour codes,
/// or as stored with /K; always as stored for a JSON document, which gives
/// each host text as stored and without its codes), the uploader as stored.
struct Entry {
  std::string_view name;
  bool offline = false;
  int32_t size = 0;
  int32_t date = 0;  ///< the file's date, seconds since 1970
  std::string_view description;
  bool raw = false;  ///< the host texts are as stored (/K, or a JSON document): their "|" codes act on an HTML page
  bool extended = false;  ///< extended descriptions are asked for
  bool upload_line = false;
  std::string_view uploader;
  int32_t upload_date = 0;
  bool download_line = false;
  int32_t downloads = 0;
  bool is_new = false;               ///< it counts as new by the /N rule (set for a JSON document)
  bool extended_unreadable = false;  ///< it has extended lines, but the area's .FBE could not be opened
};

/// The entry line (a JSON document: the file's object up to its extended lines).
void BeginEntry(Output& out, const Entry& entry);
/// One line of the entry's extended description, as shown.
void ExtendedLine(Output& out, const Entry& entry, std::string_view line);
/// The uploader and download lines that are asked for (JSON: the rest of the object).
void EndEntry(Output& out, const Entry& entry);

/// Makes `piece` gather file entries for `main` apart from it (a piece of
/// the listing); on a site's pages, the parts that placing each entry on
/// its page takes gather in `parts`, which stays the piece's until
/// TakePiece.
void BeginPiece(Output& piece, const Output& main, site::EntryParts& parts);
/// Takes what `piece` gathered into `out` and empties it: on a site's
/// pages, each entry is placed on its page there.
void TakePiece(Output& out, Output& piece);

/// An area's box with its name (`name` as shown, `stored` as stored, `base`
/// its base name).
void AreaTitle(Output& out, std::string_view name, std::string_view stored, std::string_view base);
/// The column header and its underline.
void ColumnHeader(Output& out);
/// The line that says an area has no file records, or no new files.
void AreaNote(Output& out, std::string_view note);
/// An area whose .FB cannot be read; `message` is what the console says.
void AreaUnreadable(Output& out, std::string_view name, std::string_view stored, std::string_view base,
                    std::string_view message);

/// The end of a listed area: `entries` file entries were written, `files`
/// of them online with `bytes` bytes. `totals` when area totals are asked
/// for, `total_line` when the area's total line is written.
struct AreaEnd {
  int32_t entries = 0;
  int32_t files = 0;
  int64_t bytes = 0;
  bool totals = false;
  bool total_line = false;
};
void EndArea(Output& out, const AreaEnd& end);

/// One row of the top-downloads table.
struct TopRow {
  int rank = 0;
  std::string_view name;
  std::string_view area;  ///< as shown
  int32_t downloads = 0;
  std::string_view area_stored;  ///< the area's name as stored
  std::string_view base;         ///< the area's base name
  int32_t area_number = -1;      ///< the area's place among the areas selected
  int32_t entry_number = -1;     ///< the file's entry among the area's, -1 when it is not listed
};

/// What follows the last area: the grand total of the online files listed
/// (when area totals are on) and the top-downloads table (when asked for).
struct SummaryValues {
  bool grand_total = false;
  int32_t files = 0;
  int64_t bytes = 0;
  bool top_table = false;
  std::span<const TopRow> rows;
  int new_days = 0;  ///< the days within which a file counts as new (/Z)
};
void Summaries(Output& out, const SummaryValues& values);

/// A header or footer file, copied line by line between these calls.
void BeginTextFile(Output& out, TextFile which);
void TextFileLine(Output& out, std::string_view line);
void EndTextFile(Output& out, TextFile which);

/// The three closing lines of every listing (none in a JSON document).
void ClosingLines(Output& out, std::string_view version, std::string_view credit);

}  // namespace render
