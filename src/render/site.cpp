#include "render/site.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/strings.h"
#include "console/text.h"
#include "platform/platform.h"
#include "render/html.h"
#include "render/json.h"

namespace render::site {

namespace {

// What one word file gathers before it is written as its next part (the
// index page's script fetches the next part only when more results are
// asked for), and what all of them gather before the largest are.
constexpr size_t kShardFlush = 32 * 1024;
constexpr size_t kShardsHeld = 512 * 1024;
constexpr size_t kNameRunBytes = 512 * 1024;
constexpr size_t kNameBlockBytes = 64 * 1024;
constexpr size_t kRunWindowBytes = 8 * 1024;

Site& Of(Output& out) { return *out.site; }

// --- Files of the site ---

void WriteFile(Site& s, const std::string& relative, std::string_view bytes) {
  placement::WriteWholeSiteFile(*s.dir, relative, bytes);
}

// Compresses a page into its gzip copy (the task of a gzip job).
void Compress(void* context) {
  GzipJob& job = *static_cast<GzipJob*>(context);
  job.compressed.clear();
  archive::BeginGzip(job.gzip);
  archive::GzipFeed(job.gzip, job.bytes, job.compressed);
  archive::GzipFinish(job.gzip, job.compressed);
}

// Writes the gzip copy of the oldest job out.
void TakeOldestJob(Site& s) {
  GzipJob& job = *s.jobs[(s.next_job + s.jobs.size() - s.jobs_out) % s.jobs.size()];
  --s.jobs_out;
  work::Take(s.pool, job.task);
  WriteFile(s, job.relative + ".gz", job.compressed);
}

// A page or JSON file, and its gzip copy beside it, compressed beside the
// run where there are workers. `bytes` is left empty.
void WritePage(Site& s, const std::string& relative, std::string& bytes) {
  WriteFile(s, relative, bytes);
  if (s.jobs_out == s.jobs.size()) TakeOldestJob(s);
  GzipJob& job = *s.jobs[s.next_job];
  s.next_job = (s.next_job + 1) % s.jobs.size();
  ++s.jobs_out;
  job.relative = relative;
  job.bytes.swap(bytes);
  bytes.clear();
  job.task.run = Compress;
  job.task.context = &job;
  job.task.handed_out = false;
  work::HandOut(s.pool, job.task);
  // Without workers the copy is made now, while the page is at hand.
  if (!work::HandsOut(s.pool)) TakeOldestJob(s);
}

// Code page 437 text as UTF-8 for a search file: tabs and line ends as
// spaces, as they separate its fields and lines. Printable ASCII, most of
// it, goes in runs.
void AppendSearchText(std::string& line, std::string_view cp437) {
  size_t run = 0;
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp437[i]);
    if (c >= 0x20 && c < 0x7F) continue;
    line.append(cp437.data() + run, i - run);
    run = i + 1;
    if (c == '\t' || c == '\r' || c == '\n') {
      line += ' ';
    } else {
      // As the page shows it: a control byte as its glyph.
      line += platform::Cp437Glyph(c);
    }
  }
  line.append(cp437.data() + run, cp437.size() - run);
}

// --- The search index ---

// A key's place among the 37 x 37 of each kind.
size_t KeyIndex(char a, char b) {
  const auto place = [](char c) -> size_t {
    if (c >= '0' && c <= '9') return static_cast<size_t>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<size_t>(c - 'a') + 10;
    return 36;
  };
  return place(a) * 37 + place(b);
}

std::string KeyOf(size_t index) {
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz_";
  return {kChars[index / 37 % 37], kChars[index % 37]};
}

// Writes what a word file gathered as its next part.
void FlushShard(Site& s, size_t at) {
  Shard& shard = s.shards[at];
  if (shard.pending.empty()) return;
  WriteFile(s, "search/w/" + KeyOf(at) + "." + std::to_string(shard.part++) + ".txt", shard.pending);
  s.shard_bytes -= shard.pending.size();
  // What it held is given back: most words' files gather little at a time.
  std::string().swap(shard.pending);
}

// Writes what the largest word files gathered until less than half of
// the bound is held.
void FlushLargestShards(Site& s) {
  std::vector<std::pair<size_t, size_t>> held;
  for (size_t at = 0; at < s.shards.size(); ++at) {
    if (!s.shards[at].pending.empty()) held.emplace_back(s.shards[at].pending.size(), at);
  }
  std::sort(held.begin(), held.end(), std::greater<>());
  for (const auto& [size, at] : held) {
    if (s.shard_bytes <= kShardsHeld / 2) break;
    FlushShard(s, at);
  }
}

// Appends the line that `shard.pending` grew by to the count, and the
// shard's part to its file when it has gathered enough.
void Added(Site& s, size_t at, size_t before) {
  s.shard_bytes += s.shards[at].pending.size() - before;
  if (s.shards[at].pending.size() >= kShardFlush) FlushShard(s, at);
  if (s.shard_bytes > kShardsHeld) FlushLargestShards(s);
}

// The names of the search index are sorted, without regard to case, and
// cut into blocks of about kNameBlockBytes, with the first name of each in
// search/n/index.txt: a search by name fetches the index and the block or
// two that its text falls in. The names gathered are sorted and set aside
// as runs of the build directory whenever kNameRunBytes have come; at the
// end the runs are merged.

