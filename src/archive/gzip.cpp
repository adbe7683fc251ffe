#include "archive/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#if defined(VESKARIN_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace archive {
namespace {

// zlib's default level, which gzip uses too.
constexpr int kLevel = 6;
// 15 bits of window, plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
// deflate counts in unsigned int.
constexpr size_t kLargestStep = 1u << 30;

}  // namespace

struct GzipState {
  z_stream stream{};
  bool started = false;  ///< deflateInit2 succeeded: deflateEnd is owed
#if defined(VESKARIN_LIBDEFLATE)
  libdeflate_compressor* compressor = nullptr;
#endif
  // Allocated without being filled, so that only what a copy writes is
  // touched.
  std::unique_ptr<char[]> out;
  size_t out_size = 0;

  ~GzipState() {
    if (started) deflateEnd(&stream);
#if defined(VESKARIN_LIBDEFLATE)
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
#endif
  }

  // Makes the buffer at least `size` bytes, keeping the first `kept`.
  void Grow(size_t size, size_t kept) {
    if (size <= out_size) return;
    auto grown = std::make_unique_for_overwrite<char[]>(size);
    std::copy_n(out.get(), kept, grown.get());
    out = std::move(grown);
    out_size = size;
  }
};

Gzipper::Gzipper() = default;
Gzipper::~Gzipper() = default;

namespace {

// The gzipper's state, its buffer with room for half of `in`: pages
// shrink to a fifth or less.
GzipState& Ready(Gzipper& gzip, std::string_view in) {
  if (gzip.state == nullptr) gzip.state = std::make_unique<GzipState>();
  gzip.state->Grow(in.size() / 2 + 1024, 0);
  return *gzip.state;
}

}  // namespace

std::string_view GzipWholeByZlib(Gzipper& gzip, std::string_view in) {
  GzipState& state = Ready(gzip, in);
  z_stream& stream = state.stream;
  if (state.started) {
    if (deflateReset(&stream) != Z_OK) throw std::bad_alloc();
  } else {
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    state.started = true;
  }
  // The buffer is doubled while deflate wants more.
  size_t written = 0;
  for (;;) {
    if (written == state.out_size) state.Grow(state.out_size * 2, written);
    const size_t in_step = std::min(in.size(), kLargestStep);
    const size_t out_step = std::min(state.out_size - written, kLargestStep);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in_step);
    stream.next_out = reinterpret_cast<Bytef*>(state.out.get() + written);
    stream.avail_out = static_cast<uInt>(out_step);
    const int result = deflate(&stream, in_step == in.size() ? Z_FINISH : Z_NO_FLUSH);
    in.remove_prefix(in_step - stream.avail_in);
    written += out_step - stream.avail_out;
    if (result == Z_STREAM_END || result == Z_STREAM_ERROR) break;
  }
  return {state.out.get(), written};
}

std::string_view GzipWhole(Gzipper& gzip, std::string_view in) {
#if defined(VESKARIN_LIBDEFLATE)
  GzipState& state = Ready(gzip, in);
  if (state.compressor == nullptr) state.compressor = libdeflate_alloc_compressor(kLevel);
  if (state.compressor == nullptr) throw std::bad_alloc();
  // A copy that does not fit is made again in room for whatever the bytes
  // (the bound).
  size_t written = libdeflate_gzip_compress(state.compressor, in.data(), in.size(), state.out.get(), state.out_size);
  if (written == 0) {
    state.Grow(libdeflate_gzip_compress_bound(state.compressor, in.size()), 0);
    written = libdeflate_gzip_compress(state.compressor, in.data(), in.size(), state.out.get(), state.out_size);
  }
  return {state.out.get(), written};
#else
  return GzipWholeByZlib(gzip, in);
#endif
}

}  // namespace archive
