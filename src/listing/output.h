// The listing file's text: code page 437 lines ending in CR LF, written as
// they are, or transcoded to UTF-8, or as an HTML page holding the listing.
// Text is gathered in a buffer of our own and handed on in large pieces, so
// that writing a field costs a copy and no call into the platform layer. A
// failed write is therefore found when a piece is handed on, at the latest
// when the listing is closed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace listing {

enum class Encoding { kCp437, kUtf8, kHtml };

/// Chooses the encoding; for an HTML page, writes the page head (the title
/// is `title`, code page 437). Call right after the listing is created.
void BeginOutput(Encoding encoding, std::string_view title);

/// Writes code page 437 text.
inline void Put(std::string_view text);

/// Writes `count` times the character `c`.
void PutRepeated(char c, int count);

/// Writes text right-aligned in a field of `width` columns; longer text whole.
void PutRight(std::string_view text, int width);

/// Ends the listing line with CR LF.
inline void EndLine() { Put("\r\n"); }

/// Hands everything gathered to the listing file; for an HTML page, writes
/// the page end first. Call before the listing is closed.
void EndOutput();

/// Drops what was gathered (the run ended early).
void DiscardOutput();

// --- Inline implementations ---

namespace detail {
constexpr size_t kGatherSize = 1024 * 1024;
extern char g_gather[kGatherSize];
extern size_t g_gathered;
extern bool g_transcode;
void PutSlow(std::string_view text);
}  // namespace detail

inline void Put(std::string_view text) {
  if (!detail::g_transcode && text.size() <= detail::kGatherSize - detail::g_gathered) {
    std::memcpy(detail::g_gather + detail::g_gathered, text.data(), text.size());
    detail::g_gathered += text.size();
  } else {
    detail::PutSlow(text);
  }
}

}  // namespace listing
