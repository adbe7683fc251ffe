// The listing's web forms: what the HTML page makes of host text (escaping,
// glyphs, "|" codes, ANSI sequences, colour spans) and how JSON strings
// carry code page 437 text.
#include <gtest/gtest.h>

#include <string>

#include "render/html.h"
#include "render/json.h"
#include "render/output.h"
#include "render/render.h"

namespace {

using render::Encoding;
using render::Output;

// What `write` adds to a fresh output of the given encoding.
template <typename Write>
std::string Written(Encoding encoding, Write write) {
  Output out;
  placement::Listing none;  // never opened: nothing is written anywhere
  out.Begin(encoding, "t", none);
  const size_t start = out.Pending().size();
  write(out);
  return std::string(out.Pending().substr(start));
}

std::string Page(const std::string& text, bool stored) {
  return Written(Encoding::kHtml, [&](Output& out) { stored ? out.PutStored(text) : out.Put(text); });
}

TEST(HtmlPage, HostTextAsTheCallersScreenShowsIt) {
  struct Case {
    const char* note;
    std::string text;
    bool stored;
    std::string page;
  };
  const Case cases[] = {
      {"markup is escaped", "<a href=\"x\">&</a>", false, "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
      {"control bytes are glyphs, NUL a space, TAB a TAB", std::string("\x01\x7f\0\t\x0d\x0a", 6), false,
       "\u263a\u2302 \t\u266a\u25d9"},
      {"high bytes are code page 437", "\x82\xc4\xfe", false, "\u00e9\u2500\u25a0"},
      {"a stored colour code colours what follows", "a|14b", true, "a<span class=\"f14\">b</span>"},
      {"codes are text where the text is not as stored", "a|14b", false, "a|14b"},
      {"a background keeps the foreground", "|17x|04y", true,
       "<span class=\"b1\">x</span><span class=\"f4 b1\">y</span>"},
      {"a code and its two characters are never shown", "50|% off|99|", true, "50off"},
      {"the code is the next two characters, whatever they are", "||05x|1505", true, "5x<span class=\"f15\">05</span>"},
      {"grey on black needs no span", "|04a|07b", true, "<span class=\"f4\">a</span>b"},
      {"SGR: bold is bright, reset is grey on black", "\x1b[1;31mR\x1b[0mg\x1b[31mr\x1b[1mR\x1b[22mr", false,
       "<span class=\"f12\">R</span>g<span class=\"f4\">r</span><span class=\"f12\">R</span><span "
       "class=\"f4\">r</span>"},
      {"SGR backgrounds and defaults", "\x1b[44;33mx\x1b[39;49my\x1b[m", false, "<span class=\"f6 b1\">x</span>y"},
      {"a pipe code and SGR change the same colours", "|14y\x1b[31mr", true,
       "<span class=\"f14\">y</span><span class=\"f12\">r</span>"},
      {"cursor-forward is spaces, in the colours in force", "a\x1b[3Cb\x1b[44m\x1b[Cc\x1b[0C", false,
       "a   b<span class=\"b1\"> c </span>"},
      {"cursor-forward moves at most across the screen", "\x1b[999C", false, std::string(80, ' ')},
      {"other sequences are left out",
       "\x1b[2J\x1b[?25l\x1b[1;2H\x1b(B\x1b"
       "7\x1b]2;t\x1b\\x",
       false, "x"},
      {"SGR with other parameters is left out", "\x1b[38:5:1mx\x1b[=1m", false, "x"},
      {"an ESC that starts no whole sequence is its glyph", "a\x1b\x1b[1\x1b]0;x", false, "a\u2190\u2190[1\u2190]0;x"},
      {"a BEL ends no control string: it is a glyph", "\x1b]0;t\x07x", false, "\u2190]0;t\u2022x"},
      {"a code takes an ESC as one of its two characters", "|\x1b[31mx", true, "31mx"},
      {"a marker at the end starts nothing", "end|", true, "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Page(c.text, c.stored), c.page);
  }
}

TEST(HtmlPage, ColoursEndWithTheTextExceptInAHeaderOrFooterFile) {
  EXPECT_EQ(Written(Encoding::kHtml,
                    [](Output& out) {
                      out.PutStored("|14a");
                      out.Put("b");
                    }),
            "<span class=\"f14\">a</span>b");
  EXPECT_EQ(Written(Encoding::kHtml,
                    [](Output& out) {
                      render::BeginTextFile(out, render::TextFile::kFooter);
                      render::TextFileLine(out, "\x1b[1;31ma");
                      render::TextFileLine(out, "b|07c");
                      render::EndTextFile(out, render::TextFile::kFooter);
                      out.Put("d");
                    }),
            "<span class=\"f12\">a</span>\r\n<span class=\"f12\">b</span>c\r\nd");
}

TEST(HtmlPage, AnchorsAndTheIndexCountTheAreas) {
  const std::string page = Written(Encoding::kHtml, [](Output& out) {
    for (const char* name : {"Same", "Same"}) {
      render::html::BeginAreaTitle(out, name);
      out.Put(name);
      render::html::EndAreaTitle(out);
      render::html::EndArea(out, 1);
    }
    render::html::EndPage(out);
  });
  EXPECT_NE(page.find("<span id=\"area-1\">Same</span><span id=\"area-2\">Same</span>"), std::string::npos) << page;
  EXPECT_NE(page.find("<li><a href=\"#area-1\">Same <small>1 file</small></a></li>\r\n"
                      "<li><a href=\"#area-2\">Same <small>1 file</small></a></li>"),
            std::string::npos)
      << page;
}

TEST(JsonString, CodePage437TextWithJsonsEscapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"\"quoted\" \\ back", "\"\\\"quoted\\\" \\\\ back\""},
      {"\t\x1b[0m", "\"\\t\\u001b[0m\""},
      {std::string("\0\x01\x0a\x0d\x7f", 5), "\" \u263a\u25d9\u266a\u2302\""},
      {"Caf\x82 \xfe\xff", "\"Caf\u00e9 \u25a0\u00a0\""},
      {"|14 `0F", "\"|14 `0F\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written(Encoding::kJson, [&](Output& out) { render::json::PutString(out, c.text); }), c.json);
  }
}

TEST(JsonString, LongTextKeepsEveryBytesForm) {
  // Plain runs are copied eight bytes at a time, the rest byte by byte, and
  // the two meet at every offset.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 7 == 0 ? '"' : static_cast<char>('a' + i % 26);
  std::string expected = "\"";
  for (const char c : text) expected += c == '"' ? "\\\"" : std::string(1, c);
  expected += '"';
  EXPECT_EQ(Written(Encoding::kJson, [&](Output& out) { render::json::PutString(out, text); }), expected);
}

}  // namespace
