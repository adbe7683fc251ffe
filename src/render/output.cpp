#include "render/output.h"

#include <algorithm>
#include <bit>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/text.h"
#include "platform/platform.h"
#include "render/html.h"
#include "render/json.h"

namespace render {

namespace {

#if !defined(__SSE2__)
constexpr uint64_t kEveryByte = 0x0101010101010101u;

// True when one of the eight bytes of `word` is zero.
constexpr bool HasZeroByte(uint64_t word) { return ((word - kEveryByte) & ~word & (kEveryByte * 0x80)) != 0; }

// True when each of the eight bytes of `word` is printable ASCII and none
// of the `forms`' special ones: the bytes are their own forms.
bool PlainWord(uint64_t word, const CharForms& forms) {
  // A byte below 32 turns its top bit on when 32 is taken away (and is not
  // above 127 already); one of 127 or more has it on once 1 is added.
  const uint64_t low = (word - kEveryByte * 0x20) & ~word;
  const uint64_t high = word | (word + kEveryByte);
  if (((low | high) & (kEveryByte * 0x80)) != 0) return false;
  // No byte is 0 by now, so the unused specials (0) find nothing.
  bool special = false;
  for (const char c : forms.specials) special |= HasZeroByte(word ^ (kEveryByte * static_cast<unsigned char>(c)));
  return !special;
}

#endif

#if defined(__SSE2__)
// Tells which of sixteen bytes are their own forms: printable ASCII (bytes
// above 127 are negative here) but the forms' specials. Built once for a
// text, as the writes of the forms could otherwise change the specials for
// all the compiler knows.
struct PlainBytes {
  explicit PlainBytes(const CharForms& forms) : count(forms.special_count) {
    for (int k = 0; k < count; ++k) specials[k] = _mm_set1_epi8(forms.specials[k]);
  }
  // Bit i for byte i.
  unsigned Mask(__m128i bytes) const {
    __m128i plain =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7F)));
    for (int k = 0; k < count; ++k) plain = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, specials[k]), plain);
    return static_cast<unsigned>(_mm_movemask_epi8(plain));
  }
  __m128i specials[4];
  int count;
};
#endif

}  // namespace

void CharForms::Set(char byte, std::string_view bytes) {
  Form& form = forms[static_cast<unsigned char>(byte)];
  form = Form{};
  std::memcpy(form.bytes, bytes.data(), bytes.size());
  form.length = static_cast<uint8_t>(bytes.size());
  const bool printable = byte >= 0x20 && byte < 0x7F;
  if (printable && !(bytes.size() == 1 && bytes[0] == byte)) specials[special_count++] = byte;
}

CharForms GlyphForms() {
  CharForms forms;
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    forms.Set(static_cast<char>(c), platform::Cp437Glyph(c));
  }
  forms.Set('\t', "\t");
  return forms;
}

const CharForms& Utf8Forms() {
  static const CharForms kForms = [] {
    CharForms forms = GlyphForms();
    forms.Set('\x1b', "\x1b");
    return forms;
  }();
  return kForms;
}

void Output::Flush() {
  if (used_ == 0) return;
  if (piece_) {
    spilled_.append(buffer_.get(), used_);
  } else {
    const std::string_view bytes(buffer_.get(), used_);
    if (listing_ != nullptr) placement::Write(*listing_, bytes);
    if (collect_ != nullptr) collect_->append(bytes);
    if (zip_ != nullptr) archive::Feed(*zip_, bytes);
  }
  used_ = 0;
}

// Appends raw bytes to the buffer, handing it on whenever it fills.
void Output::GatherSlow(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == capacity_) Flush();
    const size_t n = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

