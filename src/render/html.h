// The listing as an HTML page that shows it as a caller sees the board: a
// black 80-column screen in one <pre>, host text drawn in the colours its
// "|" and backtick codes (where the text is as stored) and ANSI sequences
// give it, and an index of the areas, linked to their boxes by their base
// names. The page is streamed like the listing: the index is written after
// the <pre>, once the areas' counts are known, and the style sheet places
// it above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "render/output.h"

namespace render::html {

/// Every byte as its screen glyph, TAB as it is, the markup characters as
/// their references.
const CharForms& PageForms();

/// The colour classes of the style sheet: f0-f15 (text), b0-b15
/// (background), drawn legibly on one another; within .art (the header and
/// footer files) as the palette gives them.
std::string ColourRules();

/// Writes UTF-8 text from the command line (a title): markup characters as
/// their references, a control character as a space, a byte that starts no
/// whole UTF-8 character as U+FFFD.
void PutUtf8(Output& out, std::string_view text);

/// The page head, the style sheet, the title (UTF-8, as typed) as the
/// page's <title> and heading, and the start of the <pre>.
void BeginPage(Output& out, std::string_view title);

/// Writes code page 437 text into the <pre>: markup characters escaped,
/// every byte as its screen glyph (TAB as it is), ANSI sequences drawn
/// (SGR as colours and reverse video, cursor-forward as spaces, every other
/// one left out) and, when `stored`, "|" and the two characters after it
/// acting as the console's colour codes and a backtick code (a grave accent
/// and two upper-case hexadecimal digits) setting the background and the
/// foreground. The colours end with the text unless a header or footer file
/// is being written.
void PutText(Output& out, std::string_view text, bool stored);

/// Colours carry from line to line between these calls; the file is marked
/// as the sysop's picture, in the palette's own colours.
void BeginTextFile(Output& out, TextFile which);
void EndTextFile(Output& out);

/// A base name as it stands in an anchor (and a page's name): letters,
/// digits, "-", "_" and the characters `also_kept` as they are, every other
/// byte as "~" and its two upper-case hexadecimal digits.
std::string EncodedName(std::string_view base, std::string_view also_kept = {});

/// The anchor of the next area in listing order: its encoded base name,
/// "area-N" (N its place among the areas) for an empty one, with "-2",
/// "-3" ... after it where an earlier area has it, in any case.
std::string NextAnchor(HtmlState& h, std::string_view base);

/// The anchor around an area's title line, and the area's place in the index.
void BeginAreaTitle(Output& out, std::string_view name, std::string_view base);
void EndAreaTitle(Output& out);
void EndArea(Output& out, int32_t entries);
/// An area whose .FB cannot be read: in the index with the console's message.
void UnreadableArea(Output& out, std::string_view name, std::string_view base, std::string_view message);

/// The header's and footer's texts, hidden, as their pictures' descriptions.
void ArtDescriptions(Output& out);

/// The end of the <pre>, the index of areas and the end of the page.
void EndPage(Output& out);

}  // namespace render::html
