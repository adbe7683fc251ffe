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
// output is the current area page), with each entry's description marked so
// that the style sheet can reflow an entry on a narrow screen. The entries
// are formatted in pieces of the listing, by workers beside the run where
// it has them, with their JSON objects; the run places each on its page as
// it takes the piece, in order. The search lines are formed beside the run
// in batches, one batch at a time. Every file is gathered whole and written
// by the run when it is complete: the site holds no file open between two
// of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/gzip.h"
#include "placement/site_dir.h"
#include "render/html.h"
#include "render/output.h"
#include "render/render.h"
#include "work/work.h"

namespace render::site {

/// Entries on one area page, areas on one index page, files on one page of new files.
inline constexpr int32_t kPageEntries = 1000;
/// The search files of description words, by their first two characters
/// (a letter, a digit or anything else, "_").
inline constexpr size_t kShardKeys = 37 * 37;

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

/// The words of the search index that begin with the same two
/// characters, gathered in memory and written as a part of their own
/// (search/w/th.1.txt, th.2.txt ...) when enough has come.
struct Shard {
  std::string pending;
  int part = 1;  ///< the next part's number
};

/// A line of the search index's names gathered: the first eight bytes of
/// its name, lower-case, from the most significant down and 0 past its end
/// (most names are told apart by them), where it begins in the lines, its
/// name's length and its own.
struct NameLine {
  uint64_t key;
  uint32_t start;
  uint16_t name;
  uint16_t length;
};

/// Entries whose search lines are formed beside the run, a batch at a
/// time: each entry packed as a SearchEntryHead and the bytes of its name,
/// its anchor (none where it is the name) and its description without its
/// codes.
struct SearchBatch {
  work::Task task;
  Site* site = nullptr;
  std::string entries;
};

/// A site's file entries formatted apart from the run, in a piece of the
/// listing: the lines of each entry gather in the piece's output, and here
/// its JSON object and what placing it on its page takes (its name, its
/// name as an anchor and its description without codes). The run places
/// the entries when it takes the piece, in order: it decides their pages
/// and anchors, which depend on every entry before them.
struct EntryParts {
  struct Part {
    size_t lines_at;  ///< where its lines begin in the piece's output
    size_t json_at;   ///< where its JSON object begins in `json_bytes`
    size_t texts_at;  ///< where its name, anchor and text begin in `texts`
    uint16_t name;
    uint16_t anchor;
    uint16_t text;
    bool is_new;
  };
  std::vector<Part> entries;
  Output json;  ///< the JSON objects, each after a ","
  std::string json_bytes;
  std::string texts;
};

/// A page that continues on further pages (the index, the new files):
/// what it gathers, its number, and the rows on it.
struct PagedFile {
  Output out;
  std::string bytes;
  int page = 1;
  int32_t rows = 0;
};

/// A page's gzip copy being made: the page, and what it compresses to.
struct GzipJob {
  work::Task task;
  std::string relative;
  std::string bytes;
  std::string_view compressed;  ///< the copy, in the gzipper's buffer
  archive::Gzipper gzip;
};

/// The gzip copies made at once at most.
inline constexpr size_t kMostJobs = 3;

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
  int32_t entries = 0;  ///< entries of the area so far
  /// The area's anchors so far: an open-addressed set of their hashes
  /// without regard to case.
  std::vector<uint64_t> names;
  size_t names_used = 0;
  std::string anchor;                          ///< of the entry being placed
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

  /// The search files of the words, by key.
  std::vector<Shard> shards = std::vector<Shard>(kShardKeys);
  /// The names of the search index gathered, and where each line begins;
  /// the runs of sorted names set aside.
  std::string name_lines;
  std::vector<NameLine> name_starts;
  int name_runs = 0;
  std::string line_tail;   ///< what follows the name in the entry's search lines: its page and anchor
  std::string line_end;    ///< what follows a word in them: a tab, the name, the tail and the line's end
  size_t shard_bytes = 0;  ///< gathered in all shards
  std::string page_table;  ///< search/pages-N.txt being gathered
  int32_t page_ids = 0;    ///< area pages numbered so far
  /// The batch of search entries being filled, and the one before it,
  /// handed out: only it touches the search index's state above until the
  /// run takes it, and then writes the files it filled.
  SearchBatch batches[2];
  int filling = 0;
  bool batch_out = false;
  /// Files of the search index to be written, with their contents.
  std::vector<std::pair<std::string, std::string>> search_files;
  /// The gzip copies on their way, taken in the order they were made.
  std::vector<std::unique_ptr<GzipJob>> jobs;
  size_t next_job = 0;
  size_t jobs_out = 0;
  work::Pool* pool = nullptr;  ///< the run's workers, which make the gzip copies and the search's lines
};

/// Starts the site: `pages` is the run's main output, which then draws the
/// area pages.
/// `workers` of the run's `pool` make the pages' gzip copies (1: the run
/// makes them itself).
void Begin(Site& site, Output& pages, placement::Site& dir, std::string_view title, int new_days, bool extended,
           work::Pool& pool, int workers);
/// Writes what is left (the last area's page, the index, the search index)
/// once the footer and the closing lines are in.
void Finish(Site& site);

// The renderer's parts, as a site takes them (render.cpp).
void BeginArea(Output& out, std::string_view name, std::string_view stored, std::string_view base);
/// Makes `piece`, a piece of the listing for a site's pages, gather the
/// parts of its entries in `parts`.
void BeginEntries(Output& piece, EntryParts& parts);
// An entry's parts, as a piece gathers them.
void BeginEntry(Output& piece, const Entry& entry);
void ExtendedLine(Output& piece, std::string_view line);
void EndEntry(Output& piece, const Entry& entry);
/// Places the entries that `piece` gathered on the site's pages, in order,
/// and empties it.
void TakeEntries(Output& out, Output& piece);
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
inline std::string EncodedFileName(std::string_view name) { return html::EncodedName(name, "."); }

}  // namespace render::site
