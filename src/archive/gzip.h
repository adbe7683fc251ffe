// STUB
#pragma once
#include <zlib.h>

#include <string>
#include <string_view>
namespace archive {
struct GzipStream {
  z_stream z{};
  bool ready = false;
};
void BeginGzip(GzipStream& g);
void GzipFeed(GzipStream& g, std::string_view in, std::string& out);
void GzipFinish(GzipStream& g, std::string& out);
}  // namespace archive
