// The gzip copy of a whole file: its bytes go in at once and come out as
// one gzip member (deflate at level 6, the level gzip uses by default, a
// header without name or date, the CRC-32 and length at the end), which
// gzip -d, zcat and every web browser read. The site keeps a gzip copy of
// each of its pages beside it ("<page>.gz"), for web servers that send the
// compressed form to the browsers that take it. A page is at hand whole, so
// the copy is made in one call: by libdeflate where the build has it (it
// deflates a whole buffer in about half of zlib's time), else by zlib.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace archive {

struct GzipState;  // the compressor, kept out of this header

/// A compressor that serves file after file: its memory is taken at the
/// first copy and kept for the next, and so is the buffer the copy is made
/// in (as large as the largest copy needed, touched only as far as written).
struct Gzipper {
  Gzipper();
  ~Gzipper();
  Gzipper(const Gzipper&) = delete;
  Gzipper& operator=(const Gzipper&) = delete;

  std::unique_ptr<GzipState> state;
};

/// The gzip member of `in`, in the gzipper's buffer until its next copy. A
/// failure to get the compressor's memory throws std::bad_alloc.
std::string_view GzipWhole(Gzipper& gzip, std::string_view in);

/// The same by zlib, the way a build without libdeflate (the Windows
/// build) makes every copy.
std::string_view GzipWholeByZlib(Gzipper& gzip, std::string_view in);

}  // namespace archive
