// The listing as an HTML page that shows it as a caller sees the board: a
// black 80-column screen in one <pre>, host text drawn in the colours its
// "|" codes (where the text is as stored) and ANSI sequences give it, and
// an index of the areas, linked to their boxes. The page is streamed like
// the listing: the index is written after the <pre>, once the areas' counts
// are known, and the style sheet places it above.
#pragma once

#include <cstdint>
#include <string_view>

#include "render/output.h"

namespace render::html {

/// Every byte as its screen glyph, TAB as it is, the markup characters as
/// their references.
const CharForms& PageForms();

/// The page head, the style sheet and the start of the <pre>.
void BeginPage(Output& out, std::string_view title);

/// Writes code page 437 text into the <pre>: markup characters escaped,
/// every byte as its screen glyph (TAB as it is), ANSI sequences drawn
/// (SGR as colours, cursor-forward as spaces, every other one left out)
/// and, when `pipe_codes`, "|" and the two characters after it acting as
/// the console's colour codes. The colours end with the text unless a
/// header or footer file is being written.
void PutText(Output& out, std::string_view text, bool pipe_codes);

/// Colours carry from line to line between these calls.
void BeginTextFile(Output& out);
void EndTextFile(Output& out);

/// The anchor around an area's title line, and the area's place in the index.
void BeginAreaTitle(Output& out, std::string_view name);
void EndAreaTitle(Output& out);
void EndArea(Output& out, int32_t entries);

/// The end of the <pre>, the index of areas and the end of the page.
void EndPage(Output& out);

}  // namespace render::html
