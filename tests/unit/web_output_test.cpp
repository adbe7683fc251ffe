// The listing's web forms: what the HTML page makes of host text (escaping,
// glyphs, "|" and backtick codes, ANSI sequences, reverse video, colour
// spans), its anchors, index and title, how JSON strings carry code page
// 437 text, and the JSON document's host texts without their codes, which
// show what the page shows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/text.h"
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
  // Begin already puts the opening of the page or document into the pending text, so its length is
  // noted below and cut off again. The expected strings then hold just what `write` added.
  out.Begin(encoding, "t", none);
  const size_t start = out.Pending().size();
  write(out);
  // The result is a string of its own, because `out` ends with this function.
  return std::string(out.Pending().substr(start));
}

// PutStored reads the "|" and backtick codes in the text, Put leaves them as characters. Both read
// ANSI sequences, so a case with `stored` false can still expect colour spans.
std::string Page(const std::string& text, bool stored) {
  return Written(Encoding::kHtml, [&](Output& out) { stored ? out.PutStored(text) : out.Put(text); });
}

TEST(HtmlPage, HostTextAsTheCallersScreenShowsIt) {
  struct Case {
    const char* note;
    // A std::string, so that a case can hold a NUL: such a text is built with its length, as a
    // plain literal would end at the NUL.
    std::string text;
    bool stored;
    std::string page;
  };
  // Classes f and b number the colours 0 to 15. "|14" sets foreground 14, "|17" background 17 - 16
  // = 1, and a backtick code has the background digit first: "`1E" is f14 on b1. SGR counts in
  // another order: 31 is f4, 33 is f6, 44 is b1, and bold adds 8, so 1;31 is f12. Foreground 7 and
  // background 0 get no class. Reverse video swaps last: 1;34;47;7 is 9 on 7, drawn as 7 on 9,
  // which leaves "b9" alone.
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
      {"a stored backtick code sets background and foreground", "a`1Eb`07c", true, "a<span class=\"f14 b1\">b</span>c"},
      {"a backtick code gives the bright backgrounds too", "`F0x`8Fy", true,
       "<span class=\"f0 b15\">x</span><span class=\"f15 b8\">y</span>"},
      {"backtick codes are text where the text is not as stored", "a`1Eb", false, "a`1Eb"},
      {"a backtick code is two upper-case hexadecimal digits", "`1e`G0`0", true, "`1e`G0`0"},
      {"a backtick at the end starts nothing", "x`0", true, "x`0"},
      {"a backtick code sets the whole colours, a pipe code one of them", "|20`0Ex|01y", true,
       "<span class=\"f14\">x</span><span class=\"f1\">y</span>"},
      {"a pipe code takes a backtick as one of its two characters", "|0`1Ex", true, "1Ex"},
      {"a backtick code takes a bar as text no more", "`1E|14x", true, "<span class=\"f14 b1\">x</span>"},
      {"reverse video swaps the colours where they are drawn", "\x1b[7mr\x1b[27mn", false,
       "<span class=\"f0 b7\">r</span>n"},
      {"reverse video keeps bold and colours, and ends with a reset", "\x1b[1;34;47;7mx\x1b[0my", false,
       "<span class=\"b9\">x</span>y"},
      {"colours set under reverse video are swapped too", "\x1b[7m\x1b[31mx\x1b[44my", false,
       "<span class=\"f0 b4\">x</span><span class=\"f1 b4\">y</span>"},
      {"a backtick code sets the whole colours: reverse video ends", "\x1b[7m`1Ex", true,
       "<span class=\"f14 b1\">x</span>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // EXPECT rather than ASSERT, so that one wrong case does not hide the results of those after
    // it.
    EXPECT_EQ(Page(c.text, c.stored), c.page);
  }
}

