// Code page 437, the character set of the PC text screen and of every text
// the host and this program keep, translated to UTF-8 for a host terminal
// and for a listing asked for in UTF-8.

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// The glyph the PC screen shows for each byte. Bytes 1 to 31 and 127 are the
// pictures the screen draws for them (smileys, card suits, arrows); byte 0
// shows as a blank, so it is a space here. 128 to 255 are the standard
// table: accented letters, box drawing, Greek and mathematical signs.
constexpr uint16_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20-27
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28-2F
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30-37
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38-3F
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40-47
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48-4F
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50-57
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58-5F
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60-67
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68-6F
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70-77
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78-7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

struct Utf8Form {
  char bytes[3];
  uint8_t length;
};

constexpr Utf8Form Encode(uint16_t code_point) {
  Utf8Form form{};
  if (code_point < 0x80) {
    form.bytes[0] = static_cast<char>(code_point);
    form.length = 1;
  } else if (code_point < 0x800) {
    form.bytes[0] = static_cast<char>(0xC0 | (code_point >> 6));
    form.bytes[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    form.length = 2;
  } else {
    form.bytes[0] = static_cast<char>(0xE0 | (code_point >> 12));
    form.bytes[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    form.bytes[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    form.length = 3;
  }
  return form;
}

// Console forms of all 256 bytes, and the text forms in which 0 to 127 stay
// themselves (a listing keeps its CR LF and tabs).
constexpr std::array<Utf8Form, 256> BuildForms(bool pictures_for_controls) {
  std::array<Utf8Form, 256> forms{};
  for (int byte = 0; byte < 256; ++byte) {
    const bool as_is = byte < 128 && !pictures_for_controls;
    forms[byte] = Encode(as_is ? static_cast<uint16_t>(byte) : kGlyphs[byte]);
  }
  return forms;
}

constexpr std::array<Utf8Form, 256> kConsoleForms = BuildForms(true);
constexpr std::array<Utf8Form, 256> kTextForms = BuildForms(false);

}  // namespace

void AppendCp437AsUtf8(std::string& out, std::string_view cp437) {
  for (const char c : cp437) {
    const Utf8Form& form = kTextForms[static_cast<unsigned char>(c)];
    out.append(form.bytes, form.length);
  }
}

std::string_view Cp437Utf8(unsigned char byte) {
  const Utf8Form& form = kTextForms[byte];
  return {form.bytes, form.length};
}

std::string_view Cp437Glyph(unsigned char byte) {
  const Utf8Form& form = kConsoleForms[byte];
  return {form.bytes, form.length};
}

std::string_view internal::ConsoleGlyph(unsigned char byte) { return Cp437Glyph(byte); }

namespace {

// The length of the well-formed UTF-8 sequence of a character other than a
// control character at the start of `text`, or 0.
size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  size_t length;
  uint32_t code_point;
  uint32_t lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(i) & 0x3Fu);
  }
  if (code_point < lowest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  // C1 control characters are no more printable than C0 ones.
  return code_point >= 0x80 && code_point < 0xA0 ? 0 : length;
}

}  // namespace

std::string internal::PrintableUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t length = PrintableSequence(text);
    if (length == 0) {
      // A control character, or a byte of a code page 437 name that is no
      // UTF-8: the glyph the PC screen shows for it.
      out += ConsoleGlyph(static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace platform
