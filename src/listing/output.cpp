#include "listing/output.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace listing {

namespace detail {
char g_gather[kGatherSize];
size_t g_gathered = 0;
bool g_transcode = false;
}  // namespace detail

namespace {

Encoding g_encoding = Encoding::kCp437;

void Flush() {
  platform::ListingWrite(std::string_view(detail::g_gather, detail::g_gathered));
  detail::g_gathered = 0;
}

// Appends raw bytes to the gather buffer, handing it on whenever it fills.
void Gather(std::string_view bytes) {
  while (!bytes.empty()) {
    if (detail::g_gathered == detail::kGatherSize) Flush();
    size_t n = std::min(bytes.size(), detail::kGatherSize - detail::g_gathered);
    std::memcpy(detail::g_gather + detail::g_gathered, bytes.data(), n);
    detail::g_gathered += n;
    bytes.remove_prefix(n);
  }
}

void GatherTranscoded(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (g_encoding == Encoding::kHtml) {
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

}  // namespace

void detail::PutSlow(std::string_view text) {
  if (g_transcode) {
    GatherTranscoded(text);
  } else {
    Gather(text);
  }
}

void BeginOutput(Encoding encoding, std::string_view title) {
  g_encoding = encoding;
  detail::g_gathered = 0;
  detail::g_transcode = false;
  if (encoding == Encoding::kHtml) {
    Gather("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>");
    detail::g_transcode = true;
    GatherTranscoded(title);
    detail::g_transcode = false;
    Gather("</title>\r\n</head>\r\n<body>\r\n<pre>");
  }
  detail::g_transcode = encoding != Encoding::kCp437;
}

void PutRepeated(char c, int count) {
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
    int n = std::min<int>(count, 128);
    Put(std::string_view(run, static_cast<size_t>(n)));
    count -= n;
  }
}

void PutRight(std::string_view text, int width) {
  static constexpr std::string_view kSpaces = "                                                            ";
  int pad = width - static_cast<int>(text.size());
  if (pad > static_cast<int>(kSpaces.size())) {
    PutRepeated(' ', pad);
  } else if (pad > 0) {
    Put(kSpaces.substr(0, static_cast<size_t>(pad)));
  }
  Put(text);
}

void EndOutput() {
  detail::g_transcode = false;
  if (g_encoding == Encoding::kHtml) Gather("</pre>\r\n</body>\r\n</html>\r\n");
  Flush();
  g_encoding = Encoding::kCp437;
}

void DiscardOutput() {
  detail::g_gathered = 0;
  detail::g_transcode = false;
  g_encoding = Encoding::kCp437;
}

}  // namespace listing