// The host texts of the page's table above that are drawn as stored: their
// JSON text must be what the page shows of them.
std::vector<std::string> StoredPageCases() {
  // Kept by hand beside the table, so a new stored case there has to be added here too. The last
  // text is not in the table: it mixes control bytes with markup, and its length of 7 is given
  // because it starts with a NUL. The literal broken after "\x1b" keeps the "7" out of the hex
  // escape, which would otherwise read on as long as hex digits follow.
  return {"a|14b",
          "|17x|04y",
          "50|% off|99|",
          "||05x|1505",
          "|04a|07b",
          "\x1b[1;31mR\x1b[0mg\x1b[31mr\x1b[1mR\x1b[22mr",
          "\x1b[44;33mx\x1b[39;49my\x1b[m",
          "a\x1b[3Cb\x1b[44m\x1b[Cc\x1b[0C",
          "\x1b[999C",
          "\x1b[2J\x1b[?25l\x1b[1;2H\x1b(B\x1b"
          "7\x1b]2;t\x1b\\x",
          "\x1b[38:5:1mx\x1b[=1m",
          "a\x1b\x1b[1\x1b]0;x",
          "\x1b]0;t\x07x",
          "|\x1b[31mx",
          "end|",
          "a`1Eb`07c",
          "`F0x`8Fy",
          "`1e`G0`0",
          "x`0",
          "|20`0Ex|01y",
          "|0`1Ex",
          "`1E|14x",
          "\x1b[7m`1Ex",
          std::string("\0\x01\t<&>\"", 7)};
}

// A JSON host text object's "text" string, unescaped.
std::string TextMember(const std::string& object) {
  const std::string start = "{\"text\":\"";
  const size_t from = object.find(start);
  // This cannot match inside the text itself: a quote there is written with a backslash before it,
  // so the first match is the real end of the member.
  const size_t to = object.find("\",\"raw\":\"");
  EXPECT_NE(from, std::string::npos) << object;
  std::string text;
  for (size_t i = from + start.size(); i < to; ++i) {
    if (object[i] != '\\') {
      text += object[i];
      continue;
    }
    const char escaped = object[++i];
    text += escaped == 't' ? '\t' : escaped;
  }
  return text;
}

// What a page shows: its text without the markup, the references read.
std::string Shown(const std::string& page) {
  std::string shown;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '<') {
      // A "<" of the host text is written as "&lt;", so a bare one starts a tag. `i` stops on the
      // closing ">", and the loop's own step moves past it.
      i = page.find('>', i);
      continue;
    }
    shown += page[i];
  }
  // "&amp;" has to come last. Text that reads "&lt;" is written "&amp;lt;" on the page; with
  // "&amp;" replaced first it would turn into "&lt;" and then wrongly into "<".
  for (const auto& [reference, c] :
       {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    // Each reference shrinks to one character, so the search goes on at `at + 1`, and a "&" just
    // put in is not read again as the start of another reference.
    for (size_t at = shown.find(reference); at != std::string::npos; at = shown.find(reference, at + 1)) {
      shown.replace(at, reference.size(), c);
    }
  }
  return shown;
}

// The line break that TextFileLine puts before the object is part of the result; TextMember
// searches for its start and so skips it.
std::string JsonLine(const std::string& text) {
  return Written(Encoding::kJson, [&](Output& out) { render::json::TextFileLine(out, text); });
}

TEST(JsonHostText, TheTextShowsWhatThePageShows) {
  for (const std::string& text : StoredPageCases()) {
    SCOPED_TRACE(text);
    // Colours play no part here, as Shown drops the spans. What has to agree is the characters:
    // which codes vanish, how many spaces a cursor-forward gives, and which glyph stands for a
    // byte.
    EXPECT_EQ(TextMember(JsonLine(text)), Shown(Page(text, true)));
  }
}

