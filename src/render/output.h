// The listing file's text: code page 437 lines ending in CR LF, written as
// they are, or transcoded to UTF-8, or as an HTML page that shows the
// listing as a caller's screen, or as one JSON document.
// Text is gathered in one buffer and handed to the listing file in large
// pieces, so that writing a field costs a copy and no call into the
// platform layer; numbers are formatted straight into it. A full buffer is
// written to the listing file before the next text is gathered.
//
// This is the drawing step of each form behind the renderer (render.h):
// the renderer lays out the lines of a text listing with the calls below,
// and each form draws them; a JSON document takes none of that text (its
// members come through render/json.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/archive.h"
#include "placement/placement.h"

namespace render {

namespace site {
struct Site;
struct EntryParts;
}  // namespace site

enum class Encoding { kCp437, kUtf8, kHtml, kJson };

enum class TextFile { kHeader, kFooter };

/// Colours of the PC text screen: foreground and background 0 to 15 (a
/// backtick code gives the bright backgrounds too), and whether reverse
/// video swaps them where they are drawn.
struct ScreenColours {
  uint8_t foreground = 7;
  uint8_t background = 0;
  bool reverse = false;
  bool operator==(const ScreenColours&) const = default;
};

/// An area in the HTML page's index: its name as its box shows it, the
/// anchor of its box, and the entries listed in it or the console's message
/// when its .FB could not be read.
struct HtmlIndexEntry {
  std::string name;
  std::string anchor;
  int32_t entries = 0;
  bool unreadable = false;
  std::string message;
};

/// What an HTML page keeps while it is written (render/html.cpp).
struct HtmlState {
  ScreenColours colours;   ///< in force in the host text being written
  ScreenColours span;      ///< those drawn by the open <span>
  bool span_open = false;  ///< a colour <span> is open
  bool carry = false;      ///< colours carry from one text to the next (a header or footer file)
  int32_t areas = 0;       ///< areas met so far, listed or not; an area without a base name is "area-N" by it
  std::vector<HtmlIndexEntry> index;
  std::unordered_set<std::string> anchors;  ///< every anchor given, upper-cased: base names differ in more than case
  std::string art_text[2];                  ///< the header's and footer's text, without codes (their description)
  int art = -1;                             ///< which of the two is being written (TextFile), -1 for neither
};

/// Where a JSON document stands (listing/json.cpp).
struct JsonState {
  bool areas_open = false;  ///< the "areas" array has begun
  bool first_file = true;   ///< no file yet in the area's "files"
  bool first_line = true;   ///< no line yet in the array of lines being written
};

/// The UTF-8 form of each code page 437 byte in one kind of output (UTF-8
/// text, an HTML page, a JSON string): at most seven bytes each.
struct CharForms {
  struct Form {
    char bytes[7];
    uint8_t length;
  };
  Form forms[256];
  /// The printable ASCII characters (32 to 126) whose form is not the
  /// character itself, at most four; the others are copied in blocks.
  char specials[4] = {};
  int special_count = 0;

