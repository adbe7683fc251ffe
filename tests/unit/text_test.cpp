// The display-text helpers: numbers as listing text, and host strings
// stripped of their colour and backtick codes.
#include "console/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Comma(int64_t v) { return std::string(console::CommaNumber(v).View()); }
std::string Strip(const std::string& s) { return std::string(console::StripCodes(s).View()); }

TEST(CommaNumber, GroupsDigitsInThreesWithTheSignBeforeTheFirst) {
  struct Case {
    int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-12, "-12"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-123456, "-123,456"},
      {-2147483648LL, "-2,147,483,648"},
      {5000000000LL, "5,000,000,000"},  // byte totals of large boards are 64-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Comma(c.value), c.expected);
  }
}

TEST(IntText, PlainDecimal) {
  EXPECT_EQ(console::IntText(0).View(), "0");
  EXPECT_EQ(console::IntText(-5).View(), "-5");
  EXPECT_EQ(console::IntText(32767).View(), "32767");
  EXPECT_EQ(console::IntText(-2147483648LL).View(), "-2147483648");
}

// The listing writes numbers straight into its buffer at the length
// NumberLength gives, so that length must be the formatted text's, at every
// change in the number of digits.
TEST(NumberLength, IsTheLengthOfTheFormattedText) {
  std::vector<int64_t> values = {0, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10) {
    for (int64_t v : {power - 1, power, power + 1, 10 * power - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (const int64_t value : values) {
    for (const bool grouped : {false, true}) {
      SCOPED_TRACE(std::to_string(value) + (grouped ? " grouped" : ""));
      char buffer[console::kMaxNumberLength];
      char* end = buffer + sizeof buffer;
      const std::string text(console::FormatNumber(end, value, grouped), end);
      EXPECT_EQ(console::NumberLength(value, grouped), text.size());
      EXPECT_EQ(text, grouped ? Comma(value) : std::string(console::IntText(value).View()));
    }
  }
  EXPECT_EQ(console::NumberLength(INT64_MIN, true), console::kMaxNumberLength);
}

TEST(StripCodes, RemovesOnlyCompleteCodesInOnePass) {
  struct Case {
    const char* input;
    const char* expected;
    const char* note;
  } cases[] = {
      {"", "", "empty"},
      {"plain text", "plain text", "nothing to strip"},
      {"|05|13", "", "two colour codes"},
      {"|39x", "x", "first digit 3 is still a code"},
      {"|40x", "|40x", "first digit above 3"},
      {"|99", "|99", "not a code"},
      {"abc|0", "abc|0", "marker at the second-last position"},
      {"abc|", "abc|", "marker at the last position"},
      {"|1|234", "|14", "no second look at joined characters"},
      {"`0Fhot", "hot", "backtick code"},
      {"`0fhot", "`0fhot", "lower-case hex is no code"},
      {"a`A", "a`A", "backtick code cut off by the end"},
      {"|0x", "|0x", "second character not a digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(Strip(c.input), c.expected);
  }
}

TEST(StripCodes, SecondPassCanRemoveWhatTheFirstJoined) { EXPECT_EQ(Strip(Strip("|1|234")), ""); }

TEST(StripCodes, KeepsAFullFortyCharacterName) {
  std::string name(40, 'N');
  EXPECT_EQ(Strip(name), name);
}

}  // namespace

namespace {

TEST(MayHoldCodes, FindsAMarkerAtEveryPosition) {
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char marker : {'|', '`'}) {
        std::string text(length, '\xFC');  // "|" with the high bit set: not a marker
        text[at] = marker;
        SCOPED_TRACE(length * 100 + at);
        EXPECT_TRUE(console::MayHoldCodes(text));
      }
    }
    EXPECT_FALSE(console::MayHoldCodes(std::string(length, 'a')));
    EXPECT_FALSE(console::MayHoldCodes(std::string(length, '\x7D')));  // "}" is next to "|"
  }
}

TEST(NextCodeStart, FindsTheFirstMarkerOrEscapeFromWhereItStarts) {
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char marker : {'|', '`', '\x1b'}) {
        // Bytes one off a marker, or with its high bit set, are none.
        for (char filler : {'\xFC', '\x7D', '\x1a', '\x9b', 'a'}) {
          std::string text(length, filler);
          text[at] = marker;
          SCOPED_TRACE(testing::Message()
                       << length << " bytes, a marker at " << at << ", filler " << static_cast<int>(filler));
          EXPECT_EQ(console::NextCodeStart(text), at);
          EXPECT_EQ(console::NextCodeStart(text, at), at);
          EXPECT_EQ(console::NextCodeStart(text, at + 1), length);
        }
      }
    }
    EXPECT_EQ(console::NextCodeStart(std::string(length, 'a')), length);
  }
}

}  // namespace

