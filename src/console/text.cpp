#include "console/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/strings.h"

namespace console {

namespace {

// The magnitude of a value, taken as unsigned so that the lowest value has
// no positive twin to overflow.
uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

}  // namespace

size_t NumberLength(int64_t value, bool grouped) {
  static constexpr uint64_t kPowersOfTen[] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000,
                                              10000000000000000000u};
  const uint64_t magnitude = Magnitude(value);
  // The bit length gives the digit count to within one (1233 / 4096 is
  // just above log10 2); the table settles it.
  const int bits = std::bit_width(magnitude | 1);
  const auto estimate = static_cast<size_t>((bits * 1233) >> 12);
  const size_t digits = estimate + ((magnitude | 1) >= kPowersOfTen[estimate] ? 1 : 0);
  return digits + (grouped ? (digits - 1) / 3 : 0) + (value < 0 ? 1 : 0);
}

namespace {

// Writes the digits of `value` (below 1000) without leading zeros so that
// they end at `end`; returns where they start.
char* FormatBelowThousand(char* end, unsigned value) {
  if (value >= 100) {
    end -= 3;
    end[0] = static_cast<char>('0' + value / 100);
    std::memcpy(end + 1, kDigitPairs + 2 * (value % 100), 2);
  } else if (value >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace

char* FormatNumber(char* end, int64_t value, bool grouped) {
  uint64_t magnitude = Magnitude(value);
  char* at = end;
  if (grouped) {
    while (magnitude >= 1000) {
      const auto group = static_cast<unsigned>(magnitude % 1000);
      magnitude /= 1000;
      at -= 4;
      at[0] = ',';
      at[1] = static_cast<char>('0' + group / 100);
      std::memcpy(at + 2, kDigitPairs + 2 * (group % 100), 2);
    }
  } else {
    while (magnitude >= 1000) {
      const auto pair = static_cast<unsigned>(magnitude % 100);
      magnitude /= 100;
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * pair, 2);
    }
  }
  at = FormatBelowThousand(at, static_cast<unsigned>(magnitude));
  if (value < 0) *--at = '-';
  return at;
}

namespace {

Text255 Formatted(int64_t value, bool grouped) {
  char buffer[kMaxNumberLength];
  char* end = buffer + sizeof buffer;
  char* start = FormatNumber(end, value, grouped);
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

constexpr char kEscape = '\x1b';
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Eight bytes at a time: a byte equal to `c` becomes zero after the
// exclusive or, and the classic zero-byte test finds it (its high bit).
uint64_t ZeroWhere(uint64_t chunk, char c) {
  const uint64_t x = chunk ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x;
}

uint64_t Chunk(const char* at) {
  uint64_t chunk;
  std::memcpy(&chunk, at, 8);
  return chunk;
}

// Where the next "|" or "`" at or after `from` stands, or `end`; with
// kEscapeToo the next ESC as well (where a code of any kind may start).
template <bool kEscapeToo>
size_t NextMarker(const char* text, size_t from, size_t end) {
  const auto chunk_holds = [](const char* at) {
    const uint64_t chunk = Chunk(at);
    uint64_t zeros = ZeroWhere(chunk, '|') | ZeroWhere(chunk, '`');
    if constexpr (kEscapeToo) zeros |= ZeroWhere(chunk, kEscape);
    return (zeros & kHighs) != 0;
  };
  const auto is_marker = [](char c) { return c == '|' || c == '`' || (kEscapeToo && c == kEscape); };
  size_t i = from;
  while (i + 8 <= end && !chunk_holds(text + i)) i += 8;
  while (i < end && !is_marker(text[i])) ++i;
  return i;
}

}  // namespace

bool MayHoldCodes(std::string_view text) { return NextMarker<false>(text.data(), 0, text.size()) != text.size(); }

size_t NextCodeStart(std::string_view text, size_t from) { return NextMarker<true>(text.data(), from, text.size()); }

char* StripCodesInto(char* out, std::string_view text) {
  const char* in = text.data();
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    // Codes begin only at a marker; the run before it is copied whole.
    const size_t marker = NextMarker<false>(in, i, length);
    std::memmove(out, in + i, marker - i);
    out += marker - i;
    i = marker;
    if (i == length) break;
    if (i + 2 < length) {
      const char b = in[i + 1], c = in[i + 2];
      if (in[i] == '`' ? IsCodeHexDigit(b) && IsCodeHexDigit(c) : b >= '0' && b <= '3' && c >= '0' && c <= '9') {
        i += 3;
        continue;
      }
    }
    *out++ = in[i++];
  }
  return out;
}

char* StripMarkedCodes(char* out, std::string_view text, uint64_t markers) {
  const char* in = text.data();
  const size_t length = text.size();
  if (markers == 0) return out + length;
  // What comes before the first marker is in place already; from there on
  // `read` and `write` part as codes are left out. A code's second and
  // third characters are no markers, so every marker is met at or after
  // `read`.
  size_t read = static_cast<size_t>(std::countr_zero(markers));
  size_t write = read;
  for (; markers != 0; markers &= markers - 1) {
    const auto marker = static_cast<size_t>(std::countr_zero(markers));
    std::memmove(out + write, in + read, marker - read);
    write += marker - read;
    read = marker;
    if (read + 2 < length) {
      const char b = in[read + 1], c = in[read + 2];
      if (in[read] == '`' ? IsCodeHexDigit(b) && IsCodeHexDigit(c) : b >= '0' && b <= '3' && c >= '0' && c <= '9') {
        read += 3;
        continue;
      }
    }
    out[write++] = in[read++];
  }
  std::memmove(out + write, in + read, length - read);
  return out + write + (length - read);
}

namespace {

constexpr int kScreenColumns = 80;

bool InRange(std::string_view text, size_t i, int low, int high) {
  return i < text.size() && static_cast<unsigned char>(text[i]) >= low && static_cast<unsigned char>(text[i]) <= high;
}

// An escape sequence at the start of `text` (which starts with ESC).
CodeAtStart ReadEscape(std::string_view text) {
  CodeAtStart code;
  if (text.size() < 2) return code;
  size_t i = 1;
  const char kind = text[1];
  if (kind == '[') {
    // A control sequence: parameter bytes, intermediate bytes, a final byte.
    i = 2;
    while (InRange(text, i, 0x30, 0x3F)) ++i;
    const size_t parameters_end = i;
    while (InRange(text, i, 0x20, 0x2F)) ++i;
    if (!InRange(text, i, 0x40, 0x7E)) return code;
    const std::string_view parameters = text.substr(2, parameters_end - 2);
    if (text[i] == 'C' && i == parameters_end &&
        std::all_of(parameters.begin(), parameters.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      int columns = 0;
      for (const char c : parameters) columns = std::min(columns * 10 + (c - '0'), 10000);
      code.spaces = std::clamp(columns, 1, kScreenColumns);
    }
  } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A control string, up to the string terminator ESC "\" (a BEL is text).
    for (i = 2; i + 1 < text.size(); ++i) {
      if (text[i] == kEscape && text[i + 1] == '\\') break;
    }
    if (i + 1 >= text.size()) return code;
    ++i;
  } else {
    while (InRange(text, i, 0x20, 0x2F)) ++i;
    if (!InRange(text, i, 0x30, 0x7E)) return code;
  }
  code.length = i + 1;
  return code;
}

}  // namespace

CodeAtStart ReadCode(std::string_view text) {
  if (text.empty()) return {};
  switch (text[0]) {
    case '|': return {std::min<size_t>(3, text.size()), 0};
    case '`':
      if (text.size() >= 3 && IsCodeHexDigit(text[1]) && IsCodeHexDigit(text[2])) return {3, 0};
      return {};
    case kEscape: return ReadEscape(text);
    default: return {};
  }
}

char* CodesRemovedInto(char* out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t marker = NextCodeStart(text, i);
    std::memcpy(out, text.data() + i, marker - i);
    out += marker - i;
    i = marker;
    if (i == text.size()) break;
    const CodeAtStart code = ReadCode(text.substr(i));
    if (code.length == 0) {
      *out++ = text[i++];
      continue;
    }
    std::memset(out, ' ', static_cast<size_t>(code.spaces));
    out += code.spaces;
    i += code.length;
  }
  return out;
}

Text255 StripCodes(std::string_view text) {
  Text255 out;
  const char* end = StripCodesInto(out.chars, text.substr(0, std::min<size_t>(text.size(), base::kMaxText)));
  out.length = static_cast<uint8_t>(end - out.chars);
  return out;
}

}  // namespace console
