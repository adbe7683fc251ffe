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

namespace {

// Eight bytes at a time: a byte equal to a marker becomes zero after the
// exclusive or, and the classic zero-byte test finds it.
bool ChunkHoldsMarker(const char* at) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  constexpr uint64_t kBars = kOnes * '|';
  constexpr uint64_t kBackticks = kOnes * '`';
  uint64_t chunk;
  std::memcpy(&chunk, at, 8);
  const uint64_t bars = chunk ^ kBars;
  const uint64_t backticks = chunk ^ kBackticks;
  return ((((bars - kOnes) & ~bars) | ((backticks - kOnes) & ~backticks)) & kHighs) != 0;
}

bool IsMarker(char c) { return c == '|' || c == '`'; }

// Where the next "|" or "`" at or after `from` stands, or `end`.
size_t NextMarker(const char* text, size_t from, size_t end) {
  size_t i = from;
  while (i + 8 <= end && !ChunkHoldsMarker(text + i)) i += 8;
  while (i < end && !IsMarker(text[i])) ++i;
  return i;
}

}  // namespace

bool MayHoldCodes(std::string_view text) {
  return std::memchr(text.data(), '|', text.size()) != nullptr || std::memchr(text.data(), '`', text.size()) != nullptr;
}

Text255 StripCodes(std::string_view text) {
  Text255 out;
  const char* in = text.data();
  const size_t length = std::min<size_t>(text.size(), 255);
  size_t i = 0;
  while (i < length) {
    // Codes begin only at a marker; the run before it is copied whole.
    const size_t marker = NextMarker(in, i, length);
    std::memcpy(out.chars + out.length, in + i, marker - i);
    out.length = static_cast<uint8_t>(out.length + (marker - i));
    i = marker;
    if (i == length) break;
    if (i + 2 < length) {
      const char b = in[i + 1], c = in[i + 2];
      if (in[i] == '`' ? IsCodeHexDigit(b) && IsCodeHexDigit(c) : b >= '0' && b <= '3' && c >= '0' && c <= '9') {
        i += 3;
        continue;
      }
    }
    out.chars[out.length++] = in[i++];
  }
  return out;
}

}  // namespace console
