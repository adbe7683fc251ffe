#include "render/site.h"

#include <algorithm>
#include <cstring>

#include "base/strings.h"
#include "console/text.h"
#include "platform/platform.h"
#include "render/html.h"
#include "render/json.h"
#include "render/site_search.h"

namespace render::site {

namespace {

Site& Of(Output& out) { return *out.site; }

// --- Files of the site ---

void WriteFile(Site& s, const std::string& relative, std::string_view bytes) {
  placement::WriteWholeSiteFile(*s.dir, relative, bytes);
}

// Compresses a page into its gzip copy (the task of a gzip job).
void Compress(void* context) {
  GzipJob& job = *static_cast<GzipJob*>(context);
  job.compressed = archive::GzipWhole(job.gzip, job.bytes);
}

// Writes the gzip copy of the oldest job out.
void TakeOldestJob(Site& s) {
  GzipJob& job = *s.jobs[(s.next_job + s.jobs.size() - s.jobs_out) % s.jobs.size()];
  --s.jobs_out;
  work::Take(*s.pool, job.task);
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
  // Two of them wake a worker, whatever the pass's pieces count for.
  job.task.weight = s.pool->weight_per_wake / 2;
  work::HandOut(*s.pool, job.task);
  // Without workers the copy is made now, while the page is at hand.
  if (!work::HandsOut(*s.pool)) TakeOldestJob(s);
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

void AddFreshEntry(Site& s, std::string_view name, std::string_view text) {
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
  out.GatherForms(name, html::PageForms());
  out.Gather("</a> ");
  html::PutText(out, text, false);
  out.Gather("</li>\r\n");
}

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
         // An entry's lines start anew, without their indent and the
         // columns' padding; the lines after its first wrap 2ch in.
         ".listing .f{padding-left:2ch;text-indent:-2ch;white-space:pre-line;overflow-wrap:anywhere}\r\n"
         ".listing .o{white-space:pre-wrap;overflow-wrap:anywhere}\r\n"
         ".listing .t{display:block;text-indent:0}\r\n"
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

void Begin(Site& s, Output& pages, placement::Site& dir, std::string_view title, int new_days, bool extended,
           work::Pool& pool, int workers) {
  s.dir = &dir;
  s.pool = &pool;
  // The gzip copies are made by the workers, a few pages each at most.
  const size_t jobs = workers > 1 ? std::min<size_t>(static_cast<size_t>(workers) + 1, kMostJobs) : 1;
  while (s.jobs.size() < jobs) s.jobs.push_back(std::make_unique<GzipJob>());
  work::Start(pool, workers);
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

void BeginEntries(Output& piece, EntryParts& parts) {
  parts.entries.clear();
  parts.texts.clear();
  parts.json_bytes.clear();
  parts.json.BeginSiteFile(Encoding::kJson, &parts.json_bytes);
  parts.json.json.first_file = false;
  piece.site_entries = &parts;
}

void BeginEntry(Output& piece, const Entry& entry) {
  EntryParts& parts = *piece.site_entries;
  EntryParts::Part part;
  part.lines_at = piece.Size();
  part.json_at = parts.json.Size();
  part.texts_at = parts.texts.size();
  parts.texts += entry.name;
  const size_t anchor_at = parts.texts.size();
  parts.texts += EncodedFileName(entry.name);
  // The description as a caller sees it, for the search and the new files.
  const size_t text_at = parts.texts.size();
  const std::string_view stored = entry.description.substr(0, base::kMaxText);
  parts.texts.resize(text_at + console::kCodesRemovedGrowth * stored.size());
  char* const text = parts.texts.data() + text_at;
  parts.texts.resize(static_cast<size_t>(console::CodesRemovedInto(text, stored) - parts.texts.data()));
  part.name = static_cast<uint16_t>(entry.name.size());
  part.anchor = static_cast<uint16_t>(text_at - anchor_at);
  part.text = static_cast<uint16_t>(parts.texts.size() - text_at);
  part.is_new = entry.is_new;
  parts.entries.push_back(part);
  json::BeginFile(parts.json, entry);
}

void ExtendedLine(Output& piece, std::string_view line) { json::ExtendedLine(piece.site_entries->json, line); }

void EndEntry(Output& piece, const Entry& entry) {
  piece.Gather("</span>");
  json::EndFile(piece.site_entries->json, entry);
}

namespace {

// Places an entry on the current page, or the next one when it is full: its
// anchor, unless another entry of the area has it (in any case), is its
// encoded name; it goes into the search index and the new files.
void PlaceEntry(Output& out, std::string_view name, std::string_view encoded, std::string_view text, bool is_new) {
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
  s.anchor.assign(encoded);
  if (!InsertAnchor(s.names, s.names_used, AnchorHash(s.anchor))) {
    for (int k = 2; !InsertAnchor(s.names, s.names_used, AnchorHash(s.anchor)); ++k)
      s.anchor = std::string(encoded) + "-" + std::to_string(k);
    s.renamed[uint64_t(uint32_t(s.area_number)) << 32 | uint32_t(number)] = s.anchor;
  }
  out.Gather("<span class=\"f\" id=\"");
  out.Gather(s.anchor);
  out.Gather("\">");
  IndexEntry(s, name, text);
  if (is_new) AddFreshEntry(s, name, text);
}

}  // namespace

void TakeEntries(Output& out, Output& piece) {
  Site& s = Of(out);
  EntryParts& parts = *piece.site_entries;
  parts.json.HandOn();
  const std::string_view lines = piece.PieceBytes();
  const std::string_view objects = parts.json_bytes;
  const std::vector<EntryParts::Part>& entries = parts.entries;
  // What comes before the first entry (a column header).
  out.Gather(lines.substr(0, entries.empty() ? lines.size() : entries[0].lines_at));
  for (size_t k = 0; k < entries.size(); ++k) {
    const EntryParts::Part& part = entries[k];
    const bool last = k + 1 == entries.size();
    const std::string_view texts = std::string_view(parts.texts).substr(part.texts_at);
    PlaceEntry(out, texts.substr(0, part.name), texts.substr(part.name, part.anchor),
               texts.substr(size_t{part.name} + part.anchor, part.text), part.is_new);
    out.Gather(lines.substr(part.lines_at, (last ? lines.size() : entries[k + 1].lines_at) - part.lines_at));
    std::string_view object =
        objects.substr(part.json_at, (last ? objects.size() : entries[k + 1].json_at) - part.json_at);
    // The page's first object has no "," before it.
    if (s.json.json.first_file) object.remove_prefix(1);
    s.json.Gather(object);
    s.json.json.first_file = false;
  }
  piece.EmptyPiece();
}

void EndArea(Output& out, const AreaEnd& end) {
  Site& s = Of(out);
  out.Gather("</pre>\r\n");
  out.HandOn();
  // The area's last page waits for the link to the next area; the next
  // page fills what the one held before it took (written, and empty).
  s.held.swap(s.page);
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
  html::ArtDescriptions(o);
  o.Gather("<p class=\"top\"><a href=\"#top\">Back to top</a></p>\r\n");
  o.Gather(SearchScript());
  o.Gather("</body>\r\n</html>\r\n");
  o.HandOn();
  WritePage(s, "index.html", s.index.bytes);
  json::EndDocument(s.index_json.out);
  s.index_json.out.End();
  WritePage(s, "index.json", s.index_json.bytes);
  EndFreshPage(s, true);
  FinishSearch(s);
  while (s.jobs_out > 0) TakeOldestJob(s);
}

}  // namespace render::site