TEST(JsonHostText, CodesLeftOutAndTheStoredTextBeside) {
  struct Case {
    const char* note;
    std::string stored;
    std::string object;
  };
  // "raw" keeps the codes but is still converted from code page 437, so \x82 becomes é in both
  // members. In "|14a|99b|x" the last bar has one character left and takes that, leaving "ab". In
  // "`|14F0" the "|14" goes and the rest closes up to "`F0", which is not read a second time.
  const Case cases[] = {
      {"no code: the same text twice", "plain \x82", "{\"text\":\"plain \u00e9\",\"raw\":\"plain \u00e9\"}"},
      {"every \"|\" takes two characters, codes of the listing or not", "|14a|99b|x",
       "{\"text\":\"ab\",\"raw\":\"|14a|99b|x\"}"},
      {"backtick codes are upper-case only", "`0Fa`0fb", "{\"text\":\"a`0fb\",\"raw\":\"`0Fa`0fb\"}"},
      {"an escape sequence goes, a cursor-forward is its spaces", "\x1b[1;33ma\x1b[2Cb",
       "{\"text\":\"a  b\",\"raw\":\"\\u001b[1;33ma\\u001b[2Cb\"}"},
      {"a lone ESC is its picture in the text, itself in the raw", "a\x1b",
       "{\"text\":\"a\u2190\",\"raw\":\"a\\u001b\"}"},
      {"control bytes are glyphs, TAB an escape", std::string("\0\x01\t", 3),
       "{\"text\":\" \u263a\\t\",\"raw\":\" \u263a\\t\"}"},
      {"quotes and backslashes", "|12\"\\", "{\"text\":\"\\\"\\\\\",\"raw\":\"|12\\\"\\\\\"}"},
      {"one pass: a code that comes together stays as text", "`|14F0", "{\"text\":\"`F0\",\"raw\":\"`|14F0\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(JsonLine(c.stored), "\r\n" + c.object);
  }
}

TEST(JsonHostText, TheLongestTextOfCursorForwardsFits) {
  // A cursor-forward of five bytes stands for 80 spaces, the most any code
  // does: a text of 255 bytes of them is 4,080 spaces.
  std::string stored;
  while (stored.size() + 5 <= 255) stored += "\x1b[80C";
  // Sized as a caller has to size it: the growth constant times the longest text, 255 bytes.
  char out[console::kCodesRemovedGrowth * 255];
  // CodesRemovedInto returns the end of what it wrote, so the difference is the length. The loop
  // stops at exactly 255 bytes, which is 51 sequences and 51 * 80 = 4,080 spaces.
  EXPECT_EQ(static_cast<size_t>(console::CodesRemovedInto(out, stored) - out), 80 * (stored.size() / 5));
  // The same text through the JSON writer, which needs room for the full growth as well.
  EXPECT_EQ(TextMember(JsonLine(stored)), std::string(80 * (stored.size() / 5), ' '));
}

TEST(HtmlPage, ColoursEndWithTheTextExceptInAHeaderOrFooterFile) {
  EXPECT_EQ(Written(Encoding::kHtml,
                    [](Output& out) {
                      // The colour set here ends with this call, so the "b" put next has no span.
                      out.PutStored("|14a");
                      out.Put("b");
                    }),
            "<span class=\"f14\">a</span>b");
  EXPECT_EQ(Written(Encoding::kHtml,
                    [](Output& out) {
                      render::BeginTextFile(out, render::TextFile::kFooter);
                      render::TextFileLine(out, "\x1b[1;31ma");
                      // The bright red of the line before is still in force: its span is closed at
                      // the line's end and opened again for "b". "|07" sets the whole foreground,
                      // so the bold goes too and "c" needs no span.
                      render::TextFileLine(out, "b|07c");
                      render::EndTextFile(out, render::TextFile::kFooter);
                      out.Put("d");
                    }),
            "<span class=\"art\" role=\"img\" aria-label=\"The board's footer\" aria-describedby=\"footer-text\">"
            "<span class=\"f12\">a</span>\r\n<span class=\"f12\">b</span>c\r\n</span>d");
}

TEST(HtmlPage, AHeaderOrFooterFileIsAPictureDescribedByItsText) {
  const std::string page = Written(Encoding::kHtml, [](Output& out) {
    render::BeginTextFile(out, render::TextFile::kHeader);
    // One space stands before the cursor-forward and five come from it, so the description below
    // has six between "&amp;" and "good".
    render::TextFileLine(out, "`1EWelcome & \x1b[5Cgood day");
    render::TextFileLine(out, "plain \x01");
    render::EndTextFile(out, render::TextFile::kHeader);
    out.Put("x");
    // The hidden description is not written by EndTextFile, as the exact output of the test above
    // shows, so the page has to be ended before it can be found.
    render::html::EndPage(out);
  });
  EXPECT_NE(page.find("<span class=\"art\" role=\"img\" aria-label=\"The board's header\" "
                      "aria-describedby=\"header-text\">"),
            std::string::npos)
      << page;
  // Each line is followed by a space in place of its line break, which keeps the words of two
  // lines apart and leaves one space at the end.
  EXPECT_NE(page.find("<div hidden id=\"header-text\">Welcome &amp;      good day plain \u263a </div>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("footer-text"), std::string::npos) << page;
}

TEST(HtmlPage, AnchorsAreBaseNamesOnePerAreaInAnyCase) {
  struct Area {
    const char* base;
    bool unreadable;
    const char* anchor;
  };
  // The order matters, as an anchor depends on those given before it. Names are compared without
  // regard to case: "games" is the third of its name and gets "-3", while "AREA-4" meets the
  // "area-4" made up for the fourth area and gets "-2". Bytes other than letters, digits, "-" and
  // "_" become "~" and two hex digits, "~" itself included, so "&" is "~26".
  const Area areas[] = {
      {"GAMES", false, "GAMES"},
      {"Games", false, "Games-2"},       // met again, in another case
      {"GAMES-2", false, "GAMES-2-2"},   // a base name that a second GAMES took
      {"", false, "area-4"},             // none: its place among the areas
      {"TICK&TOK", true, "TICK~26TOK"},  // unreadable, and encoded
      {"\x82t\xe9 _-~", false, "~82t~E9~20_-~7E"},
      {"games", true, "games-3"},
      {"AREA-4", false, "AREA-4-2"},
  };
  const std::string page = Written(Encoding::kHtml, [&](Output& out) {
    for (const Area& area : areas) {
      if (area.unreadable) {
        render::html::UnreadableArea(out, "Name", area.base, "Error accessing X.FB - skipping area.");
      } else {
        render::html::BeginAreaTitle(out, "Name", area.base);
        // Put, not PutStored: the bar stays in the title, where "|ti" would otherwise be taken as
        // a code.
        out.Put("|title");
        render::html::EndAreaTitle(out);
        // The file count is handed over here, after the title, and comes back in the area's index
        // entry as "2 files".
        render::html::EndArea(out, 2);
      }
    }
    render::html::EndPage(out);
  });
  for (const Area& area : areas) {
    SCOPED_TRACE(area.anchor);
    // The closing quote is part of what is searched for, so that "GAMES" is not found in
    // "GAMES-2".
    const std::string id = std::string("id=\"") + area.anchor + "\"";
    // An unreadable area has no title to link to, so its index entry is plain text with the
    // message and carries the id itself.
    if (area.unreadable) {
      EXPECT_NE(page.find("<li " + id + ">Name: <small>Error accessing X.FB - skipping area.</small></li>"),
                std::string::npos)
          << page;
    } else {
      EXPECT_NE(page.find("<span " + id + ">|title</span>"), std::string::npos) << page;
      EXPECT_NE(page.find(std::string("<li><a href=\"#") + area.anchor + "\">Name <small>2 files</small></a></li>"),
                std::string::npos)
          << page;
    }
  }
  EXPECT_EQ(render::html::EncodedName("Az09-_"), "Az09-_");
}

TEST(HtmlPage, TheTitleIsTheTitleAndTheHeadingAsValidUtf8) {
  struct Case {
    std::string title;
    std::string shown;
  };
  // The title is UTF-8, not code page 437. Each byte that is not part of a valid character becomes
  // one U+FFFD: \xc0\xaf gives two, the surrogate \xed\xa0\x80 three. Control characters become
  // one space each, and \xc2\x85 is a single character, so the last title ends in two spaces.
  const Case cases[] = {
      {"File areas", "File areas"},
      {"Tom & Jerry's <BBS> \"1\"", "Tom &amp; Jerry's &lt;BBS&gt; &quot;1&quot;"},
      {"Caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {"bad \xff \xc3 \xc0\xaf \xed\xa0\x80 end",
       "bad \xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd "
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd end"},
      {"tab\there\x7f\xc2\x85", "tab here  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Written would cut off the very part tested here, as title and heading come from Begin.
    Output out;
    placement::Listing none;
    out.Begin(Encoding::kHtml, c.title, none);
    const std::string page(out.Pending());
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("<title>" + c.shown + "</title>"), std::string::npos) << page.substr(0, 300);
    EXPECT_NE(page.find("<h1>" + c.shown + "</h1>"), std::string::npos);
  }
}

TEST(JsonString, CodePage437TextWithJsonsEscapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  // TAB and ESC are written as escapes, while the other control bytes here become glyphs and NUL a
  // space. Byte \xff is the no-break space, U+00A0. PutString leaves "|" and backtick codes in
  // place, as the raw member needs.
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
  // A quote at every seventh place moves back by one against blocks of eight (0, 7, 14 are offsets
  // 0, 7, 6), so the quotes fall on each offset in turn.
  for (int i = 0; i < 3000; ++i) text += i % 7 == 0 ? '"' : static_cast<char>('a' + i % 26);
  std::string expected = "\"";
  // Built one byte at a time, so the expected text does not depend on how the writer splits its
  // runs.
  for (const char c : text) expected += c == '"' ? "\\\"" : std::string(1, c);
  expected += '"';
  EXPECT_EQ(Written(Encoding::kJson, [&](Output& out) { render::json::PutString(out, text); }), expected);
}

}  // namespace
