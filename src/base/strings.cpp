/*
 * Upper-cases ASCII text and splits paths without copying them: the parts cut out are views into
 * the caller's path, which must outlive them.
 */
#include "base/strings.h"

namespace base {

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  AsciiUpperInPlace(upper);
  return upper;
}

void AsciiUpperInPlace(std::string& text) {
  for (char& c : text) c = AsciiUpper(c);
}

std::string_view PathName(std::string_view path, std::string_view separators) {
  const size_t last = path.find_last_of(separators);
  // A trailing separator gives an empty name: "a/" yields substr(2), at its end.
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string_view PathDirectory(std::string_view path, std::string_view separators) {
  const size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos) return ".";
  // For "/a" the cut below would leave an empty view.
  if (last == 0) return path.substr(0, 1);
  return path.substr(0, last);
}

}  // namespace base
