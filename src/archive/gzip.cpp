// STUB
#include "archive/gzip.h"
namespace archive {
void BeginGzip(GzipStream& g) {
  if (!g.ready) {
    deflateInit2(&g.z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    g.ready = true;
  } else
    deflateReset(&g.z);
}
static void Run(GzipStream& g, std::string_view in, std::string& out, int flush) {
  g.z.next_in = (Bytef*)in.data();
  g.z.avail_in = (uInt)in.size();
  char buf[65536];
  do {
    g.z.next_out = (Bytef*)buf;
    g.z.avail_out = sizeof buf;
    deflate(&g.z, flush);
    out.append(buf, sizeof buf - g.z.avail_out);
  } while (g.z.avail_out == 0 || (flush == Z_FINISH && g.z.avail_in));
}
void GzipFeed(GzipStream& g, std::string_view in, std::string& out) { Run(g, in, out, Z_NO_FLUSH); }
void GzipFinish(GzipStream& g, std::string& out) { Run(g, {}, out, Z_FINISH); }
}  // namespace archive
