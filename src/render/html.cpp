#include "render/html.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/colour_codes.h"
#include "platform/platform.h"

namespace render::html {

namespace {

// A cursor-forward moves at most across the 80 columns of the screen.
constexpr int kScreenColumns = 80;
constexpr char kEscape = '\x1b';

// The page's style sheet: the PC palette as classes f0-f15 (foreground) and
// b0-b7 (background), the screen, and the index placed above it. The box
// lines join when the line is no taller than the glyphs of box drawing,
// which in these fonts reach from the descender to the ascender.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "<meta charset=\"utf-8\">\r\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
    "<style>\r\n"
    "html{background:#202020;color:#aaa;-webkit-text-size-adjust:100%;text-size-adjust:100%}\r\n"
    "body{margin:0;padding:8px;display:flex;flex-direction:column;align-items:flex-start;"
    "font-family:\"DejaVu Sans Mono\",\"Cascadia Mono\",Consolas,Menlo,\"Liberation Mono\",\"Courier "
    "New\",monospace}\r\n"
    "pre{box-sizing:border-box;width:82ch;max-width:100%;overflow-x:auto;margin:0;padding:1ch;"
    "background:#000;color:#aaa;font-family:inherit;font-size:16px;line-height:1.1}\r\n"
    "nav{order:-1;max-width:100%;margin:0 0 1em;overflow-wrap:anywhere}\r\n"
    "nav h1{margin:0 0 .5em;font-size:1.1em;color:#fff}\r\n"
    "nav ol{margin:0;padding-left:4ch;line-height:1.4}\r\n"
    "nav a{color:#5ff}\r\n"
    "nav small{font-size:1em;color:#aaa}\r\n"
    "@media (max-width:700px){pre{font-size:12px}}\r\n"
    ".f0{color:#000}.f1{color:#00a}.f2{color:#0a0}.f3{color:#0aa}.f4{color:#a00}.f5{color:#a0a}"
    ".f6{color:#a50}.f7{color:#aaa}.f8{color:#555}.f9{color:#55f}.f10{color:#5f5}.f11{color:#5ff}"
    ".f12{color:#f55}.f13{color:#f5f}.f14{color:#ff5}.f15{color:#fff}\r\n"
    ".b0{background:#000}.b1{background:#00a}.b2{background:#0a0}.b3{background:#0aa}.b4{background:#a00}"
    ".b5{background:#a0a}.b6{background:#a50}.b7{background:#aaa}\r\n"
    "</style>\r\n"
    "<title>";

// ANSI colour order to the PC palette's.
constexpr const uint8_t (&kPcOfAnsi)[8] = base::kAnsiOfPc;

}  // namespace

const CharForms& PageForms() {
  static const CharForms kForms = [] {
    CharForms forms = GlyphForms();
    forms.Set('&', "&amp;");
    forms.Set('<', "&lt;");
    forms.Set('>', "&gt;");
    forms.Set('"', "&quot;");
    return forms;
  }();
  return kForms;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text, bool semicolons) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return IsDigit(c) || (semicolons && c == ';'); });
}

// The decimal value of a run of digits, held below a bound it cannot reach
// usefully.
int NumberOf(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = std::min(value * 10 + (c - '0'), 10000);
  return value;
}

// Select Graphic Rendition: reset, bold as the bright half of the palette,
// the eight colours and backgrounds (and their defaults); every other
// parameter changes nothing.
void ApplySgr(ScreenColours& colours, std::string_view parameters) {
  for (;;) {
    const size_t end = std::min(parameters.find(';'), parameters.size());
    const int value = NumberOf(parameters.substr(0, end));
    const int low = colours.foreground & 7;
    const int bright = colours.foreground & 8;
    if (value == 0) {
      colours = ScreenColours{};
    } else if (value == 1) {
      colours.foreground = static_cast<uint8_t>(low | 8);
    } else if (value == 22) {
      colours.foreground = static_cast<uint8_t>(low);
    } else if (value >= 30 && value <= 37) {
      colours.foreground = static_cast<uint8_t>(bright | kPcOfAnsi[value - 30]);
    } else if (value == 39) {
      colours.foreground = static_cast<uint8_t>(bright | 7);
    } else if (value >= 40 && value <= 47) {
      colours.background = kPcOfAnsi[value - 40];
    } else if (value == 49) {
      colours.background = 0;
    }
    if (end == parameters.size()) return;
    parameters.remove_prefix(end + 1);
  }
}

