#include "archive/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace archive {
namespace {

// zlib's default level, which gzip uses too.
constexpr int kLevel = 6;
// 15 bits of window, plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
constexpr size_t kOutputSize = 64 * 1024;
// deflate counts in unsigned int.
constexpr size_t kLargestStep = 1u << 30;

}  // namespace

struct GzipState {
  z_stream stream{};
  bool started = false;  ///< deflateInit2 succeeded: deflateEnd is owed
  bool finished = true;  ///< no member is open for feeding
  std::unique_ptr<unsigned char[]> output = std::make_unique_for_overwrite<unsigned char[]>(kOutputSize);

  ~GzipState() {
    if (started) deflateEnd(&stream);
  }
};

namespace {

// Runs deflate over what it was given, appending each buffer it fills to
// `out`; with Z_FINISH until the member's end.
void Deflate(GzipState& state, int flush, std::string& out) {
  z_stream& stream = state.stream;
  for (;;) {
    stream.next_out = state.output.get();
    stream.avail_out = static_cast<uInt>(kOutputSize);
    const int result = deflate(&stream, flush);
    out.append(reinterpret_cast<const char*>(state.output.get()), kOutputSize - stream.avail_out);
    if (result == Z_STREAM_ERROR) break;
    if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0) break;
  }
}

}  // namespace

GzipStream::GzipStream() = default;
GzipStream::~GzipStream() = default;

void BeginGzip(GzipStream& gzip) {
  if (gzip.state == nullptr) gzip.state = std::make_unique<GzipState>();
  GzipState& state = *gzip.state;
  if (state.started) {
    if (deflateReset(&state.stream) != Z_OK) throw std::bad_alloc();
  } else {
    if (deflateInit2(&state.stream, kLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    state.started = true;
  }
  state.finished = false;
}

void GzipFeed(GzipStream& gzip, std::string_view in, std::string& out) {
  if (gzip.state == nullptr || gzip.state->finished) return;
  z_stream& stream = gzip.state->stream;
  while (!in.empty()) {
    const size_t n = std::min(in.size(), kLargestStep);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(n);
    Deflate(*gzip.state, Z_NO_FLUSH, out);
    in.remove_prefix(n);
  }
}

void GzipFinish(GzipStream& gzip, std::string& out) {
  if (gzip.state == nullptr || gzip.state->finished) return;
  gzip.state->stream.avail_in = 0;
  Deflate(*gzip.state, Z_FINISH, out);
  gzip.state->finished = true;
}

}  // namespace archive
