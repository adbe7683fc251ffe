#include "render/html.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/colour_codes.h"
#include "base/strings.h"
#include "platform/platform.h"

namespace render::html {

namespace {

// A cursor-forward moves at most across the 80 columns of the screen.
constexpr int kScreenColumns = 80;
constexpr char kEscape = '\x1b';

// Anchors of the page's own parts. Each is longer than a base name can be
// (eight characters) and ends in no "-N", so that no area's anchor is one.
constexpr std::string_view kTopAnchor = "top-of-page";
constexpr std::string_view kListingAnchor = "file-listing";
constexpr std::string_view kIndexAnchor = "area-index";
constexpr std::string_view kArtAnchors[2] = {"header-text", "footer-text"};
constexpr std::string_view kArtLabels[2] = {"The board's header", "The board's footer"};

// The description of a header or footer file holds its text up to here.
constexpr size_t kArtTextLimit = 4000;

// The PC palette, in its order.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// The contrast text needs against its background to be read by everyone.
constexpr double kContrast = 4.5;

double Linear(int value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

double Contrast(Rgb a, Rgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `step` 64ths of the way from `from` to `to`.
Rgb Mix(Rgb from, Rgb to, int step) {
  const auto part = [&](int a, int b) { return a + ((b - a) * step + 32) / 64; };
  return {part(from.r, to.r), part(from.g, to.g), part(from.b, to.b)};
}

// A text colour and its background as drawn: the palette's, but where the
// two are too close, the text is lightened towards white by as little as
// reaches the contrast, and where white is not enough, drawn white on its
// background darkened as little. Text darker than its background is
// darkened instead where that is enough (blue on green), or else lightened
// (black on blue); where neither is, it is black on its background
// lightened. The hue of both stays.
struct Drawn {
  Rgb text, background;
};

Drawn Legible(int foreground, int background) {
  const Rgb text = kPalette[foreground];
  const Rgb back = kPalette[background];
  if (Contrast(text, back) >= kContrast) return {text, back};
  // The text moved towards `end` as little as reaches the contrast, when that does.
  const auto move_text = [&](Rgb end, Drawn& drawn) {
    for (int step = 1; step <= 64; ++step) {
      const Rgb moved = Mix(text, end, step);
      if (Contrast(moved, back) >= kContrast) {
        drawn = {moved, back};
        return true;
      }
    }
    return false;
  };
  // `end` text on the background moved towards `back_end` as little as needed.
  const auto move_background = [&](Rgb end, Rgb back_end) {
    for (int step = 1; step < 64; ++step) {
      const Rgb moved = Mix(back, back_end, step);
      if (Contrast(end, moved) >= kContrast) return Drawn{end, moved};
    }
    return Drawn{end, back_end};
  };
  Drawn drawn;
  if (Luminance(text) >= Luminance(back)) {
    if (move_text(kWhite, drawn)) return drawn;
    return move_background(kWhite, kBlack);
  }
  if (move_text(kBlack, drawn) || move_text(kWhite, drawn)) return drawn;
  return move_background(kBlack, kWhite);
}

void AddColour(std::string& css, Rgb c) {
  constexpr char kHex[] = "0123456789abcdef";
  css += '#';
  for (const int part : {c.r, c.g, c.b}) {
    css += kHex[part >> 4];
    css += kHex[part & 15];
  }
}

// The page's style sheet. The screen is as wide as 80 columns at 16 pixels,
// or as the window where that is narrower: its text is made smaller to fit
// (82 columns with its padding, 0.6 em wide each in these fonts, and a
// little to spare). The box lines join when the line is no taller than the
// glyphs of box drawing, which in these fonts reach from the descender to
// the ascender. The index follows the screen in the page but stands above
// it. An anchor that a link leads to lands with the line above it (the top
// of an area's box) in sight. Printed, the page is black on white, the
// screen in a size that takes 80 columns across the paper, a longer line
// wrapped rather than cut.
const std::string& StyleSheet() {
  static const std::string kStyle =
      "html{background:#000;color:#aaa;-webkit-text-size-adjust:100%;text-size-adjust:100%}\r\n"
      "body{margin:0;padding:8px;display:flex;flex-direction:column;align-items:flex-start;"
      "font-family:\"DejaVu Sans Mono\",\"Cascadia Mono\",Consolas,Menlo,\"Liberation Mono\",\"Courier "
      "New\",monospace}\r\n"
      "a{color:#5ff}\r\n"
      ".skip{order:-3;position:absolute;left:8px;top:-100px;padding:4px 8px;min-height:24px;"
      "box-sizing:border-box;background:#000;outline:2px solid #5ff}\r\n"
      ".skip:focus{top:8px}\r\n"
      "header{order:-2;max-width:100%}\r\n"
      "h1{margin:0 0 .5em;font-size:1.25em;color:#fff;overflow-wrap:anywhere}\r\n"
      "nav{order:-1;max-width:100%;margin:0 0 1em;overflow-wrap:anywhere}\r\n"
      "nav h2{margin:0 0 .25em;font-size:1.1em;color:#fff}\r\n"
      "nav ol{margin:0;padding-left:4ch}\r\n"
      "nav li{min-height:24px;line-height:24px}\r\n"
      "nav a,.top a{display:inline-block;min-height:24px;line-height:24px}\r\n"
      "nav small{font-size:1em;color:#aaa}\r\n"
      "main{align-self:stretch;max-width:100%}\r\n"
      "pre{box-sizing:border-box;width:82ch;max-width:100%;overflow-x:auto;margin:0;padding:1ch;"
      "background:#000;color:#aaa;font-family:inherit;font-size:16px;font-size:min(16px,(100vw - 16px) / "
      "51);line-height:1.1}\r\n"
      "pre [id]{scroll-margin-top:calc(1.1em + 8px)}\r\n"
      "nav [id]{scroll-margin-top:8px}\r\n"
      ".top{margin:.5em 0 0}\r\n" +
      ColourRules() +
      "@media print{\r\n"
      "*{color:#000!important;background:none!important}\r\n"
      "html{background:#fff!important}\r\n"
      "pre{width:auto;max-width:none;overflow:visible;white-space:pre-wrap;overflow-wrap:anywhere;"
      "padding:0;font-size:9pt}\r\n"
      ".skip,.top{display:none}\r\n"
      "}\r\n";
  return kStyle;
}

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
// reverse video, the eight colours and backgrounds (and their defaults);
// every other parameter changes nothing.
void ApplySgr(ScreenColours& colours, std::string_view parameters) {
  for (;;) {
    const size_t end = std::min(parameters.find(';'), parameters.size());
    const int value = NumberOf(parameters.substr(0, end));
    const int low = colours.foreground & 7;
    const int bright = colours.foreground & 8;
    if (value == 0) {
      colours = ScreenColours{};
    } else if (value == 7) {
      colours.reverse = true;
    } else if (value == 27) {
      colours.reverse = false;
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A backtick code: the grave accent and two upper-case hexadecimal digits,
// the background and the foreground. It sets the whole of the colours, as
// a PC screen's attribute byte does.
bool IsBacktickCode(std::string_view text, size_t at) {
  return at + 2 < text.size() && HexDigit(text[at + 1]) >= 0 && HexDigit(text[at + 2]) >= 0;
}

void ApplyBacktickCode(ScreenColours& colours, std::string_view digits) {
  colours = ScreenColours{static_cast<uint8_t>(HexDigit(digits[1])), static_cast<uint8_t>(HexDigit(digits[0]))};
}

// The colours as they are drawn: reverse video swaps them.
ScreenColours Shown(const ScreenColours& colours) {
  if (!colours.reverse) return colours;
  return ScreenColours{colours.background, colours.foreground};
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
  const ScreenColours shown = Shown(h.colours);
  if (h.span_open && h.span == shown) return;
  CloseSpan(out);
  if (shown == ScreenColours{}) return;
  char open[40] = "<span class=\"";
  size_t n = std::strlen(open);
  const auto add_class = [&](char kind, int number) {
    if (open[n - 1] != '"') open[n++] = ' ';
    open[n++] = kind;
    if (number >= 10) open[n++] = static_cast<char>('0' + number / 10);
    open[n++] = static_cast<char>('0' + number % 10);
  };
  if (shown.foreground != 7) add_class('f', shown.foreground);
  if (shown.background != 0) add_class('b', shown.background);
  open[n++] = '"';
  open[n++] = '>';
  out.Gather(std::string_view(open, n));
  h.span = shown;
  h.span_open = true;
}

void PutRun(Output& out, std::string_view run) {
  if (run.empty()) return;
  MatchSpan(out);
  out.GatherForms(run, PageForms());
  HtmlState& h = out.html;
  // A header's or footer's text, kept for its description.
  if (h.art >= 0) {
    std::string& kept = h.art_text[h.art];
    if (kept.size() < kArtTextLimit) {
      const size_t before = kept.size();
      const std::string_view part = run.substr(0, kArtTextLimit);
      kept.resize(before + part.size() * kFormRoom + kFormSlack);
      kept.resize(static_cast<size_t>(PutForms(kept.data() + before, part, PageForms()) - kept.data()));
    }
  }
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

// The colour classes: f0-f15 (text) and b0-b15 (background). Outside the
// header and footer files every pair of them is drawn legibly: a .bN rule
// gives the screen's grey text its legible colour on that background, a
// .fM rule the text colour on black, and a .fM.bN rule what a pair needs
// beyond those two. In the header and footer files (.art), the sysop's
// picture, the palette is drawn as it is.
std::string ColourRules() {
  std::string css;
  const auto rule = [&](const std::string& selector, const Rgb* text, const Rgb* back) {
    css += selector + '{';
    if (back != nullptr) {
      css += "background:";
      AddColour(css, *back);
      if (text != nullptr) css += ';';
    }
    if (text != nullptr) {
      css += "color:";
      AddColour(css, *text);
    }
    css += '}';
  };
  for (int b = 0; b < 16; ++b) {
    const Drawn drawn = Legible(7, b);
    rule(".b" + std::to_string(b), &drawn.text, &drawn.background);
  }
  css += "\r\n";
  // Grey is the screen's own text colour: a span of it takes the colour
  // its background class gives (and the page writes no f7).
  for (int f = 0; f < 16; ++f) {
    if (f == 7) continue;
    const Rgb text = Legible(f, 0).text;
    rule(".f" + std::to_string(f), &text, nullptr);
  }
  css += "\r\n";
  for (int b = 1; b < 16; ++b) {
    bool any = false;
    for (int f = 0; f < 16; ++f) {
      if (f == 7) continue;
      const Drawn drawn = Legible(f, b);
      const Rgb cascaded_text = Legible(f, 0).text;
      const Rgb cascaded_back = Legible(7, b).background;
      const bool text = !(drawn.text == cascaded_text);
      const bool back = !(drawn.background == cascaded_back);
      if (!text && !back) continue;
      rule(".f" + std::to_string(f) + ".b" + std::to_string(b), text ? &drawn.text : nullptr,
           back ? &drawn.background : nullptr);
      any = true;
    }
    if (any) css += "\r\n";
  }
  for (int b = 0; b < 16; ++b) rule(".art .b" + std::to_string(b), &kPalette[7], &kPalette[b]);
  css += "\r\n";
  for (int f = 0; f < 16; ++f) rule(".art .f" + std::to_string(f), &kPalette[f], nullptr);
  css += "\r\n";
  return css;
}

// Writes UTF-8 text from the command line: the markup characters as their
// references, a control character as a space, and a byte that starts no
// whole UTF-8 character as U+FFFD, so that the page stays valid UTF-8.
void PutUtf8(Output& out, std::string_view text) {
  std::string put;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': put += "&amp;"; break;
        case '<': put += "&lt;"; break;
        case '>': put += "&gt;"; break;
        case '"': put += "&quot;"; break;
        default: put += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c); break;
      }
      ++i;
      continue;
    }
    // The length the lead byte gives, and the lowest character of that
    // length (a longer form than needed is no character).
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool whole = length != 0 && i + length <= text.size();
    uint32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    if (whole && length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) whole = false;
    if (whole && length == 4 && (code < 0x10000 || code > 0x10FFFF)) whole = false;
    if (whole && code >= 0x80 && code < 0xA0) {
      put += ' ';
      i += length;
    } else if (whole) {
      put.append(text.substr(i, length));
      i += length;
    } else {
      put += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out.Gather(put);
}

void BeginPage(Output& out, std::string_view title) {
  out.Gather(
      "<!DOCTYPE html>\r\n"
      "<html lang=\"en\">\r\n"
      "<head>\r\n"
      "<meta charset=\"utf-8\">\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
      "<title>");
  PutUtf8(out, title);
  out.Gather("</title>\r\n<style>\r\n");
  out.Gather(StyleSheet());
  out.Gather("</style>\r\n</head>\r\n<body>\r\n<a class=\"skip\" href=\"#");
  out.Gather(kListingAnchor);
  out.Gather("\">Skip to the listing</a>\r\n<header id=\"");
  out.Gather(kTopAnchor);
  out.Gather("\"><h1>");
  PutUtf8(out, title);
  out.Gather("</h1></header>\r\n<main id=\"");
  out.Gather(kListingAnchor);
  // A line end right after <pre> is no part of its text, so the listing's
  // first line, empty or not, stays.
  out.Gather("\">\r\n<pre>\r\n");
}

void PutText(Output& out, std::string_view text, bool stored) {
  HtmlState& h = out.html;
  // Most text holds no marker: the runs between markers go out whole.
  size_t escape_at = text.find(kEscape);
  size_t bar_at = stored ? text.find('|') : std::string_view::npos;
  size_t tick_at = stored ? text.find('`') : std::string_view::npos;
  size_t run_start = 0;
  for (;;) {
    const size_t at = std::min({escape_at, bar_at, tick_at});
    if (at == std::string_view::npos) break;
    size_t next = at + 1;
    if (at == bar_at) {
      PutRun(out, text.substr(run_start, at - run_start));
      ApplyPipeCode(h.colours, text.substr(at + 1, 2));
      next = run_start = std::min(at + 3, text.size());
    } else if (at == tick_at) {
      if (IsBacktickCode(text, at)) {
        PutRun(out, text.substr(run_start, at - run_start));
        ApplyBacktickCode(h.colours, text.substr(at + 1, 2));
        next = run_start = at + 3;
      }
    } else if (const EscapeSequence escape = ReadEscape(text.substr(at)); escape.length > 0) {
      PutRun(out, text.substr(run_start, at - run_start));
      PutEscape(out, escape);
      next = run_start = at + escape.length;
    }
    // A marker inside a code or sequence just taken counts no more.
    if (escape_at < next) escape_at = text.find(kEscape, next);
    if (bar_at < next) bar_at = text.find('|', next);
    if (tick_at < next) tick_at = text.find('`', next);
  }
  PutRun(out, text.substr(run_start));
  CloseSpan(out);
  if (!h.carry) h.colours = ScreenColours{};
  // The lines of a header or footer file are set apart in its description.
  if (h.art >= 0 && h.art_text[h.art].size() < kArtTextLimit) h.art_text[h.art] += ' ';
}

void BeginTextFile(Output& out, TextFile which) {
  HtmlState& h = out.html;
  h.carry = true;
  h.colours = ScreenColours{};
  h.art = which == TextFile::kHeader ? 0 : 1;
  // A picture to a reader's tools: named, its text as its description, and
  // drawn in the palette's own colours.
  out.Gather("<span class=\"art\" role=\"img\" aria-label=\"");
  out.Gather(kArtLabels[h.art]);
  out.Gather("\" aria-describedby=\"");
  out.Gather(kArtAnchors[h.art]);
  out.Gather("\">");
}

void EndTextFile(Output& out) {
  HtmlState& h = out.html;
  CloseSpan(out);
  out.Gather("</span>");
  h.art = -1;
  h.carry = false;
  h.colours = ScreenColours{};
}

std::string EncodedName(std::string_view base, std::string_view also_kept) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        also_kept.find(c) != std::string_view::npos) {
      name += c;
    } else {
      name += '~';
      name += kHex[byte >> 4];
      name += kHex[byte & 15];
    }
  }
  return name;
}

std::string NextAnchor(HtmlState& h, std::string_view base) {
  ++h.areas;
  const std::string name = base.empty() ? "area-" + std::to_string(h.areas) : EncodedName(base);
  std::string anchor = name;
  for (int k = 2; !h.anchors.insert(base::AsciiUpper(anchor)).second; ++k) anchor = name + "-" + std::to_string(k);
  return anchor;
}

void BeginAreaTitle(Output& out, std::string_view name, std::string_view base) {
  HtmlState& h = out.html;
  HtmlIndexEntry entry;
  entry.name = name.substr(0, 255);
  entry.anchor = NextAnchor(h, base);
  out.Gather("<span id=\"" + entry.anchor + "\">");
  h.index.push_back(std::move(entry));
}

void EndAreaTitle(Output& out) { out.Gather("</span>"); }

void EndArea(Output& out, int32_t entries) {
  if (!out.html.index.empty()) out.html.index.back().entries = entries;
}

void UnreadableArea(Output& out, std::string_view name, std::string_view base, std::string_view message) {
  HtmlState& h = out.html;
  HtmlIndexEntry entry;
  entry.name = name.substr(0, 255);
  entry.anchor = NextAnchor(h, base);
  entry.unreadable = true;
  entry.message = message;
  h.index.push_back(std::move(entry));
}

void ArtDescriptions(Output& out) {
  const HtmlState& h = out.html;
  for (int k = 0; k < 2; ++k) {
    if (h.art_text[k].empty()) continue;
    out.Gather("<div hidden id=\"");
    out.Gather(kArtAnchors[k]);
    out.Gather("\">");
    out.Gather(h.art_text[k]);
    out.Gather("</div>\r\n");
  }
}

void EndPage(Output& out) {
  HtmlState& h = out.html;
  out.Gather("</pre>\r\n<p class=\"top\"><a href=\"#");
  out.Gather(kTopAnchor);
  out.Gather("\">Back to the top</a></p>\r\n</main>\r\n");
  ArtDescriptions(out);
  if (!h.index.empty()) {
    out.Gather("<nav aria-labelledby=\"");
    out.Gather(kIndexAnchor);
    out.Gather("\">\r\n<h2 id=\"");
    out.Gather(kIndexAnchor);
    out.Gather("\">Index of areas</h2>\r\n<ol>\r\n");
    for (const HtmlIndexEntry& entry : h.index) {
      if (entry.unreadable) {
        out.Gather("<li id=\"" + entry.anchor + "\">");
        PutText(out, entry.name, false);
        out.Gather(": <small>");
        out.GatherForms(entry.message, PageForms());
        out.Gather("</small></li>\r\n");
        continue;
      }
      out.Gather("<li><a href=\"#" + entry.anchor + "\">");
      PutText(out, entry.name, false);
      out.Gather(" <small>" + std::to_string(entry.entries) + (entry.entries == 1 ? " file" : " files") +
                 "</small></a></li>\r\n");
    }
    out.Gather("</ol>\r\n</nav>\r\n");
  }
  out.Gather("</body>\r\n</html>\r\n");
}

}  // namespace render::html
