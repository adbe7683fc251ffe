#include "listing/output.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace listing {

namespace {

Encoding g_encoding = Encoding::kCp437;
std::string g_scratch;

void PutTranscoded(std::string_view text) {
  g_scratch.clear();
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (g_encoding == Encoding::kHtml) {
      switch (c) {
        case '&': g_scratch += "&amp;"; continue;
        case '<': g_scratch += "&lt;"; continue;
        case '>': g_scratch += "&gt;"; continue;
        case '"': g_scratch += "&quot;"; continue;
        default: break;
      }
    }
    if (byte < 128) {
      g_scratch.push_back(c);
    } else {
      g_scratch.append(platform::Cp437Utf8(byte));
    }
  }
  platform::ListingWrite(g_scratch);
}

}  // namespace

void BeginOutput(Encoding encoding, std::string_view title) {
  g_encoding = encoding;
  if (encoding != Encoding::kHtml) return;
  platform::ListingWrite("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>");
  PutTranscoded(title);
  platform::ListingWrite("</title>\r\n</head>\r\n<body>\r\n<pre>");
}

void Put(std::string_view text) {
  if (g_encoding == Encoding::kCp437) {
    platform::ListingWrite(text);
  } else {
    PutTranscoded(text);
  }
}

void PutRepeated(char c, int count) {
  char run[128];
  std::fill(std::begin(run), std::end(run), c);
  while (count > 0) {
    int n = std::min<int>(count, sizeof run);
    Put(std::string_view(run, static_cast<size_t>(n)));
    count -= n;
  }
}

void PutRight(std::string_view text, int width) {
  if (static_cast<int>(text.size()) < width) PutRepeated(' ', width - static_cast<int>(text.size()));
  Put(text);
}

void EndLine() { platform::ListingWrite("\r\n"); }

void EndOutput() {
  if (g_encoding == Encoding::kHtml) platform::ListingWrite("</pre>\r\n</body>\r\n</html>\r\n");
  g_encoding = Encoding::kCp437;
}

}  // namespace listing
