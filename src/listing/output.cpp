#include "listing/output.h"

#include <algorithm>
#include <string>

#include "console/text.h"
#include "platform/platform.h"

namespace listing {

void Output::Flush() {
  if (used_ == 0) return;
  // The piece stays untouched in its buffer until the next one is handed on.
  platform::ListingHandOver(std::string_view(buffer_.get(), used_));
  std::swap(buffer_, spare_);
  used_ = 0;
}

// Appends raw bytes to the buffer, handing it on whenever it fills.
void Output::Gather(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBufferSize) Flush();
    const size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

void Output::GatherTranscoded(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (encoding_ == Encoding::kHtml) {
      switch (c) {
        case '&': Gather("&amp;"); continue;
        case '<': Gather("&lt;"); continue;
        case '>': Gather("&gt;"); continue;
        case '"': Gather("&quot;"); continue;
        default: break;
      }
    }
    if (byte < 128) {
      Gather(std::string_view(&c, 1));
    } else {
      Gather(platform::Cp437Utf8(byte));
    }
  }
}

void Output::PutSlow(std::string_view text) {
  if (transcode_) {
    GatherTranscoded(text);
  } else {
    Gather(text);
  }
}

void Output::Begin(Encoding encoding, std::string_view title) {
  encoding_ = encoding;
  used_ = 0;
  transcode_ = false;
  if (encoding == Encoding::kHtml) {
    Gather("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>");
    GatherTranscoded(title);
    Gather("</title>\r\n</head>\r\n<body>\r\n<pre>");
  }
  transcode_ = encoding != Encoding::kCp437;
}

void Output::PutRepeated(char c, int count) {
  // Spaces and rules are most of what is repeated; they come ready-made.
  static const std::string kSpaces(128, ' ');
  static const std::string kRule(128, '\xC4');
  char filled[128];
  const char* run = filled;
  if (c == ' ') {
    run = kSpaces.data();
  } else if (c == '\xC4') {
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
  // Digits, separators and spaces are the same bytes in every encoding, so
  // the number goes straight into the buffer.
  constexpr size_t kPadRun = 16;
  const size_t length = console::NumberLength(value, grouped);
  const size_t pad = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  if (pad > kPadRun) {
    PutSpaces(static_cast<int>(pad));
    PutNumber(value, grouped);
    return;
  }
  if (kPadRun + length > kBufferSize - used_) Flush();
  char* at = buffer_.get() + used_;
  // A fixed run of spaces, which the digits then partly cover, costs less
  // than a fill of the exact length.
  std::memcpy(at, "                ", kPadRun);
  console::FormatNumber(at + pad + length, value, grouped);
  used_ += pad + length;
}

void Output::End() {
  transcode_ = false;
  if (encoding_ == Encoding::kHtml) Gather("</pre>\r\n</body>\r\n</html>\r\n");
  Flush();
  encoding_ = Encoding::kCp437;
}

}  // namespace listing