// A name line's name, lower-case: what the lines are sorted by.
bool NameBefore(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(base::AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(base::AsciiLower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string_view NameOfLine(std::string_view line) { return line.substr(0, line.find('\t')); }

std::string RunFile(int run) { return "search/names-" + std::to_string(run) + ".tmp"; }

std::string_view LineOf(const Site& s, const NameLine& line) {
  return std::string_view(s.name_lines).substr(line.start, line.length);
}

// The lines gathered, sorted.
void SortNames(Site& s) {
  const char* lines = s.name_lines.data();
  std::sort(s.name_starts.begin(), s.name_starts.end(), [lines](const NameLine& a, const NameLine& b) {
    return NameBefore({lines + a.start, a.name}, {lines + b.start, b.name});
  });
}

void WriteNameRun(Site& s) {
  SortNames(s);
  const std::string file_name = RunFile(s.name_runs++);
  platform::OutputFile file;
  placement::CreateSiteFileOrEnd(*s.dir, file_name, file);
  std::string sorted;
  for (const NameLine& line : s.name_starts) {
    sorted += LineOf(s, line);
    if (sorted.size() >= kNameBlockBytes) {
      placement::WriteSiteFile(*s.dir, file, sorted);
      sorted.clear();
    }
  }
  placement::WriteSiteFile(*s.dir, file, sorted);
  placement::CloseSiteFile(*s.dir, file);
  s.name_lines.clear();
  s.name_starts.clear();
}

// Takes the next sorted line into the blocks of names.
void AddNameLine(Site& s, std::string_view line, std::string& block, std::string& index, int& blocks) {
  if (block.empty()) {
    const std::string_view name = NameOfLine(line);
    for (const char c : name) index += base::AsciiLower(c);
    index += '\n';
  }
  block += line;
  if (block.size() >= kNameBlockBytes) {
    WriteFile(s, "search/n/" + std::to_string(blocks++) + ".txt", block);
    block.clear();
  }
}

// One run being merged: a window of its lines.
struct RunWindow {
  std::string bytes;
  size_t at = 0;
  int64_t offset = 0;  ///< of the window's end in the run
  bool ended = false;
};

// The window's next whole line, reading on where it runs out; empty at the run's end.
std::string_view NextRunLine(Site& s, int run, RunWindow& w) {
  size_t end = w.bytes.find('\n', w.at);
  if (end == std::string::npos && !w.ended) {
    w.bytes.erase(0, w.at);
    w.at = 0;
    const size_t before = w.bytes.size();
    placement::ReadSiteFile(*s.dir, RunFile(run), w.offset, kRunWindowBytes, w.bytes);
    w.offset += static_cast<int64_t>(w.bytes.size() - before);
    w.ended = w.bytes.size() == before;
    end = w.bytes.find('\n');
  }
  if (end == std::string::npos) return {};
  const std::string_view line(w.bytes.data() + w.at, end + 1 - w.at);
  w.at = end + 1;
  return line;
}

void WriteNameIndex(Site& s) {
  std::string block, index;
  int blocks = 0;
  if (s.name_runs == 0) {
    SortNames(s);
    for (const NameLine& line : s.name_starts) AddNameLine(s, LineOf(s, line), block, index, blocks);
  } else {
    if (!s.name_lines.empty()) WriteNameRun(s);
    s.name_lines.clear();
    s.name_lines.shrink_to_fit();
    std::vector<RunWindow> windows(static_cast<size_t>(s.name_runs));
    // Each run's next line, and its name.
    std::vector<std::string_view> heads(windows.size()), names(windows.size());
    const auto later = [&](size_t a, size_t b) { return NameBefore(names[b], names[a]); };
    const auto next = [&](size_t r) {
      heads[r] = NextRunLine(s, static_cast<int>(r), windows[r]);
      names[r] = NameOfLine(heads[r]);
      return !heads[r].empty();
    };
    std::vector<size_t> heap;
    for (size_t r = 0; r < windows.size(); ++r) {
      if (next(r)) heap.push_back(r);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    std::string line;
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const size_t r = heap.back();
      line.assign(heads[r]);
      if (!next(r)) {
        heap.pop_back();
      } else {
        std::push_heap(heap.begin(), heap.end(), later);
      }
      AddNameLine(s, line, block, index, blocks);
    }
    for (int r = 0; r < s.name_runs; ++r) placement::RemoveSiteFile(*s.dir, RunFile(r));
  }
  if (!block.empty()) WriteFile(s, "search/n/" + std::to_string(blocks++) + ".txt", block);
  WriteFile(s, "search/n/index.txt", index);
}

// The search lines of an entry: its name, with its page and anchor, and
// each word of its description (runs of letters and digits, lower-case, of
// two characters or more, each once) with the name, page and anchor.
void IndexEntry(Site& s, const Entry& entry) {
  char removed[console::kCodesRemovedGrowth * base::kMaxText];
  const std::string_view stored = entry.description.substr(0, base::kMaxText);
  const std::string_view text(removed, static_cast<size_t>(console::CodesRemovedInto(removed, stored) - removed));
  // What follows the name in every line of the entry: its page and anchor.
  std::string& tail = s.line_tail;
  tail.assign(1, '\t');
  tail += std::to_string(s.page_ids - 1);
  tail += '\t';
  // The anchor where it is not the name itself.
  if (s.anchor != entry.name) tail += s.anchor;
  std::string& name = s.line_name;
  name.clear();
  AppendSearchText(name, entry.name);
  s.name_starts.push_back(NameLine{static_cast<uint32_t>(s.name_lines.size()), static_cast<uint16_t>(name.size()),
                                   static_cast<uint16_t>(name.size() + tail.size() + 1)});
  s.name_lines += name;
  s.name_lines += tail;
  s.name_lines += '\n';
  if (s.name_lines.size() >= kNameRunBytes) WriteNameRun(s);
  // Each word once: the hashes of those met so far in the description.
  uint64_t met[base::kMaxText / 3 + 1];
  size_t met_count = 0;
  for (size_t i = 0; i < text.size();) {
    if (!base::IsAsciiAlnum(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    uint64_t hash = 0xcbf29ce484222325ull;
    while (j < text.size() && base::IsAsciiAlnum(text[j])) {
      hash = (hash ^ static_cast<unsigned char>(base::AsciiLower(text[j]))) * 0x100000001b3ull;
      ++j;
    }
    if (j - i >= 2 && std::find(met, met + met_count, hash) == met + met_count) {
      if (met_count < std::size(met)) met[met_count++] = hash;
      const size_t w = KeyIndex(base::AsciiLower(text[i]), base::AsciiLower(text[i + 1]));
      std::string& out = s.shards[w].pending;
      const size_t had = out.size();
      for (size_t k = i; k < j; ++k) out += base::AsciiLower(text[k]);
      out += '\t';
      out += name;
      out += tail;
      out += '\n';
      Added(s, w, had);
    }
    i = j;
  }
}

// Each area page has a number in the search index; search/pages-N.txt holds
// the addresses of pages N*1000 to N*1000+999, and their areas' names.
void NumberPage(Site& s, const std::string& address) {
  s.page_table += address;
  s.page_table += '\t';
  AppendSearchText(s.page_table, s.area_name);
  s.page_table += '\n';
  ++s.page_ids;
  if (s.page_ids % kPageEntries == 0) {
    WriteFile(s, "search/pages-" + std::to_string(s.page_ids / kPageEntries - 1) + ".txt", s.page_table);
    s.page_table.clear();
  }
}

// --- Pages ---

// The name of page `number` of pages named `name`: GAMES.html, GAMES-p2.html ...
std::string PageFile(const std::string& name, int number, std::string_view suffix) {
  return number == 1 ? name + std::string(suffix) : name + "-p" + std::to_string(number) + std::string(suffix);
}

void Link(Output& out, std::string_view href, std::string_view text, std::string_view rel = {}) {
  out.Gather("<a href=\"");
  out.Gather(href);
  if (!rel.empty()) {
    out.Gather("\" rel=\"");
    out.Gather(rel);
  }
  out.Gather("\">");
  out.Gather(text);
  out.Gather("</a> ");
}

// The head of a page, its title (the board's, then `what`, code page 437),
// the skip link and the navigation above it; `root` leads to the site's top.
void PageHead(Output& out, const Site& s, std::string_view what, std::string_view root, std::string_view back,
              std::string_view back_text) {
  out.Gather(
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n<title>");
  html::PutUtf8(out, s.title);
  if (!what.empty()) {
    out.Gather(": ");
    out.GatherForms(what, html::PageForms());
  }
  out.Gather("</title>\r\n<link rel=\"stylesheet\" href=\"");
  out.Gather(root);
  out.Gather("site.css\">\r\n</head>\r\n<body>\r\n<a class=\"skip\" href=\"#main\">Skip to the listing</a>\r\n");
  out.Gather("<header id=\"top\"><h1>");
  html::PutUtf8(out, s.title);
  out.Gather("</h1>\r\n<nav aria-label=\"Pages\">");
  Link(out, std::string(root) + "index.html", "Index");
  Link(out, std::string(root) + "new.html", "New files");
  if (!back.empty()) Link(out, back, back_text, "prev");
  out.Gather("</nav></header>\r\n<main id=\"main\">\r\n");
}

// The end of a page: the navigation below it and the link back to its top.
void PageEnd(std::string& page, std::string_view back, std::string_view back_text, std::string_view next,
             std::string_view next_text) {
  page += "</main>\r\n<nav aria-label=\"More pages\" class=\"more\">";
  const auto link = [&](std::string_view href, std::string_view text, std::string_view rel) {
    page += "<a href=\"";
    page += href;
    page += "\" rel=\"";
    page += rel;
    page += "\">";
    page += text;
    page += "</a> ";
  };
  if (!back.empty()) link(back, back_text, "prev");
  if (!next.empty()) link(next, next_text, "next");
  page += "</nav>\r\n<p class=\"top\"><a href=\"#top\">Back to top</a></p>\r\n</body>\r\n</html>\r\n";
}

std::string AreaPage(const Site& s, int number) { return PageFile(s.areas.back().page, number, ".html"); }

// Where the link back from the area's first page leads: the last page of
// the area before.
std::string BackFromArea(const Site& s) {
  for (size_t k = s.areas.size() - 1; k-- > 0;) {
    if (!s.areas[k].unreadable) return PageFile(s.areas[k].page, s.areas[k].pages, ".html");
  }
  return {};
}

// Starts page `number` of the current area, on the main output and its JSON document.
void StartAreaPage(Output& out, int number) {
  Site& s = Of(out);
  s.page_number = number;
  s.on_page = 0;
  s.areas.back().pages = number;
  const std::string back = number == 1 ? BackFromArea(s) : AreaPage(s, number - 1);
  PageHead(out, s, s.area_name, "../", back, number == 1 ? "Previous area" : "Previous page");
  out.Gather("<h2>");
  html::PutText(out, s.area_name, false);
  if (number > 1) out.Gather(" (page " + std::to_string(number) + ")");
  out.Gather("</h2>\r\n<pre class=\"listing\">\r\n");
  NumberPage(s, "areas/" + AreaPage(s, number));
  s.json.BeginSiteFile(Encoding::kJson, &s.json_bytes);
  json::BeginDocument(s.json, s.made);
  json::BeginArea(s.json, s.area_stored, s.area_base);
}

// What closes a JSON document of the site but its index: the day count alone.
SummaryValues Closing(const Site& s) {
  SummaryValues values;
  values.new_days = s.new_days;
  return values;
}

// Ends the current page's JSON document and writes it.
void EndPageJson(Site& s, bool totals, int32_t files, int64_t bytes) {
  json::EndArea(s.json, totals, files, bytes);
  json::Summaries(s.json, Closing(s));
  json::EndDocument(s.json);
  s.json.End();
  WritePage(s, "areas/" + PageFile(s.areas.back().page, s.page_number, ".json"), s.json_bytes);
  s.json_bytes.clear();
}

// Writes the held last page of the area before, now that the page after it is known.
void WriteHeld(Site& s, std::string_view next) {
  if (!s.holding) return;
  const std::string back = s.held_back;
  PageEnd(s.held, back, s.held_back_text, next, "Next area");
  WritePage(s, "areas/" + s.held_name, s.held);
  s.held.clear();
  s.holding = false;
}

// --- The index and the new files ---

void StartIndexPage(Site& s) {
  PagedFile& index = s.index;
  index.out.BeginSiteFile(Encoding::kHtml, &index.bytes);
  if (index.page == 1) return;  // its head is written by Begin
  PageHead(index.out, s, "Areas (page " + std::to_string(index.page) + ")", "",
           PageFile("index", index.page - 1, ".html"), "Previous page");
  index.out.Gather("<h2>Areas (page " + std::to_string(index.page) + ")</h2>\r\n");
}

void OpenAreaTable(Output& out) {
  out.Gather(
      "<table class=\"areas\">\r\n<thead><tr><th scope=\"col\">Area</th><th scope=\"col\">Files</th>"
      "<th scope=\"col\">Bytes</th></tr></thead>\r\n<tbody>\r\n");
}

// One row of the index; the index continues on a further page past 1,000.
void IndexRow(Site& s, const AreaRow& row, const std::string& message) {
  PagedFile& index = s.index;
  if (index.rows == kPageEntries) {
    index.out.Gather("</tbody></table>\r\n");
    index.out.HandOn();
    const std::string next = PageFile("index", index.page + 1, ".html");
    if (index.page == 1) {
      s.first_index = std::move(index.bytes);
      s.index_continued = true;
    } else {
      PageEnd(index.bytes, PageFile("index", index.page - 1, ".html"), "Previous page", next, "Next page");
      WritePage(s, PageFile("index", index.page, ".html"), index.bytes);
    }
    index.bytes.clear();
    ++index.page;
    index.rows = 0;
    StartIndexPage(s);
  }
  if (index.rows == 0) OpenAreaTable(index.out);
  ++index.rows;
  Output& out = index.out;
  out.Gather("<tr><td>");
  if (row.unreadable) {
    html::PutText(out, row.name, false);
    out.Gather("<br><small>");
    out.GatherForms(message, html::PageForms());
    out.Gather("</small></td><td></td><td></td></tr>\r\n");
    return;
  }
  out.Gather("<a href=\"areas/" + PageFile(row.page, 1, ".html") + "\">");
  html::PutText(out, row.name, false);
  // The online files and their bytes, as the area's total counts them.
  out.Gather("</a></td><td class=\"n\">");
  out.PutNumber(row.files, true);
  out.Gather("</td><td class=\"n\">");
  out.PutNumber(row.bytes, true);
  out.Gather("</td></tr>\r\n");
}

// The area in index.json: its name, base name, pages and counts.
void IndexJsonRow(Site& s, const AreaRow& row, std::string_view stored, std::string_view base,
                  std::string_view message) {
  PagedFile& index = s.index_json;
  if (index.rows == kPageEntries) {
    if (index.page == 1) {
      // The first page is finished at the end, with the summaries.
      index.out.HandOn();
      s.first_index_json = std::move(index.bytes);
    } else {
      json::Summaries(index.out, Closing(s));
      json::EndDocument(index.out);
      index.out.End();
      WritePage(s, PageFile("index", index.page, ".json"), index.bytes);
    }
    index.bytes.clear();
    ++index.page;
    index.rows = 0;
    index.out.BeginSiteFile(Encoding::kJson, &index.bytes);
    json::BeginDocument(index.out, s.made);
  }
  ++index.rows;
  if (row.unreadable) {
    json::UnreadableArea(index.out, stored, base, message);
    return;
  }
  std::vector<std::string> pages;
  for (int k = 1; k <= row.pages; ++k) pages.push_back("areas/" + PageFile(row.page, k, ".json"));
  json::IndexArea(index.out, stored, base, pages, row.entries, row.files, row.bytes);
}

void StartFreshPage(Site& s) {
  PagedFile& fresh = s.fresh;
  fresh.out.BeginSiteFile(Encoding::kHtml, &fresh.bytes);
  const std::string page = fresh.page == 1 ? std::string() : " (page " + std::to_string(fresh.page) + ")";
  PageHead(fresh.out, s, "New files" + page, "",
           fresh.page == 1 ? std::string() : PageFile("new", fresh.page - 1, ".html"), "Previous page");
  fresh.out.Gather("<h2>Files uploaded in the last " + std::to_string(s.new_days) +
                   (s.new_days == 1 ? " day" : " days") + page + "</h2>\r\n");
  s.fresh_area = -1;
}

void EndFreshPage(Site& s, bool last) {
  PagedFile& fresh = s.fresh;
  if (s.fresh_area >= 0) fresh.out.Gather("</ul>\r\n");
  if (last && fresh.page == 1 && fresh.rows == 0) {
    fresh.out.Gather("<p>No file was uploaded within the last " + std::to_string(s.new_days) +
                     (s.new_days == 1 ? " day.</p>\r\n" : " days.</p>\r\n"));
  }
  fresh.out.HandOn();
  PageEnd(fresh.bytes, fresh.page == 1 ? std::string() : PageFile("new", fresh.page - 1, ".html"), "Previous page",
          last ? std::string() : PageFile("new", fresh.page + 1, ".html"), "Next page");
  WritePage(s, PageFile("new", fresh.page, ".html"), fresh.bytes);
  fresh.bytes.clear();
}

void AddFreshEntry(Site& s, const Entry& entry, std::string_view text) {
  PagedFile& fresh = s.fresh;
  if (fresh.rows == kPageEntries) {
    EndFreshPage(s, false);
    ++fresh.page;
    fresh.rows = 0;
    StartFreshPage(s);
  }
  ++fresh.rows;
  Output& out = fresh.out;
  if (s.fresh_area != s.area_number) {
    if (s.fresh_area >= 0) out.Gather("</ul>\r\n");
    out.Gather("<h3>");
    html::PutText(out, s.area_name, false);
    out.Gather("</h3>\r\n<ul>\r\n");
    s.fresh_area = s.area_number;
  }
  out.Gather("<li><a href=\"areas/" + AreaPage(s, s.page_number) + "#" + s.anchor + "\">");
  out.GatherForms(entry.name, html::PageForms());
  out.Gather("</a> ");
  html::PutText(out, text, false);
  out.Gather("</li>\r\n");
}

// The index page's script: the search. Names are looked up in the sorted
// blocks of search/n/ from the block index.txt points to, description words
// in the parts of the word file of their first two characters; each step
// fetches one block or part, until fifty files are found or none is left,
// and "More results" takes the next steps.
constexpr std::string_view kSearchScript =
    "<script>\r\n"
    "(function(){\r\n"
    "'use strict';\r\n"
    "var form=document.getElementById('search'),q=document.getElementById('q'),"
    "out=document.getElementById('results'),pages={},index=null,s=null;\r\n"
    "function lower(t){return t.replace(/[A-Z]+/g,function(c){return c.toLowerCase();});}\r\n"
    "async function get(u){try{var r=await fetch(u);return r.ok?await r.text():'';}catch(e){return '';}}\r\n"
    "function rows(t){return t.split('\\n').filter(Boolean).map(function(l){return l.split('\\t');});}\r\n"
    "async function page(id){var n=Math.floor(id/1000);"
    "if(!pages[n])pages[n]=get('search/pages-'+n+'.txt').then(rows);return (await pages[n])[id%1000]||['',''];}\r\n"
    "async function show(name,id,anchor){var p=await page(+id);if(!p[0])return;"
    "var href=p[0]+'#'+(anchor||name);if(s.seen[href])return;s.seen[href]=1;"
    "var li=document.createElement('li'),a=document.createElement('a');a.href=href;a.textContent=name;"
    "li.appendChild(a);li.appendChild(document.createTextNode(' \\u2013 '+p[1]));s.list.appendChild(li);s.count++;}\r\n"
    "async function names(){var t=await get('search/n/'+s.block+'.txt'),past=false;"
    "for(var c of rows(t)){var n=lower(c[0]);if(n.indexOf(s.text)===0)await show(c[0],c[1],c[2]);"
    "else if(n>s.text){past=true;break;}}s.block++;if(past||s.block>=index.length)s.block=-1;}\r\n"
    "async function words(){var t=await get('search/w/'+s.key+'.'+s.part+'.txt');if(!t){s.part=0;return;}"
    "for(var c of rows(t))if(c[0].indexOf(s.word)===0)await show(c[1],c[2],c[3]);s.part++;}\r\n"
    "function left(){return s.block>=0||s.part>0;}\r\n"
    "async function run(){var mine=s;mine.more.hidden=true;mine.status.textContent='Searching\\u2026';"
    "var goal=mine.count+50;while(mine.count<goal&&left()){if(mine.block>=0)await names();else await words();"
    "if(s!==mine)return;}"
    "mine.status.textContent=(mine.count?mine.count+(mine.count===1?' file':' files')+' found':'No file found')+"
    "(left()?'; there may be more.':'.');mine.more.hidden=!left();}\r\n"
    "form.addEventListener('submit',async function(e){e.preventDefault();var text=lower(q.value.trim());"
    "out.textContent='';if(text.length<2){out.textContent='Type two characters or more.';return;}\r\n"
    "if(!index)index=rows(await get('search/n/index.txt')).map(function(r){return r[0];});\r\n"
    "var list=document.createElement('ul'),status=document.createElement('p'),more=document.createElement('button');"
    "more.type='button';more.id='more';more.textContent='More results';more.hidden=true;"
    "status.setAttribute('role','status');out.appendChild(status);out.appendChild(list);out.appendChild(more);\r\n"
    "var word=(text.match(/[a-z0-9]{2,}/)||[''])[0],block=0;"
    "for(var i=0;i<index.length;i++)if(index[i]<=text)block=i;\r\n"
    "s={list:list,status:status,more:more,seen:{},count:0,text:text,block:index.length?block:-1,"
    "word:word,key:word.slice(0,2),part:word?1:0};\r\n"
    "more.addEventListener('click',run);run();});\r\n"
    "})();\r\n"
    "</script>\r\n";

std::string StyleSheet() {
  return std::string(
             "html{background:#000;color:#aaa;-webkit-text-size-adjust:100%;text-size-adjust:100%}\r\n"
             "body{margin:0;padding:8px;font-family:\"DejaVu Sans Mono\",\"Cascadia Mono\",Consolas,Menlo,"
             "\"Liberation Mono\",\"Courier New\",monospace;overflow-wrap:break-word}\r\n"
             "a{color:#5ff}\r\n"
             ".skip{position:absolute;left:8px;top:-100px;padding:4px 8px;min-height:24px;box-sizing:border-box;"
             "background:#000;outline:2px solid #5ff}\r\n"
             ".skip:focus{top:8px}\r\n"
             "h1{margin:0 0 .5em;font-size:1.25em;color:#fff}\r\n"
             "h2{margin:1em 0 .5em;font-size:1.1em;color:#fff}\r\n"
             "h3{margin:1em 0 .25em;font-size:1em;color:#fff}\r\n"
             "nav{margin:0 0 1em}\r\n"
             "nav a,.top a,li a,td a{display:inline-block;min-height:24px;line-height:24px}\r\n"
             "nav a{margin-right:2ch}\r\n"
             "main{max-width:100%}\r\n"
             "ul{padding-left:2ch;margin:0}\r\n"
             "table{border-collapse:collapse;max-width:100%}\r\n"
             "th,td{padding:2px 1ch;text-align:left;vertical-align:top}\r\n"
             "th,.top-files td:nth-child(2){white-space:nowrap}\r\n"
             ".areas td:first-child{overflow-wrap:anywhere}\r\n"
             "td.n{text-align:right;white-space:nowrap}\r\n"
             "input,button{font:inherit;min-height:24px;max-width:100%;box-sizing:border-box;background:#000;"
             "border:1px solid #aaa}\r\n"
             "input{color:#fff}\r\n"
             "button{color:#5ff;border-color:#5ff}\r\n"
             "pre{box-sizing:border-box;width:82ch;max-width:100%;overflow-x:auto;margin:0;padding:1ch;"
             "background:#000;color:#aaa;font-family:inherit;font-size:16px;font-size:min(16px,(100vw - 16px) / "
             "51);line-height:1.1;white-space:pre;overflow-wrap:normal}\r\n"
             ".listing [id]{scroll-margin-top:8px}\r\n"
             ".top{margin:.5em 0 0}\r\n") +
         html::ColourRules() +
         // Where 80 columns do not fit at 12 pixels, (100vw - 16px) / 51 < 12px.
         "@media (max-width:627.98px){\r\n"
         "table{font-size:12px}\r\n"
         "th,td{padding:2px .4ch}\r\n"
         "pre.listing{width:auto;padding:0;font-size:14px;white-space:normal;overflow-x:visible}\r\n"
         ".listing .r,.listing .h{display:none}\r\n"
         ".listing .f,.listing .o{display:block;margin:0 0 .6em}\r\n"
         ".listing .f>span,.listing .o{white-space:pre-wrap;overflow-wrap:anywhere}\r\n"
         ".listing .t,.listing .x,.listing .u,.listing .w{display:block;padding-left:2ch}\r\n"
         ".listing .i{display:none}\r\n"
         "}\r\n"
         "@media print{\r\n"
         "*{color:#000!important;background:none!important}\r\n"
         "html{background:#fff!important}\r\n"
         "pre{width:auto;max-width:none;overflow:visible;white-space:pre-wrap;overflow-wrap:anywhere;"
         "padding:0;font-size:9pt}\r\n"
         ".skip,.top,nav,#search,#results{display:none}\r\n"
         "}\r\n";
}

// An anchor's hash, without regard to case (FNV-1a).
uint64_t AnchorHash(std::string_view anchor) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : anchor) hash = (hash ^ static_cast<unsigned char>(base::AsciiUpper(c))) * 0x100000001b3ull;
  return hash | 1;  // 0 marks a free slot
}

// True when a page's name ends as a continued page's does: "-p" (in any
// case) and digits.
bool LooksContinued(std::string_view name) {
  size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9') {
    ++digits;
  }
  return digits > 0 && name.size() >= digits + 2 && base::AsciiUpper(name[name.size() - digits - 1]) == 'P' &&
         name[name.size() - digits - 2] == '-';
}

// Inserts `hash` into the open-addressed set `set` of `used` members,
// kept at most half full; false when it is there.
bool InsertAnchor(std::vector<uint64_t>& set, size_t& used, uint64_t hash) {
  if (2 * (used + 1) > set.size()) {
    std::vector<uint64_t> grown(std::max<size_t>(1024, 2 * set.size()), 0);
    for (const uint64_t member : set) {
      if (member == 0) continue;
      size_t at = member & (grown.size() - 1);
      while (grown[at] != 0) at = (at + 1) & (grown.size() - 1);
      grown[at] = member;
    }
    set.swap(grown);
  }
  const size_t mask = set.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    if (set[at] == hash) return false;
    if (set[at] == 0) {
      set[at] = hash;
      ++used;
      return true;
    }
  }
}

}  // namespace

void EncodeFileName(std::string_view name, std::string& encoded) {
  constexpr char kHex[] = "0123456789ABCDEF";
  encoded.clear();
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (base::IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.') {
      encoded += c;
    } else {
      encoded += '~';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
}

std::string EncodedFileName(std::string_view name) {
  std::string encoded;
  EncodeFileName(name, encoded);
  return encoded;
}

void Begin(Site& s, Output& pages, placement::Site& dir, std::string_view title, int new_days, bool extended,
           int workers) {
  s.dir = &dir;
  // The gzip copies are made by the workers, a few pages each at most.
  const size_t jobs = workers > 1 ? std::min<size_t>(static_cast<size_t>(workers) + 1, kMostJobs) : 1;
  while (s.jobs.size() < jobs) s.jobs.push_back(std::make_unique<GzipJob>());
  work::Start(s.pool, workers);
  s.title = std::string(title);
  s.made = json::LocalTimeNow();
  s.new_days = new_days;
  s.extended = extended;
  s.pages = &pages;
  pages.site = &s;
  pages.BeginSiteFile(Encoding::kHtml, &s.page);
  WriteFile(s, "site.css", StyleSheet());
  StartIndexPage(s);
  Output& index = s.index.out;
  PageHead(index, s, {}, "", {}, {});
  index.Gather("<p>Made on ");
  std::string made = s.made;
  made[10] = ' ';
  index.Gather(made.substr(0, 19) + " (UTC" + made.substr(19) + ")");
  index.Gather(
      "</p>\r\n<form id=\"search\" role=\"search\"><label for=\"q\">Search files by name or description:</label> "
      "<input id=\"q\" type=\"search\" autocomplete=\"off\"> <button type=\"submit\">Search</button></form>\r\n"
      "<div id=\"results\" aria-live=\"polite\"></div>\r\n");
  s.index_json.out.BeginSiteFile(Encoding::kJson, &s.index_json.bytes);
  json::BeginDocument(s.index_json.out, s.made);
  StartFreshPage(s);
}

void BeginArea(Output& out, std::string_view name, std::string_view stored, std::string_view base) {
  Site& s = Of(out);
  ++s.area_number;
  s.area_name = std::string(name);
  s.area_stored = std::string(stored);
  s.area_base = std::string(base);
  s.entries = 0;
  s.names.clear();
  s.names_used = 0;
  AreaRow row;
  row.name = s.area_name;
  const std::string plain = base.empty() ? "area-" + std::to_string(s.area_number + 1) : html::EncodedName(base);
  row.page = plain;
  // A name met again, in any case, gets "-2", "-3" ...; so does one that
  // ends as a continued page's does ("-p2"), which another area's pages may
  // take.
  int k = 2;
  if (LooksContinued(plain)) row.page = plain + "-" + std::to_string(k++);
  while (!s.page_names.insert(base::AsciiUpper(row.page)).second) row.page = plain + "-" + std::to_string(k++);
  s.areas.push_back(std::move(row));
  WriteHeld(s, PageFile(s.areas.back().page, 1, ".html"));
  StartAreaPage(out, 1);
}

void BeginEntry(Output& out, const Entry& entry) {
  Site& s = Of(out);
  if (s.on_page == kPageEntries) {
    // The page is full: it ends here, linked to the next one.
    out.Gather("</pre>\r\n");
    out.HandOn();
    PageEnd(s.page, s.page_number == 1 ? BackFromArea(s) : AreaPage(s, s.page_number - 1),
            s.page_number == 1 ? "Previous area" : "Previous page", AreaPage(s, s.page_number + 1), "Next page");
    WritePage(s, "areas/" + AreaPage(s, s.page_number), s.page);
    s.page.clear();
    EndPageJson(s, false, 0, 0);
    StartAreaPage(out, s.page_number + 1);
  }
  ++s.on_page;
  const int32_t number = s.entries++;
  EncodeFileName(entry.name, s.anchor);
  s.anchor_renamed = false;
  if (!InsertAnchor(s.names, s.names_used, AnchorHash(s.anchor))) {
    const std::string plain = s.anchor;
    for (int k = 2; !InsertAnchor(s.names, s.names_used, AnchorHash(s.anchor)); ++k)
      s.anchor = plain + "-" + std::to_string(k);
    s.renamed[uint64_t(uint32_t(s.area_number)) << 32 | uint32_t(number)] = s.anchor;
    s.anchor_renamed = true;
  }
  out.Gather("<span class=\"f\" id=\"");
  out.Gather(s.anchor);
  out.Gather("\">");
  json::BeginFile(s.json, entry);
  IndexEntry(s, entry);
  if (entry.is_new) {
    char removed[console::kCodesRemovedGrowth * base::kMaxText];
    const std::string_view stored = entry.description.substr(0, base::kMaxText);
    AddFreshEntry(s, entry,
                  std::string_view(removed, static_cast<size_t>(console::CodesRemovedInto(removed, stored) - removed)));
  }
}

void ExtendedLine(Output& out, std::string_view line) { json::ExtendedLine(Of(out).json, line); }

void EndEntry(Output& out, const Entry& entry) {
  out.Gather("</span>");
  json::EndFile(Of(out).json, entry);
}

void EndArea(Output& out, const AreaEnd& end) {
  Site& s = Of(out);
  out.Gather("</pre>\r\n");
  out.HandOn();
  // The area's last page waits for the link to the next area.
  s.held = std::move(s.page);
  s.page.clear();
  s.held_name = AreaPage(s, s.page_number);
  s.held_back = s.page_number == 1 ? BackFromArea(s) : AreaPage(s, s.page_number - 1);
  s.held_back_text = s.page_number == 1 ? "Previous area" : "Previous page";
  s.holding = true;
  EndPageJson(s, end.totals, end.files, end.bytes);
  AreaRow& row = s.areas.back();
  row.entries = end.entries;
  row.files = end.files;
  row.bytes = end.bytes;
  IndexRow(s, row, {});
  IndexJsonRow(s, row, s.area_stored, s.area_base, {});
  // What the row kept is no longer needed.
  row.name.clear();
  row.name.shrink_to_fit();
}

void UnreadableArea(Output& out, std::string_view name, std::string_view stored, std::string_view base,
                    std::string_view message) {
  Site& s = Of(out);
  ++s.area_number;
  AreaRow row;
  row.name = std::string(name);
  row.unreadable = true;
  s.areas.push_back(row);
  IndexRow(s, row, std::string(message));
  IndexJsonRow(s, row, stored, base, message);
  s.areas.back().name.clear();
}

void Summaries(Output& out, const SummaryValues& values) {
  Site& s = Of(out);
  PagedFile& index = s.index;
  if (index.rows > 0) index.out.Gather("</tbody></table>\r\n");
  if (s.index_continued) {
    // The last page of areas is written; the summaries go on the first.
    index.out.HandOn();
    PageEnd(index.bytes, PageFile("index", index.page - 1, ".html"), "Previous page", {}, {});
    WritePage(s, PageFile("index", index.page, ".html"), index.bytes);
    index.bytes = std::move(s.first_index);
    index.out.BeginSiteFile(Encoding::kHtml, &index.bytes);
    index.out.Gather("<p><a href=\"index-p2.html\">More areas</a></p>\r\n");
  }
  Output& o = index.out;
  if (values.grand_total) {
    o.Gather("<h2>Total online files</h2>\r\n<p>");
    o.PutNumber(values.files, false);
    o.Gather(values.files == 1 ? " file / " : " files / ");
    o.PutNumber(values.bytes, true);
    o.Gather(" bytes</p>\r\n");
  }
  if (values.top_table) {
    o.Gather("<h2>Top " + std::to_string(values.rows.size()) +
             " downloaded files</h2>\r\n<table class=\"top-files\">\r\n<thead><tr><th scope=\"col\">Rank</th>"
             "<th scope=\"col\">File</th><th scope=\"col\">Area</th><th scope=\"col\">Downloads</th></tr></thead>"
             "\r\n<tbody>\r\n");
    for (const TopRow& row : values.rows) {
      o.Gather("<tr><td class=\"n\">" + std::to_string(row.rank) + "</td><td>");
      const bool linked = row.area_number >= 0 && static_cast<size_t>(row.area_number) < s.areas.size() &&
                          row.entry_number >= 0 && !s.areas[static_cast<size_t>(row.area_number)].unreadable;
      if (linked) {
        const AreaRow& area = s.areas[static_cast<size_t>(row.area_number)];
        const auto renamed = s.renamed.find(uint64_t(uint32_t(row.area_number)) << 32 | uint32_t(row.entry_number));
        const std::string anchor = renamed != s.renamed.end() ? renamed->second : EncodedFileName(row.name);
        o.Gather("<a href=\"areas/" + PageFile(area.page, row.entry_number / kPageEntries + 1, ".html") + "#" + anchor +
                 "\">");
      }
      o.GatherForms(row.name, html::PageForms());
      if (linked) o.Gather("</a>");
      o.Gather("</td><td>");
      html::PutText(o, row.area, false);
      o.Gather("</td><td class=\"n\">" + std::to_string(row.downloads) + "</td></tr>\r\n");
    }
    o.Gather("</tbody></table>\r\n");
  }
  // index.json: the summaries close its first page.
  PagedFile& ij = s.index_json;
  if (s.index_continued) {
    json::Summaries(ij.out, Closing(s));
    json::EndDocument(ij.out);
    ij.out.End();
    WritePage(s, PageFile("index", ij.page, ".json"), ij.bytes);
    ij.bytes = std::move(s.first_index_json);
    ij.out.BeginSiteFile(Encoding::kJson, &ij.bytes);
    ij.out.json.areas_open = true;
  }
  json::Summaries(ij.out, values);
}

Output& IndexOutput(Output& out) { return Of(out).index.out; }

void BeginTextFile(Output& out, TextFile which) {
  Site& s = Of(out);
  s.index.out.Gather("<pre class=\"art-file\">");
  html::BeginTextFile(s.index.out, which);
  json::BeginTextFile(s.index_json.out, which);
}

void TextFileLine(Output& out, std::string_view line) { json::TextFileLine(Of(out).index_json.out, line); }

void EndTextFile(Output& out, TextFile) {
  Site& s = Of(out);
  html::EndTextFile(s.index.out);
  s.index.out.Gather("</pre>\r\n");
  json::EndTextFile(s.index_json.out);
}

void ClosingLines(Output& out, std::string_view version, std::string_view credit) {
  Output& o = IndexOutput(out);
  o.Gather("<p><small>Created by VESKARIN v");
  o.GatherForms(version, html::PageForms());
  o.Gather(" / ");
  o.GatherForms(credit, html::PageForms());
  o.Gather("</small></p>\r\n");
}

void Finish(Site& s) {
  WriteHeld(s, {});
  // index.html: the descriptions of the header and footer, the search script.
  Output& o = s.index.out;
  o.Gather("</main>\r\n");
  static constexpr std::string_view kArt[2] = {"header-text", "footer-text"};
  for (int k = 0; k < 2; ++k) {
    if (o.html.art_text[k].empty()) continue;
    o.Gather("<div hidden id=\"");
    o.Gather(kArt[k]);
    o.Gather("\">");
    o.Gather(o.html.art_text[k]);
    o.Gather("</div>\r\n");
  }
  o.Gather("<p class=\"top\"><a href=\"#top\">Back to top</a></p>\r\n");
  o.Gather(kSearchScript);
  o.Gather("</body>\r\n</html>\r\n");
  o.HandOn();
  WritePage(s, "index.html", s.index.bytes);
  json::EndDocument(s.index_json.out);
  s.index_json.out.End();
  WritePage(s, "index.json", s.index_json.bytes);
  EndFreshPage(s, true);
  for (size_t at = 0; at < s.shards.size(); ++at) FlushShard(s, at);
  WriteNameIndex(s);
  while (s.jobs_out > 0) TakeOldestJob(s);
  work::Stop(s.pool);
  if (!s.page_table.empty()) {
    WriteFile(s, "search/pages-" + std::to_string(s.page_ids / kPageEntries) + ".txt", s.page_table);
  }
}

}  // namespace render::site