  /// Gives `byte` the form `bytes`.
  void Set(char byte, std::string_view bytes);
};

/// Writes each byte of `text` in its form from `forms` at `at` and returns
/// the end of what it wrote; `at` has room for kFormRoom bytes for each
/// byte of the text and kFormSlack more (forms and runs of plain text are
/// copied in whole blocks).
inline constexpr size_t kFormRoom = sizeof(CharForms::Form);
inline constexpr size_t kFormSlack = 16;
char* PutForms(char* at, std::string_view text, const CharForms& forms);

/// Copies `text` to `at` and returns the end of the copy.
inline char* Copy(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

/// PutForms for a text whose bytes are readable up to the next multiple of
/// 16 counted from its start (a record's field, read in blocks).
char* PutBlockForms(char* at, std::string_view text, const CharForms& forms);

/// Every byte as the glyph the PC screen shows for it, but TAB as it is.
CharForms GlyphForms();

struct Output {
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr size_t kSiteBufferSize = 16 * 1024;

  /// Chooses the encoding; for an HTML page, writes the page head (the
  /// title is `title`, UTF-8), for JSON the document's start. Call right
  /// after the listing is created: the full buffers go to it.
  void Begin(Encoding encoding, std::string_view title, placement::Listing& listing);

  Encoding Form() const { return encoding_; }

  /// Makes this output gather one file of a site (a page, a JSON file) in
  /// `encoding` (kHtml or kJson), appending everything to `into` as it is
  /// handed on (through a buffer of kSiteBufferSize): no page head or
  /// document start, and End writes none of their ends.
  void BeginSiteFile(Encoding encoding, std::string* into);

  /// The site this output's listing is (--site): the main output draws the
  /// area pages, and the site's other files take their parts.
  site::Site* site = nullptr;
  /// The parts of a site's file entries that this output, a piece of the
  /// listing (BeginPiece), gathers beside their lines; nullptr elsewhere.
  site::EntryParts* site_entries = nullptr;

  /// Hands everything written to the listing file from now on to `zip`
  /// too, as it is written (--zip); nullptr for none.
  void CopyTo(archive::Zip* zip) { zip_ = zip; }

  /// Writes code page 437 text: the program's own, or host text in which
  /// "|" is a character like any other. On an HTML page the ANSI sequences
  /// of host text are drawn; their colours end with the text.
  void Put(std::string_view text) { PutText(text, false); }

  /// Writes the program's own text (a label such as " Uploaded by "): it
  /// holds no colour code and no escape sequence, so that it takes only
  /// each byte's form, in the screen's own colours. Elsewhere the same as Put.
  void PutOwn(std::string_view text) {
    if (!transcode_) {
      PutText(text, false);
    } else {
      PutOwnSlow(text);
    }
  }

  /// Writes host text as stored (an uploader, a description with /K): on
  /// an HTML page its "|" colour codes act as on the console and its
  /// backtick codes as colours, and neither is shown. Elsewhere the same as
  /// Put.
  void PutStored(std::string_view text) { PutText(text, true); }

  /// Writes `count` spaces.
  void PutSpaces(int count) {
    static constexpr std::string_view kSpaces = "                                                                ";
    if (count > 0 && static_cast<size_t>(count) <= kSpaces.size()) {
      PutSame(kSpaces.substr(0, static_cast<size_t>(count)));
    } else {
      PutRepeated(' ', count);
    }
  }

  /// Writes `count` times the character `c`.
  void PutRepeated(char c, int count);

  /// Writes text right-aligned in a field of `width` columns; longer text whole.
  void PutRight(std::string_view text, int width);

  /// Writes text left-aligned in a field of `width` columns; longer text whole.
  void PutLeft(std::string_view text, int width);

  /// Writes the decimal text of `value`, with a "," between groups of three
  /// digits when `grouped`, right-aligned in a field of `width` columns
  /// (0 for none); a longer number is written whole. Not for JSON.
  void PutNumber(int64_t value, bool grouped, int width = 0);

  /// Ends the listing line with CR LF.
  void EndLine() { PutSame("\r\n"); }

  /// Writes text that is the same bytes in every encoding of text: ASCII
  /// letters, digits, spaces and punctuation that no form escapes.
  void PutPlain(std::string_view text) { PutSame(text); }

  /// Room for `n` bytes that are already in the output's encoding, in any
  /// encoding (for the JSON writer), to be written straight into the
  /// buffer and then counted with Advance. Where the buffer has less room
  /// left, they are written aside and gathered by Advance, so that the
  /// listing is handed on in whole buffers whatever wrote it.
  char* RawRoom(size_t n) {
    if (n <= capacity_ - used_) return buffer_.get() + used_;
    return RoomAside(n);
  }

  /// Counts what was written at RawRoom's pointer, up to `end`.
  void Advance(const char* end) {
    if (!aside_) {
      used_ = static_cast<size_t>(end - buffer_.get());
    } else {
      GatherAside(end);
    }
  }

  /// Hands everything gathered to the listing file; for an HTML page,
  /// writes the page end first, for JSON the document's end. Call before
  /// the listing is closed.
  void End();

  /// Hands everything gathered on (to the listing file, or the site's file).
  void HandOn() { Flush(); }

  /// Makes this output gather a piece of the listing for `main` (file
  /// entries formatted apart from the run): the same form, drawn from the
  /// state `main` is in; what it gathers stays here until TakePiece.
  void BeginPiece(const Output& main);
  /// Appends what `piece` gathered and empties it.
  void TakePiece(Output& piece);
  /// What a piece gathered, in one run of bytes; EmptyPiece empties it.
  std::string_view PieceBytes();
  void EmptyPiece() {
    used_ = 0;
    spilled_.clear();
  }

  /// The bytes gathered so far: by a piece, or into a site's file.
  size_t Size() const { return (piece_ ? spilled_.size() : collect_ != nullptr ? collect_->size() : 0) + used_; }

  // --- For the HTML and JSON writers ---

  /// Appends bytes that are already in the output's encoding.
  void Gather(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      GatherSlow(bytes);
    }
  }
  /// Appends text, each byte in its form from `forms`.
  void GatherForms(std::string_view text, const CharForms& forms);

  HtmlState html;
  JsonState json;

  /// What is gathered and not yet handed to the listing file (for tests).
  std::string_view Pending() const { return {buffer_.get(), used_}; }

 private:
  void PutText(std::string_view text, bool stored) {
    if (!transcode_ && text.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
    } else {
      PutSlow(text, stored);
    }
  }

  // Text that is the same bytes in every encoding of text (spaces, the
  // listing's own line ends), which a JSON document takes none of.
  void PutSame(std::string_view text) {
    if (!discard_ && text.size() <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
    } else if (!discard_) {
      GatherSlow(text);
    }
  }

  // True when the host text (`stored` as for PutStored) takes nothing but
  // its bytes' forms here: always in a UTF-8 listing; on an HTML page when
  // it holds no ESC and, as stored, no "|" or "`", and no colour of a header or
  // footer file is in force. The program's own text takes its forms where
  // an empty text does.
  bool TakesAsForms(std::string_view text, bool stored) const;
  void PutSlow(std::string_view text, bool stored);
  char* RoomAside(size_t n);
  void GatherAside(const char* end);
  void PutOwnSlow(std::string_view text);
  void GatherSlow(std::string_view bytes);
  void Flush();

  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  size_t capacity_ = kBufferSize;  ///< of `buffer_`: smaller for a site's file, which gathers into its string
  size_t used_ = 0;
  bool aside_ = false;  ///< RawRoom gave room in `room_aside_`
  std::string room_aside_;
  placement::Listing* listing_ = nullptr;  ///< where the full buffers go
  std::string* collect_ = nullptr;         ///< ... or the site's file that gathers them
  archive::Zip* zip_ = nullptr;            ///< ... and the archive that takes them too
  bool piece_ = false;                     ///< gathers a piece for another output (BeginPiece)
  std::string spilled_;                    ///< ... and what it gathered before the buffer
  Encoding encoding_ = Encoding::kCp437;
  bool transcode_ = false;
  bool discard_ = false;              ///< the text goes nowhere (a JSON document)
  const CharForms* forms_ = nullptr;  ///< of the encoding, when it transcodes
};

/// The forms of a UTF-8 listing: every byte as its glyph, but TAB and ESC
/// as they are (an ANSI header still works in a UTF-8 terminal).
const CharForms& Utf8Forms();

}  // namespace render
