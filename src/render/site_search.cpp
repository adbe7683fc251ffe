#include "render/site_search.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <vector>

#include "base/strings.h"
#include "console/text.h"
#include "placement/site_dir.h"
#include "platform/platform.h"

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

// The entries queued in a batch before it is handed out: the files its
// lines fill wait for the run until the next batch, so a batch is small.
constexpr size_t kBatchBytes = 64 * 1024;

// A file of the search index is filled where its lines are formed, beside
// the run or not, and written by the run.
void Emit(Site& s, std::string relative, std::string bytes) {
  s.search_files.emplace_back(std::move(relative), std::move(bytes));
}

void WriteEmitted(Site& s) {
  for (const auto& [relative, bytes] : s.search_files) placement::WriteWholeSiteFile(*s.dir, relative, bytes);
  s.search_files.clear();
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
  s.shard_bytes -= shard.pending.size();
  // What it held goes with it: most words' files gather little at a time.
  Emit(s, "search/w/" + KeyOf(at) + "." + std::to_string(shard.part++) + ".txt", std::move(shard.pending));
  shard.pending = std::string();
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

// The first eight bytes of a name, lower-case, as NameLine keeps them: a
// key below another's is a name before the other's by NameBefore, and only
// equal keys need the names compared.
uint64_t NameKey(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(base::AsciiLower(name[i])) : 0u);
  }
  return key;
}

std::string RunFile(int run) { return "search/names-" + std::to_string(run) + ".tmp"; }

std::string_view LineOf(const Site& s, const NameLine& line) {
  return std::string_view(s.name_lines).substr(line.start, line.length);
}

// The lines gathered, sorted.
void SortNames(Site& s) {
  const char* lines = s.name_lines.data();
  std::sort(s.name_starts.begin(), s.name_starts.end(), [lines](const NameLine& a, const NameLine& b) {
    if (a.key != b.key) return a.key < b.key;
    return NameBefore({lines + a.start, a.name}, {lines + b.start, b.name});
  });
}

void WriteNameRun(Site& s) {
  SortNames(s);
  std::string sorted;
  sorted.reserve(s.name_lines.size());
  for (const NameLine& line : s.name_starts) sorted += LineOf(s, line);
  Emit(s, RunFile(s.name_runs++), std::move(sorted));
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
    Emit(s, "search/n/" + std::to_string(blocks++) + ".txt", std::move(block));
    block = std::string();
    WriteEmitted(s);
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
    WriteEmitted(s);
    s.name_lines.clear();
    s.name_lines.shrink_to_fit();
    std::vector<RunWindow> windows(static_cast<size_t>(s.name_runs));
    // Each run's next line, and its name.
    std::vector<std::string_view> heads(windows.size()), names(windows.size());
    std::vector<uint64_t> keys(windows.size());
    const auto later = [&](size_t a, size_t b) {
      if (keys[a] != keys[b]) return keys[b] < keys[a];
      return NameBefore(names[b], names[a]);
    };
    const auto next = [&](size_t r) {
      heads[r] = NextRunLine(s, static_cast<int>(r), windows[r]);
      names[r] = NameOfLine(heads[r]);
      keys[r] = NameKey(names[r]);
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
  if (!block.empty()) Emit(s, "search/n/" + std::to_string(blocks++) + ".txt", std::move(block));
  Emit(s, "search/n/index.txt", std::move(index));
  WriteEmitted(s);
}

}  // namespace

