// The listing file's text: code page 437 lines ending in CR LF, written as
// they are, or transcoded to UTF-8, or as an HTML page holding the listing.
#pragma once

#include <string_view>

namespace listing {

enum class Encoding { kCp437, kUtf8, kHtml };

/// Chooses the encoding; for an HTML page, writes the page head (the title
/// is `title`, code page 437). Call right after the listing is created.
void BeginOutput(Encoding encoding, std::string_view title);

/// Writes code page 437 text.
void Put(std::string_view text);

/// Writes `count` times the character `c`.
void PutRepeated(char c, int count);

/// Writes text right-aligned in a field of `width` columns; longer text whole.
void PutRight(std::string_view text, int width);

/// Ends the listing line with CR LF.
void EndLine();

/// Writes the page end of an HTML page; call before the listing is closed.
void EndOutput();

}  // namespace listing
