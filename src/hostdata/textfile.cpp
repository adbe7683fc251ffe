#include "hostdata/textfile.h"

namespace hostdata {

namespace {
constexpr unsigned char kCtrlZ = 26;
}  // namespace

int TextFile::Open(std::string_view dos_path) {
  path.assign(dos_path);
  position = 0;
  chunk_length = 0;
  chunk_index = 0;
  ended = false;
  platform::CloseRead(file);
  return platform::OpenRead(file, dos_path);
}

bool TextFile::AtEnd() {
  if (ended) return true;
  if (chunk_index == chunk_length) {
    int64_t got = platform::ReadBytes(file, position, chunk, sizeof chunk);
    if (got < 0) platform::RuntimeError(static_cast<int>(-got), "reading " + path);
    position += got;
    chunk_length = static_cast<size_t>(got);
    chunk_index = 0;
    if (got == 0) ended = true;
  }
  if (!ended && chunk[chunk_index] == kCtrlZ) ended = true;
  return ended;
}

void TextFile::ReadLine(std::string& line, size_t capacity) {
  line.clear();
  while (!AtEnd()) {
    unsigned char c = chunk[chunk_index++];
    if (c == '\n') return;
    if (c == '\r') {
      if (!AtEnd() && chunk[chunk_index] == '\n') ++chunk_index;
      return;
    }
    if (line.size() < capacity) line.push_back(static_cast<char>(c));
  }
}

void TextFile::Close() {
  int error = platform::CloseRead(file);
  if (error != 0) platform::RuntimeError(error, "closing " + path);
}

}  // namespace hostdata
