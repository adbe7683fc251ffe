// A streaming gzip writer: the bytes of a file go in piece by piece and
// come out as one gzip member (deflate at zlib's default level 6, a header
// without name or date, the CRC-32 and length at the end), which gzip -d,
// zcat and every web browser read. The site keeps a gzip copy of each of its
// pages beside it ("<page>.gz"), for web servers that send the compressed
// form to the browsers that take it. One stream serves file after file:
// BeginGzip starts the next on the compressor's memory of the first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace archive {

struct GzipState;  // zlib's stream and the output buffer, kept out of this header

struct GzipStream {
  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  std::unique_ptr<GzipState> state;
};

/// Starts a new gzip member: the first call sets up the compressor (a
/// failure to get its memory throws std::bad_alloc), each later one resets
/// it without a new allocation. A member begun but not finished is dropped.
void BeginGzip(GzipStream& gzip);
/// Compresses the next bytes of the file; the compressed bytes that come
/// of them are appended to `out` (often none: deflate holds back until it
/// has a block).
void GzipFeed(GzipStream& gzip, std::string_view in, std::string& out);
/// Appends the rest of the member (what deflate held back, the CRC-32 and
/// the length) to `out`: the member is complete. Feeding again needs a new
/// BeginGzip.
void GzipFinish(GzipStream& gzip, std::string& out);

}  // namespace archive
