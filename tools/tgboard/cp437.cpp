// Conversion between UTF-8 (the text description) and code page 437 (the
// bytes the host stores).
#include <stdexcept>

#include "tgboard/board.h"

namespace tgboard {
namespace {

// Unicode code points of bytes 128-255.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Glyphs that the PC shows for bytes 1-31; accepted in the description only.
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Gives the code page 437 byte of a code point, or -1 if it has none. Zero is a valid result, for
// U+0000, so callers must test for a negative number. Example: U+00E9 stands at index 2 of kHigh
// and gives 0x82.
int ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  // Starts at 1 because entry 0 holds no glyph, and U+0000 has already returned above.
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == c) return i;
  if (c == 0x2302) return 0x7F;  // house
  if (c == 0x03B2) return 0xE1;  // beta, drawn like sharp s
  if (c == 0x03BC) return 0xE6;  // mu, drawn like micro sign
  return -1;
}

// Writes at most three bytes, which is enough because the caller passes ASCII or kHigh entries,
// all below U+10000. Example: U+2592 becomes E2 96 92.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Decodes one character per pass and throws std::invalid_argument on the first one it cannot
// convert, so no partial result reaches the caller.
std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t c = lead;
    // 0x80 to 0xBF are continuation bytes and cannot start a character; 0xC0 and 0xC1 could encode
    // nothing but ASCII values.
    if (lead >= 0xF8 || (lead >= 0x80 && lead < 0xC2)) {
      throw std::invalid_argument("malformed UTF-8");
    } else if (lead >= 0xF0) {
      extra = 3, c = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2, c = lead & 0x0F;
    } else if (lead >= 0xC2) {
      extra = 1, c = lead & 0x1F;
    }
    // i + extra is the index of the last continuation byte, so it must lie inside the text before
    // the loop below reads it.
    if (i + extra >= utf8.size() && extra > 0) throw std::invalid_argument("malformed UTF-8");
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) throw std::invalid_argument("malformed UTF-8");
      c = (c << 6) | (next & 0x3F);
    }
    const int byte = ByteOf(c);
    if (byte < 0) {
      char hex[16];
      static constexpr char kDigits[] = "0123456789ABCDEF";
      int n = 0;
      // Shows four hex digits up to U+FFFF and six above it, so U+1F600 is reported as U+01F600.
      for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) hex[n++] = kDigits[(c >> shift) & 0xF];
      throw std::invalid_argument("character U+" + std::string(hex, n) + " has no code page 437 byte");
    }
    out += static_cast<char>(byte);
    i += 1 + extra;
  }
  return out;
}

// Bytes 1 to 31 come back as control characters, not as the kLow glyphs, so U+263A does not
// survive a round trip: it becomes byte 1 and then U+0001.
std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  // Only an estimate: a kHigh character can take three bytes, and the string then grows.
  out.reserve(cp437.size() * 2);
  for (char ch : cp437) {
    const auto b = static_cast<unsigned char>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : kHigh[b - 0x80]);
  }
  return out;
}

}  // namespace tgboard
