// Small text helpers every module uses: DOS-style upper-casing and the
// splitting of a path into its directory and its last name.
#pragma once

#include <string>
#include <string_view>

namespace base {

/// The most characters a working text holds: names, paths, messages and
/// lines are String[255], and a longer text keeps its first 255.
constexpr size_t kMaxText = 255;

/// The letter a to z as A to Z; every other byte as it is (DOS upper-casing).
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
/// An ASCII letter or digit.
constexpr bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// The text with a to z upper-cased and every other byte as it is.
std::string AsciiUpper(std::string_view text);

/// Upper-cases a to z in place.
void AsciiUpperInPlace(std::string& text);

/// The last name of a path: what follows its last separator (any of
/// `separators`), or the whole path when it has none.
std::string_view PathName(std::string_view path, std::string_view separators = "/");

/// The directory of a path: what comes before its last separator; "." when
/// the path has none, and the root itself (one separator) for a name in it.
std::string_view PathDirectory(std::string_view path, std::string_view separators = "/");

}  // namespace base
