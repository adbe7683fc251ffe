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

Text255 IntText(int64_t value) {
  // Digits are produced from the last one; the magnitude is taken as
  // unsigned so that the lowest value has no positive twin to overflow.
  char digits[20];
  int n = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text255 out;
  if (value < 0) out.Append('-');
  while (n > 0) out.Append(digits[--n]);
  return out;
}

Text255 CommaNumber(int64_t value) {
  Text255 plain = IntText(value);
  std::string_view text = plain.View();
  Text255 out;
  size_t start = 0;
  if (!text.empty() && text[0] == '-') {
    out.Append('-');
    start = 1;
  }
  size_t digit_count = text.size() - start;
  for (size_t i = 0; i < digit_count; ++i) {
    if (i != 0 && (digit_count - i) % 3 == 0) out.Append(',');
    out.Append(text[start + i]);
  }
  return out;
}

namespace {
bool IsCodeHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
}  // namespace

bool MayHoldCodes(std::string_view text) {
  return std::memchr(text.data(), '|', text.size()) != nullptr ||
         std::memchr(text.data(), '`', text.size()) != nullptr;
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