// The search lines of an entry: its name, with its page and anchor, and
// each word of its description (runs of letters and digits, lower-case, of
// two characters or more, each once) with the name, page and anchor.
void FormLines(Site& s, std::string_view name, int32_t page, std::string_view anchor, std::string_view text) {
  // What follows the name in every line of the entry: its page and anchor.
  std::string& tail = s.line_tail;
  tail.assign(1, '\t');
  char number[16];
  tail.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, page).ptr - number));
  tail += '\t';
  tail += anchor;
  // A word's line: the word, then a tab and the name's line.
  std::string& end = s.line_end;
  end.assign(1, '\t');
  AppendSearchText(end, name);
  const size_t name_size = end.size() - 1;
  end += tail;
  end += '\n';
  const std::string_view name_line = std::string_view(end).substr(1);
  s.name_starts.push_back(NameLine{NameKey(name_line.substr(0, name_size)), static_cast<uint32_t>(s.name_lines.size()),
                                   static_cast<uint16_t>(name_size), static_cast<uint16_t>(name_line.size())});
  s.name_lines += name_line;
  if (s.name_lines.size() >= kNameRunBytes) WriteNameRun(s);
  // Each word once: the hashes of those met so far in the description.
  uint64_t met[base::kMaxText / 3 + 1];
  size_t met_count = 0;
  char word[console::kCodesRemovedGrowth * base::kMaxText];
  for (size_t i = 0; i < text.size();) {
    if (!base::IsAsciiAlnum(text[i])) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint64_t hash = 0xcbf29ce484222325ull;
    for (; i + length < text.size() && base::IsAsciiAlnum(text[i + length]); ++length) {
      word[length] = base::AsciiLower(text[i + length]);
      hash = (hash ^ static_cast<unsigned char>(word[length])) * 0x100000001b3ull;
    }
    i += length;
    if (length < 2 || std::find(met, met + met_count, hash) != met + met_count) continue;
    if (met_count < std::size(met)) met[met_count++] = hash;
    const size_t w = KeyIndex(word[0], word[1]);
    std::string& out = s.shards[w].pending;
    const size_t had = out.size();
    out.append(word, length);
    out += end;
    Added(s, w, had);
  }
}

// How an entry of a batch begins: its page and the lengths of its name,
// anchor and description, which follow.
struct SearchEntryHead {
  int32_t page;
  uint16_t name;
  uint16_t anchor;
  uint16_t text;
};

// Forms the search lines of a batch's entries (the task of a batch).
void FormBatch(void* context) {
  SearchBatch& batch = *static_cast<SearchBatch*>(context);
  const std::string_view entries = batch.entries;
  for (size_t at = 0; at < entries.size();) {
    SearchEntryHead head;
    std::memcpy(&head, entries.data() + at, sizeof head);
    at += sizeof head;
    const std::string_view name = entries.substr(at, head.name);
    const std::string_view anchor = entries.substr(at + head.name, head.anchor);
    const std::string_view text = entries.substr(at + head.name + head.anchor, head.text);
    at += size_t{head.name} + head.anchor + head.text;
    FormLines(*batch.site, name, head.page, anchor, text);
  }
}

// Takes the batch handed out: its lines are in the search index then, and
// the run writes the files they filled.
void TakeBatch(Site& s) {
  if (!s.batch_out) return;
  SearchBatch& batch = s.batches[1 - s.filling];
  work::Take(*s.pool, batch.task);
  s.batch_out = false;
  batch.entries.clear();
  WriteEmitted(s);
}

// Hands the batch being filled out, once the one before it is taken: one
// batch at a time forms lines, as their order is the index's.
void HandOutBatch(Site& s) {
  TakeBatch(s);
  SearchBatch& batch = s.batches[s.filling];
  batch.site = &s;
  batch.task.run = FormBatch;
  batch.task.context = &batch;
  // A worker is woken for it at once.
  batch.task.weight = s.pool->weight_per_wake;
  work::HandOut(*s.pool, batch.task);
  s.filling = 1 - s.filling;
  s.batch_out = true;
}

void IndexEntry(Site& s, std::string_view name, std::string_view text) {
  // The anchor where it is not the name itself.
  const std::string_view anchor = s.anchor != name ? std::string_view(s.anchor) : std::string_view();
  const SearchEntryHead head{s.page_ids - 1, static_cast<uint16_t>(name.size()), static_cast<uint16_t>(anchor.size()),
                             static_cast<uint16_t>(text.size())};
  std::string& entries = s.batches[s.filling].entries;
  entries.append(reinterpret_cast<const char*>(&head), sizeof head);
  entries += name;
  entries += anchor;
  entries += text;
  if (entries.size() >= kBatchBytes) HandOutBatch(s);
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
    placement::WriteWholeSiteFile(*s.dir, "search/pages-" + std::to_string(s.page_ids / kPageEntries - 1) + ".txt",
                                  s.page_table);
    s.page_table.clear();
  }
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

std::string_view SearchScript() { return kSearchScript; }

void FinishSearch(Site& s) {
  HandOutBatch(s);
  TakeBatch(s);
  for (size_t at = 0; at < s.shards.size(); ++at) FlushShard(s, at);
  WriteNameIndex(s);
  if (!s.page_table.empty()) {
    placement::WriteWholeSiteFile(*s.dir, "search/pages-" + std::to_string(s.page_ids / kPageEntries) + ".txt",
                                  s.page_table);
  }
}

}  // namespace render::site