namespace {

// StripCodes and MayHoldCodes as plain byte-by-byte loops, against which the
// eight-byte marker scanner is checked.
std::string ReferenceStrip(const std::string& text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  auto digit = [](char c, char high) { return c >= '0' && c <= high; };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (i + 2 < text.size() && text[i] == '`' && hex(text[i + 1]) && hex(text[i + 2])) {
      i += 3;
    } else if (i + 2 < text.size() && text[i] == '|' && digit(text[i + 1], '3') && digit(text[i + 2], '9')) {
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool ReferenceMayHoldCodes(const std::string& text) {
  for (char c : text) {
    if (c == '|' || c == '`') return true;
  }
  return false;
}

// Checks one text, placed at each of the eight alignments, so that its bytes
// fall at every position of the scanner's eight-byte chunks.
void ExpectScannerMatchesReference(const std::string& text) {
  char buffer[8 + 64];
  const std::string expected = ReferenceStrip(text);
  const bool may_hold = ReferenceMayHoldCodes(text);
  for (size_t align = 0; align < 8; ++align) {
    std::memcpy(buffer + align, text.data(), text.size());
    const std::string_view view(buffer + align, text.size());
    const std::string got(console::StripCodes(view).View());
    // The stripping of short texts whose markers are known, from a buffer
    // that can be read a whole block far.
    std::string marked = got;
    if (text.size() <= console::kMarkedTextMax) {
      char block[console::kMarkedTextMax + 8] = {};
      char out[console::kMarkedTextMax + 8];
      std::memcpy(block, text.data(), text.size());
      std::memcpy(out, block, sizeof out);
      const uint64_t markers = console::MarkersIn(block, text.size());
      marked.assign(out, console::StripMarkedCodes(out, std::string_view(block, text.size()), markers));
      if ((markers != 0) != may_hold) marked += " (markers wrong)";
    }
    if (got != expected || marked != expected || console::MayHoldCodes(view) != may_hold) {
      std::string shown;
      for (unsigned char c : text)
        shown += "0123456789ABCDEF"[c >> 4], shown += "0123456789ABCDEF"[c & 15], shown += ' ';
      ADD_FAILURE() << "text " << shown << "at alignment " << align << ": StripCodes gives \"" << got
                    << "\", StripMarkedCodes \"" << marked << "\", expected \"" << expected << "\"; MayHoldCodes gives "
                    << console::MayHoldCodes(view);
      return;
    }
  }
}

TEST(CodeScanner, MatchesAByteByByteScanForEveryPlacementOfMarkers) {
  // Bytes one away from the markers ("{", "}", "_", "a"), the high bytes,
  // whose top bit the zero-byte test uses, and plain text.
  std::vector<char> fillers = {'\x7B', '\x7D', '\x5F', '\x61', 'x', '0'};
  for (int c = 0x80; c <= 0xFF; ++c) fillers.push_back(static_cast<char>(c));
  // A marker alone, as the start of a code, and as the start of a code cut
  // short by a non-digit: at every position, so that codes run across the
  // border between two chunks.
  const std::string starts[] = {"|", "`", "|05", "`0F", "|3", "`A", "|4", "`0f"};
  for (size_t length = 0; length <= 24; ++length) {
    for (char filler : fillers) {
      const std::string plain(length, filler);
      ExpectScannerMatchesReference(plain);
      for (const std::string& start : starts) {
        for (size_t at = 0; at < length; ++at) {
          std::string text = plain;
          text.replace(at, std::min(start.size(), length - at), start, 0, std::min(start.size(), length - at));
          ExpectScannerMatchesReference(text);
        }
      }
    }
    // Two markers at every pair of positions.
    for (char filler : {'\x7D', '\x61', '\x80', '\xFC', '\xFF'}) {
      for (size_t first = 0; first < length; ++first) {
        for (size_t second = first + 1; second < length; ++second) {
          for (char a : {'|', '`'}) {
            for (char b : {'|', '`'}) {
              std::string text(length, filler);
              text[first] = a;
              text[second] = b;
              ExpectScannerMatchesReference(text);
            }
          }
        }
      }
    }
  }
  // Texts drawn at random from markers, code characters and their
  // neighbours, so that codes stand next to codes and cut-off codes; some
  // as long as a host text field and longer.
  const char alphabet[] = {'|', '`',    '0',    '3',    '4',    '9',    'A',    'F',
                           'f', '\x7B', '\x7D', '\x5F', '\x61', '\x80', '\xFC', '\xFF'};
  uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    seed = seed * 1103515245u + 12345u;
    std::string text((seed >> 8) % (round % 4 == 0 ? 60 : 25), ' ');
    for (char& c : text) {
      seed = seed * 1103515245u + 12345u;
      c = alphabet[seed >> 16 & 15];
    }
    ExpectScannerMatchesReference(text);
  }
}

}  // namespace