// A "|" code as the console's writer takes it.
void ApplyPipeCode(ScreenColours& colours, std::string_view code) {
  const base::PipeCode pipe = base::ReadPipeCode(code);
  if (pipe.sets == base::PipeCode::Sets::kForeground) colours.foreground = pipe.colour;
  if (pipe.sets == base::PipeCode::Sets::kBackground) colours.background = pipe.colour;
}

void CloseSpan(Output& out) {
  if (!out.html.span_open) return;
  out.Gather("</span>");
  out.html.span_open = false;
}

// Before visible text: a <span> in the colours in force, none for the
// screen's own grey on black.
void MatchSpan(Output& out) {
  HtmlState& h = out.html;
  if (h.span_open && h.span == h.colours) return;
  CloseSpan(out);
  if (h.colours == ScreenColours{}) return;
  char open[40] = "<span class=\"";
  size_t n = std::strlen(open);
  const auto add_class = [&](char kind, int number) {
    if (open[n - 1] != '"') open[n++] = ' ';
    open[n++] = kind;
    if (number >= 10) open[n++] = static_cast<char>('0' + number / 10);
    open[n++] = static_cast<char>('0' + number % 10);
  };
  if (h.colours.foreground != 7) add_class('f', h.colours.foreground);
  if (h.colours.background != 0) add_class('b', h.colours.background);
  open[n++] = '"';
  open[n++] = '>';
  out.Gather(std::string_view(open, n));
  h.span = h.colours;
  h.span_open = true;
}

void PutRun(Output& out, std::string_view run) {
  if (run.empty()) return;
  MatchSpan(out);
  out.GatherForms(run, PageForms());
}

// An escape sequence at the start of `text` (which starts with ESC): its
// length, 0 when none is complete there. `final` is its last byte and
// `parameters` what stands between "ESC [" and it, for a control sequence.
struct EscapeSequence {
  size_t length = 0;
  bool control = false;  // "ESC [" parameters final, without intermediates
  char final = 0;
  std::string_view parameters;
};

EscapeSequence ReadEscape(std::string_view text) {
  EscapeSequence escape;
  if (text.size() < 2 || text[0] != kEscape) return escape;
  const auto in = [&](size_t i, int low, int high) {
    return i < text.size() && static_cast<unsigned char>(text[i]) >= low && static_cast<unsigned char>(text[i]) <= high;
  };
  size_t i = 1;
  const char kind = text[1];
  if (kind == '[') {
    // A control sequence: parameter bytes, intermediate bytes, a final byte.
    i = 2;
    while (in(i, 0x30, 0x3F)) ++i;
    const size_t parameters_end = i;
    while (in(i, 0x20, 0x2F)) ++i;
    if (!in(i, 0x40, 0x7E)) return escape;
    escape.control = i == parameters_end;
    escape.parameters = text.substr(2, parameters_end - 2);
  } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A control string (an operating-system command, a device control
    // string ...): up to the string terminator ESC "\". A BEL does not end
    // it here, since it is a glyph in the text the page shows, as in a
    // UTF-8 listing.
    for (i = 2; i + 1 < text.size(); ++i) {
      if (text[i] == kEscape && text[i + 1] == '\\') break;
    }
    if (i + 1 >= text.size()) return escape;
    ++i;
  } else {
    // ESC, intermediate bytes, a final byte.
    while (in(i, 0x20, 0x2F)) ++i;
    if (!in(i, 0x30, 0x7E)) return escape;
  }
  escape.final = text[i];
  escape.length = i + 1;
  return escape;
}