char* PutForms(char* at, std::string_view text, const CharForms& forms) {
  const char* from = text.data();
  const char* const end = from + text.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: the run of them that are their own forms is
  // copied in one store, then the byte that ends it takes its form.
  static_assert(kFormSlack >= 16 && kFormRoom == 8);
  const PlainBytes plain(forms);
  while (end - from >= 8) {
    // Sixteen bytes, or the last eight to fifteen eight at a time (the
    // other half is zero, which is no byte's own form).
    const bool whole = end - from >= 16;
    const unsigned n = whole ? 16 : 8;
    const __m128i bytes = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(from))
                                : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
    const auto run = static_cast<unsigned>(std::countr_one(plain.Mask(bytes)));
    if (run >= n) {
      at += n;
      from += n;
      continue;
    }
    at += run;
    from += run;
    const CharForms::Form& form = forms.forms[static_cast<unsigned char>(*from++)];
    std::memcpy(at, &form, kFormRoom);
    at += form.length;
  }
  // The last few bytes one by one: gathering them for one load would cost more.
  for (; from != end; ++from) {
    const CharForms::Form& form = forms.forms[static_cast<unsigned char>(*from)];
    std::memcpy(at, &form, kFormRoom);
    at += form.length;
  }
#else
  constexpr size_t kWord = sizeof(uint64_t);
  static_assert(kFormRoom == kWord);
  while (from != end) {
    // Up to eight bytes at a time; spaces fill a shorter last piece, so that
    // a whole word can be tested and copied (into room that its eight forms
    // would take).
    const auto n = static_cast<size_t>(std::min<ptrdiff_t>(end - from, kWord));
    uint64_t word = kEveryByte * ' ';
    if (n == kWord) {
      std::memcpy(&word, from, kWord);
    } else {
      // Built in a register: a copy through memory would stall the load.
      for (size_t k = 0; k < n; ++k) {
        const size_t shift = 8 * (std::endian::native == std::endian::little ? k : kWord - 1 - k);
        word = (word & ~(uint64_t{0xFF} << shift)) | uint64_t{static_cast<unsigned char>(from[k])} << shift;
      }
    }
    if (PlainWord(word, forms)) {
      std::memcpy(at, &word, kWord);
      at += n;
      from += n;
      continue;
    }
    for (const char* const word_end = from + n; from != word_end; ++from) {
      const CharForms::Form& form = forms.forms[static_cast<unsigned char>(*from)];
      std::memcpy(at, &form, kFormRoom);
      at += form.length;
    }
  }
#endif
  return at;
}

char* Output::RoomAside(size_t n) {
  if (room_aside_.size() < n) room_aside_.resize(n);
  aside_ = true;
  return room_aside_.data();
}

void Output::GatherAside(const char* end) {
  aside_ = false;
  Gather(std::string_view(room_aside_.data(), static_cast<size_t>(end - room_aside_.data())));
}

void Output::GatherForms(std::string_view text, const CharForms& forms) {
  // In pieces of a size that the room aside can take as well.
  constexpr size_t kPiece = 4096;
  while (!text.empty()) {
    const size_t n = std::min(text.size(), kPiece);
    Advance(PutForms(RawRoom(n * kFormRoom + kFormSlack), text.substr(0, n), forms));
    text.remove_prefix(n);
  }
}

void Output::PutSlow(std::string_view text, bool stored) {
  switch (encoding_) {
    case Encoding::kCp437: GatherSlow(text); break;
    case Encoding::kUtf8: GatherForms(text, *forms_); break;
    case Encoding::kHtml:
      if (TakesAsForms(text, stored)) {
        GatherForms(text, *forms_);
      } else {
        html::PutText(*this, text, stored);
      }
      break;
    case Encoding::kJson: break;  // the document takes its text through render/json.h
  }
}

void Output::PutOwnSlow(std::string_view text) {
  if (discard_) return;
  if (TakesAsForms({}, false)) {
    GatherForms(text, *forms_);
  } else {
    PutSlow(text, false);
  }
}

bool Output::TakesAsForms(std::string_view text, bool stored) const {
  if (encoding_ == Encoding::kUtf8) return true;
  // A colour of a header or footer file may be in force, and the file's
  // text is kept for its description.
  if (encoding_ != Encoding::kHtml || html.colours != ScreenColours{} || html.art >= 0) return false;
  return stored ? console::NextCodeStart(text) == text.size() : text.find('\x1b') == std::string_view::npos;
}

void Output::BeginSiteFile(Encoding encoding, std::string* into) {
  if (capacity_ != kSiteBufferSize) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kSiteBufferSize);
    capacity_ = kSiteBufferSize;
  }
  listing_ = nullptr;
  collect_ = into;
  encoding_ = encoding;
  used_ = 0;
  html = HtmlState{};
  json = JsonState{};
  transcode_ = true;
  discard_ = encoding == Encoding::kJson;
  forms_ = encoding == Encoding::kHtml ? &html::PageForms() : &Utf8Forms();
}

