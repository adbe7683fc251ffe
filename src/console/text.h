// Display-text helpers: the plain and comma-grouped decimal forms of numbers,
// and host strings with their colour and backtick codes removed. Pure
// functions over fixed-capacity text; nothing here allocates or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

/// A length-prefixed text of at most 255 code page 437 characters, the
/// form of every working string; assigning more keeps the first 255.
struct Text255 {
  uint8_t length = 0;
  char chars[255];

  std::string_view View() const { return {chars, length}; }
};

/// "00" to "99", so that numbers are written two digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// The most characters a number takes: the 19 digits of the lowest 64-bit
/// value, its six separators and its sign.
constexpr size_t kMaxNumberLength = 26;

/// How many characters `value` takes in decimal, with a "," between groups
/// of three digits when `grouped`.
size_t NumberLength(int64_t value, bool grouped);

/// Writes the decimal text of `value` (grouped when asked) so that it ends
/// at `end`, and returns where it starts; there must be room for
/// NumberLength characters before `end`.
char* FormatNumber(char* end, int64_t value, bool grouped);

/// Plain decimal: "-" before negative values, no separators, "0" for zero.
Text255 IntText(int64_t value);

/// Decimal with "," between groups of three digits ("-1,000", "2,147,483,647").
Text255 CommaNumber(int64_t value);

/// The text without colour codes "|" 0-3 0-9 and backtick codes "`" followed
/// by two of 0-9 A-F; one pass, left to right, never stepping back.
Text255 StripCodes(std::string_view text);

/// StripCodes of the whole text written at `out`, which has room for
/// text.size() bytes and may hold a copy of the text already; returns the
/// end of what it wrote.
char* StripCodesInto(char* out, std::string_view text);

/// False when the text holds neither "|" nor "`", so StripCodes would return it unchanged.
bool MayHoldCodes(std::string_view text);

/// Where the next "|", "`" or ESC at or after `from` stands (where a code
/// of any kind may start), or text.size() when there is none.
size_t NextCodeStart(std::string_view text, size_t from = 0);

/// What the board does with a code at the start of `text`: a colour code
/// ("|" and the next two characters, whatever they are, or as many as the
/// text has), a backtick code ("`" and two of 0-9 A-F) or an escape
/// sequence (a control sequence "ESC [" parameters, intermediates and a
/// final byte; a control string "ESC ]", "ESC P", "ESC X", "ESC ^" or
/// "ESC _" up to "ESC \"; or ESC, intermediates and a final byte). Its
/// length is 0 where none starts there (the byte is text); `spaces` are
/// the columns a cursor-forward "ESC [ n C" moves across, 1 to 80.
struct CodeAtStart {
  size_t length = 0;
  int spaces = 0;
};
CodeAtStart ReadCode(std::string_view text);

/// The most bytes CodesRemovedInto writes for each byte of its text: a
/// cursor-forward of five bytes stands for up to 80 spaces.
constexpr size_t kCodesRemovedGrowth = 16;

/// The text as the board shows it to a caller, without any code: every
/// code ReadCode finds is left out, a cursor-forward as its spaces; one
/// pass, left to right. Written at `out`, which has room for
/// kCodesRemovedGrowth bytes for each byte of the text; returns the end.
char* CodesRemovedInto(char* out, std::string_view text);

/// The largest text the two functions below take: a host text field and
/// more (file descriptions and extended lines hold 45 characters).
constexpr size_t kMarkedTextMax = 48;

/// The code markers ("|" and "`") among the first `length` (at most
/// kMarkedTextMax) bytes at `text`, bit i for byte i; all kMarkedTextMax
/// bytes at `text` are read. Inline: every description and extended line
/// of the listing is looked at through it.
inline uint64_t MarkersIn(const char* text, size_t length) {
  static_assert(kMarkedTextMax == 48);
  uint64_t markers = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, one bit per byte that is a marker.
  const __m128i bars = _mm_set1_epi8('|');
  const __m128i backticks = _mm_set1_epi8('`');
  for (int i = 0; i < 3; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, bars), _mm_cmpeq_epi8(chunk, backticks));
    markers |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
  }
#else
  for (size_t at = 0; at < length; ++at) {
    if (text[at] == '|' || text[at] == '`') markers |= uint64_t{1} << at;
  }
#endif
  return markers & ((uint64_t{1} << length) - 1);
}

/// StripCodesInto for a text of at most kMarkedTextMax bytes whose markers
/// MarkersIn gave, written at `out`, which holds a copy of the text
/// already; returns the end of what it wrote.
char* StripMarkedCodes(char* out, std::string_view text, uint64_t markers);

}  // namespace console