void PutEscape(Output& out, const EscapeSequence& escape) {
  if (!escape.control) return;
  if (escape.final == 'm' && AllDigits(escape.parameters, true)) {
    ApplySgr(out.html.colours, escape.parameters);
  } else if (escape.final == 'C' && AllDigits(escape.parameters, false)) {
    const int columns = std::clamp(NumberOf(escape.parameters), 1, kScreenColumns);
    PutRun(out, std::string(static_cast<size_t>(columns), ' '));
  }
}

}  // namespace

void BeginPage(Output& out, std::string_view title) {
  out.Gather(kHead);
  out.GatherForms(title, PageForms());
  // A line end right after <pre> is no part of its text, so the listing's
  // first line, empty or not, stays.
  out.Gather("</title>\r\n</head>\r\n<body>\r\n<pre>\r\n");
}

void PutText(Output& out, std::string_view text, bool pipe_codes) {
  HtmlState& h = out.html;
  // Most text holds neither marker: the runs between markers go out whole.
  size_t escape_at = text.find(kEscape);
  size_t bar_at = pipe_codes ? text.find('|') : std::string_view::npos;
  size_t run_start = 0;
  for (;;) {
    const size_t at = std::min(escape_at, bar_at);
    if (at == std::string_view::npos) break;
    size_t next = at + 1;
    if (at == bar_at) {
      PutRun(out, text.substr(run_start, at - run_start));
      ApplyPipeCode(h.colours, text.substr(at + 1, 2));
      next = run_start = std::min(at + 3, text.size());
    } else if (const EscapeSequence escape = ReadEscape(text.substr(at)); escape.length > 0) {
      PutRun(out, text.substr(run_start, at - run_start));
      PutEscape(out, escape);
      next = run_start = at + escape.length;
    }
    // A marker inside a code or sequence just taken counts no more.
    if (escape_at < next) escape_at = text.find(kEscape, next);
    if (bar_at < next) bar_at = text.find('|', next);
  }
  PutRun(out, text.substr(run_start));
  CloseSpan(out);
  if (!h.carry) h.colours = ScreenColours{};
}

void BeginTextFile(Output& out) {
  out.html.carry = true;
  out.html.colours = ScreenColours{};
}

void EndTextFile(Output& out) {
  out.html.carry = false;
  out.html.colours = ScreenColours{};
}

void BeginAreaTitle(Output& out, std::string_view name) {
  HtmlState& h = out.html;
  ++h.areas;
  h.index_names += static_cast<char>(std::min<size_t>(name.size(), 255));
  h.index_names += name.substr(0, 255);
  h.index_counts.push_back(0);
  out.Gather("<span id=\"area-" + std::to_string(h.areas) + "\">");
}

void EndAreaTitle(Output& out) { out.Gather("</span>"); }

void EndArea(Output& out, int32_t entries) {
  if (!out.html.index_counts.empty()) out.html.index_counts.back() = entries;
}

void EndPage(Output& out) {
  out.Gather("</pre>\r\n");
  HtmlState& h = out.html;
  if (h.areas > 0) {
    out.Gather("<nav>\r\n<h1>File areas</h1>\r\n<ol>\r\n");
    std::string_view names = h.index_names;
    for (size_t k = 0; k < h.index_counts.size(); ++k) {
      const auto length = static_cast<unsigned char>(names[0]);
      const std::string_view name = names.substr(1, length);
      names.remove_prefix(1 + length);
      const int32_t count = h.index_counts[k];
      out.Gather("<li><a href=\"#area-" + std::to_string(k + 1) + "\">");
      PutText(out, name, false);
      out.Gather(" <small>" + std::to_string(count) + (count == 1 ? " file" : " files") + "</small></a></li>\r\n");
    }
    out.Gather("</ol>\r\n</nav>\r\n");
  }
  out.Gather("</body>\r\n</html>\r\n");
}

}  // namespace render::html
