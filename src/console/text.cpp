#include "console/text.h"

#include <algorithm>
#include <cstring>

namespace console {

void Text255::Append(std::string_view text) {
  size_t room = sizeof(chars) - length;
  size_t n = std::min(room, text.size());
  std::memcpy(chars + length, text.data(), n);
  length = static_cast<uint8_t>(length + n);
}

void Text255::Append(char c) {
  if (length < sizeof(chars)) chars[length++] = c;
}

namespace {

// Writes the digits of `value` backwards from `end`, with a "," after every
// third digit when `grouped`, and the sign; returns where the text starts.
char* FormatBackwards(char* end, int64_t value, bool grouped) {
  // The magnitude is taken as unsigned so that the lowest value has no
  // positive twin to overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* at = end;
  int digits = 0;
  do {
    if (grouped && digits != 0 && digits % 3 == 0) *--at = ',';
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  return at;
}

Text255 Formatted(int64_t value, bool grouped) {
  char buffer[32];
  char* end = buffer + sizeof buffer;
  char* start = FormatBackwards(end, value, grouped);
  Text255 out;
  out.length = static_cast<uint8_t>(end - start);
  std::memcpy(out.chars, start, out.length);
  return out;
}

}  // namespace

Text255 IntText(int64_t value) { return Formatted(value, false); }

Text255 CommaNumber(int64_t value) { return Formatted(value, true); }

namespace {
bool IsCodeHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
}  // namespace

bool MayHoldCodes(std::string_view text) {
  // Eight bytes at a time: a byte equal to the marker becomes zero after
  // the exclusive or, and the classic zero-byte test finds it.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  constexpr uint64_t kBars = kOnes * '|';
  constexpr uint64_t kBackticks = kOnes * '`';
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, 8);
    uint64_t bars = chunk ^ kBars;
    uint64_t backticks = chunk ^ kBackticks;
    if ((((bars - kOnes) & ~bars) | ((backticks - kOnes) & ~backticks)) & kHighs) return true;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '|' || text[i] == '`') return true;
  }
  return false;
}

Text255 StripCodes(std::string_view text) {
  Text255 out;
  size_t length = std::min<size_t>(text.size(), 255);
  size_t i = 0;
  while (i < length) {
    if (i + 2 < length) {
      char a = text[i], b = text[i + 1], c = text[i + 2];
      if (a == '`' && IsCodeHexDigit(b) && IsCodeHexDigit(c)) {
        i += 3;
        continue;
      }
      if (a == '|' && b >= '0' && b <= '3' && c >= '0' && c <= '9') {
        i += 3;
        continue;
      }
    }
    out.Append(text[i]);
    ++i;
  }
  return out;
}

}  // namespace console
