// The board's colour codes and the PC palette, as the console and the HTML
// page both read them.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

/// What a "|" colour code's two characters set: "00" to "15" the
/// foreground colour, "16" to "23" the background colour 0 to 7, anything
/// else nothing.
struct PipeCode {
  enum class Sets { kNothing, kForeground, kBackground };
  Sets sets = Sets::kNothing;
  uint8_t colour = 0;
};

constexpr PipeCode ReadPipeCode(std::string_view code) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (code.size() != 2 || !digit(code[0]) || !digit(code[1])) return {};
  const int number = (code[0] - '0') * 10 + (code[1] - '0');
  if (number <= 15) return {PipeCode::Sets::kForeground, static_cast<uint8_t>(number)};
  if (number <= 23) return {PipeCode::Sets::kBackground, static_cast<uint8_t>(number - 16)};
  return {};
}

/// The PC palette's order (black, blue, green, cyan, red, magenta, brown,
/// grey) against ANSI's (black, red, green, yellow, blue, magenta, cyan,
/// white): the table takes either order to the other.
inline constexpr uint8_t kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace base
