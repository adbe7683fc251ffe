// The listing file's text: code page 437 lines ending in CR LF, written as
// they are, or transcoded to UTF-8, or as an HTML page holding the listing.
// Text is gathered in one buffer and handed to the listing file in large
// pieces, so that writing a field costs a copy and no call into the
// platform layer; numbers are formatted straight into it. A piece goes to
// the listing's writer, which writes it while the next one is gathered in
// a second buffer. A failed write is therefore found when a later piece is
// handed on, at the latest when the output ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace listing {

enum class Encoding { kCp437, kUtf8, kHtml };

struct Output {
  static constexpr size_t kBufferSize = 256 * 1024;

  /// Chooses the encoding; for an HTML page, writes the page head (the
  /// title is `title`, code page 437). Call right after the listing is
  /// created.
  void Begin(Encoding encoding, std::string_view title);

  /// Writes code page 437 text.
  void Put(std::string_view text) {
    if (!transcode_ && text.size() <= kBufferSize - used_) {
      std::memcpy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
    } else {
      PutSlow(text);
    }
  }

  /// Writes `count` spaces.
  void PutSpaces(int count) {
    static constexpr std::string_view kSpaces = "                                                                ";
    if (count > 0 && static_cast<size_t>(count) <= kSpaces.size()) {
      Put(kSpaces.substr(0, static_cast<size_t>(count)));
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
  /// (0 for none); a longer number is written whole.
  void PutNumber(int64_t value, bool grouped, int width = 0);

  /// Ends the listing line with CR LF.
  void EndLine() { Put("\r\n"); }

  /// Room for `n` (at most kBufferSize) bytes of code page 437 text to be
  /// written straight into the buffer and then counted with Advance; nullptr
  /// when the listing is transcoded, where Put must take the text.
  char* Room(size_t n) {
    if (transcode_) return nullptr;
    if (n > kBufferSize - used_) Flush();
    return buffer_.get() + used_;
  }

  /// Counts what was written at Room's pointer, up to `end`.
  void Advance(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  /// Hands everything gathered to the listing file; for an HTML page,
  /// writes the page end first. Call before the listing is closed.
  void End();

 private:
  void PutSlow(std::string_view text);
  void Gather(std::string_view bytes);
  void GatherTranscoded(std::string_view text);
  void Flush();

  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBufferSize);
  // The piece handed on last, which the listing's writer may still be
  // reading while the buffer fills again.
  std::unique_ptr<char[]> spare_ = std::make_unique<char[]>(kBufferSize);
  size_t used_ = 0;
  Encoding encoding_ = Encoding::kCp437;
  bool transcode_ = false;
};

}  // namespace listing
