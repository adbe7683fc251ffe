// The listing as a web site (--site): a directory of pages that the run
// fills while it reads the areas. Each area has pages of its own
// (areas/GAMES.html, continued on GAMES-p2.html ... every 1,000 entries),
// each with the same part as a JSON document beside it; index.html lists
// the areas with their counts, the grand totals, the top-downloads table,
// the header and footer files and a search box; new.html lists the new
// files; search/ holds the search index in small files, fetched by the
// index page's script only for what is typed. Every page and JSON file
// gets a gzip copy beside it.
//
// The area pages are drawn by the renderer like the HTML page (the main
// output is the current area page), with each entry's fields marked so
// that the style sheet can reflow an entry on a narrow screen. Every file
// is gathered whole and written when it is complete: the site holds no file
// open between two of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/gzip.h"
#include "placement/site_dir.h"
#include "render/output.h"
#include "render/render.h"

namespace render::site {

/// Entries on one area page, areas on one index page, files on one page of new files.
inline constexpr int32_t kPageEntries = 1000;

/// An area in the index: its name as shown, where its pages are, its counts
/// or the console's message when its .FB could not be read.
struct AreaRow {
  std::string name;
  std::string page;  ///< its pages' name ("GAMES"): GAMES.html, GAMES-p2.html ...
  int32_t pages = 0;
  int32_t entries = 0;
  int32_t files = 0;
  int64_t bytes = 0;
  bool unreadable = false;
  std::string message;
};

/// One file of the search index, gathered in memory and appended to its
/// part on disk when enough has come; a part holds at most kPartBytes.
struct Shard {
  std::string pending;
  int part = 1;
  size_t written = 0;  ///< bytes of the current part on disk
};

/// A page that continues on further pages (the index, the new files):
/// what it gathers, its number, and the rows on it.
struct PagedFile {
  Output out;
  std::string bytes;
  int page = 1;
  int32_t rows = 0;
};

struct Site {
  placement::Site* dir = nullptr;
  std::string title;  ///< the board's title, UTF-8 as typed
  std::string made;   ///< when the site was made: local date and time with the UTC offset
  int new_days = 7;
  bool extended = false;

  // The area page being written: the main output gathers it into `page`.
  Output* pages = nullptr;
  std::string page;
  Output json;  ///< its JSON document
  std::string json_bytes;
  int32_t area_number = -1;  ///< of the current area among the areas selected
  std::string area_name;     ///< as shown, UTF-8-ready code page 437
  std::string area_stored;
  std::string area_base;
  int32_t page_number = 1;
  int32_t on_page = 0;
  int32_t entries = 0;                         ///< entries of the area so far
  std::unordered_set<uint64_t> names;          ///< the area's anchors so far, by a hash of their upper-case form
  std::string anchor;                          ///< of the entry being written
  std::unordered_set<std::string> page_names;  ///< every area page's name, upper-cased
  /// Anchors of entries that are not their encoded name (a name met again),
  /// by area and entry number, for the links of the top-downloads table.
  std::unordered_map<uint64_t, std::string> renamed;
  /// The last page of the area before, complete but for the link to the
  /// area after it, which is known when that area begins.
  std::string held;
  std::string held_name;
  std::string held_back;  ///< where its link back leads, and what it says
  std::string held_back_text;
  bool holding = false;

  std::vector<AreaRow> areas;
  PagedFile index;
  std::string first_index;  ///< index.html, finished at the end with the summaries
  bool index_continued = false;
  PagedFile index_json;
  std::string first_index_json;
  PagedFile fresh;  ///< new.html
  int32_t fresh_area = -1;

  std::unordered_map<std::string, Shard> name_shards;
  std::unordered_map<std::string, Shard> word_shards;
  size_t shard_bytes = 0;  ///< gathered in all shards
  std::string page_table;  ///< search/pages-N.txt being gathered
  int32_t page_ids = 0;    ///< area pages numbered so far
  archive::GzipStream gzip;
  std::string compressed;
};

/// Starts the site: `pages` is the run's main output, which then draws the
/// area pages.
void Begin(Site& site, Output& pages, placement::Site& dir, std::string_view title, int new_days, bool extended);
/// Writes what is left (the last area's page, the index, the search index)
/// once the footer and the closing lines are in.
void Finish(Site& site);

// The renderer's parts, as a site takes them (render.cpp).
void BeginArea(Output& out, std::string_view name, std::string_view stored, std::string_view base);
void BeginEntry(Output& out, const Entry& entry);
void ExtendedLine(Output& out, std::string_view line);
void EndEntry(Output& out, const Entry& entry);
void EndArea(Output& out, const AreaEnd& end);
void UnreadableArea(Output& out, std::string_view name, std::string_view stored, std::string_view base,
                    std::string_view message);
void Summaries(Output& out, const SummaryValues& values);
/// The output that takes the header and footer files and the closing
/// lines: the index page's.
Output& IndexOutput(Output& out);
void BeginTextFile(Output& out, TextFile which);
void TextFileLine(Output& out, std::string_view line);
void EndTextFile(Output& out, TextFile which);
void ClosingLines(Output& out, std::string_view version, std::string_view credit);

/// A file's anchor: its name with letters, digits, ".", "-" and "_" as they
/// are, every other byte as "~" and two upper-case hexadecimal digits.
std::string EncodedFileName(std::string_view name);

/// The key of the search file a name or word is in: its first two
/// characters, lower-case, "_" for any but a letter or digit.
std::string SearchKey(std::string_view text);

}  // namespace render::site