void Output::Begin(Encoding encoding, std::string_view title, placement::Listing& listing) {
  if (capacity_ != kBufferSize) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    capacity_ = kBufferSize;
  }
  listing_ = &listing;
  collect_ = nullptr;
  encoding_ = encoding;
  used_ = 0;
  html = HtmlState{};
  json = JsonState{};
  transcode_ = encoding != Encoding::kCp437;
  discard_ = encoding == Encoding::kJson;
  forms_ = encoding == Encoding::kHtml ? &html::PageForms() : &Utf8Forms();
  if (encoding == Encoding::kHtml) html::BeginPage(*this, title);
  if (encoding == Encoding::kJson) json::BeginDocument(*this);
}

void Output::BeginPiece(const Output& main) {
  piece_ = true;
  used_ = 0;
  spilled_.clear();
  encoding_ = main.encoding_;
  transcode_ = main.transcode_;
  discard_ = main.discard_;
  forms_ = main.forms_;
  html.colours = main.html.colours;
  html.span = main.html.span;
  html.span_open = main.html.span_open;
  html.carry = main.html.carry;
  json = main.json;
}

std::string_view Output::PieceBytes() {
  if (spilled_.empty()) return {buffer_.get(), used_};
  Flush();
  return spilled_;
}

void Output::TakePiece(Output& piece) {
  Gather(piece.spilled_);
  Gather(std::string_view(piece.buffer_.get(), piece.used_));
  piece.spilled_.clear();
  piece.used_ = 0;
}

void Output::PutRepeated(char c, int count) {
  // Spaces and rules are most of what is repeated; they come ready-made.
  static const std::string kSpaces(128, ' ');
  static const std::string kRule(128, '\xC4');
  if (c == ' ') {
    for (; count > 0; count -= 128)
      PutSame(std::string_view(kSpaces.data(), static_cast<size_t>(std::min(count, 128))));
    return;
  }
  char filled[128];
  const char* run = filled;
  if (c == '\xC4') {
    run = kRule.data();
  } else {
    std::fill(std::begin(filled), std::end(filled), c);
  }
  while (count > 0) {
    const int n = std::min<int>(count, 128);
    Put(std::string_view(run, static_cast<size_t>(n)));
    count -= n;
  }
}

void Output::PutRight(std::string_view text, int width) {
  PutSpaces(width - static_cast<int>(text.size()));
  Put(text);
}

void Output::PutLeft(std::string_view text, int width) {
  Put(text);
  PutSpaces(width - static_cast<int>(text.size()));
}

void Output::PutNumber(int64_t value, bool grouped, int width) {
  // Digits, separators and spaces are the same bytes in every encoding of
  // text, so the number goes straight into the buffer. (A JSON document
  // writes its numbers itself: the listing's are never asked of it.) The
  // digits are formatted from their end, then set after their padding.
  constexpr size_t kPadRun = 16;
  char digits[console::kMaxNumberLength];
  const char* const digits_end = digits + sizeof digits;
  const char* start = console::FormatNumber(digits + sizeof digits, value, grouped);
  const auto length = static_cast<size_t>(digits_end - start);
  const size_t pad = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  if (pad > kPadRun) PutSpaces(static_cast<int>(pad - kPadRun));
  const size_t run = std::min(pad, kPadRun);
  char* at = RawRoom(kPadRun + sizeof digits);
  // A fixed run of spaces, which the digits then partly cover, costs less
  // than a fill of the exact length.
  std::memcpy(at, "                ", kPadRun);
  std::memcpy(at + run, start, length);
  Advance(at + run + length);
}

void Output::End() {
  if (collect_ == nullptr && encoding_ == Encoding::kHtml) html::EndPage(*this);
  if (collect_ == nullptr && encoding_ == Encoding::kJson) json::EndDocument(*this);
  Flush();
  transcode_ = false;
  discard_ = false;
  encoding_ = Encoding::kCp437;
}

}  // namespace render
