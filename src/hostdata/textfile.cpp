/*
 * Serves text line by line by peeking at single buffered bytes; the peek alone detects the end and
 * read failures, and only the line reader advances the position.
 */
#include "hostdata/textfile.h"

#include "dospath/dospath.h"

namespace hostdata {

namespace {
constexpr unsigned char kCtrlZ = 26;
}  // namespace

int TextFile::Open(std::string_view dos_path, std::string_view shown) {
  shown_path.assign(shown);
  position = 0;
  ended = false;
  platform::CloseRead(file);
  return dospath::OpenRead(file, dos_path);
}

bool TextFile::Peek(unsigned char& c) {
  if (ended) return false;
  const unsigned char* data = nullptr;
  const int64_t available = platform::PeekBytes(file, position, data);
  if (available < 0) platform::RuntimeError(static_cast<int>(-available), "reading " + shown_path, file.failure);
  // The zero test comes first, since data may then point at no byte.
  if (available == 0 || data[0] == kCtrlZ) {
    ended = true;
    return false;
  }
  c = data[0];
  return true;
}

bool TextFile::AtEnd() {
  unsigned char c;
  return !Peek(c);
}

void TextFile::ReadLine(std::string& line, size_t capacity) {
  line.clear();
  unsigned char c;
  while (Peek(c)) {
    ++position;
    if (c == '\n') return;
    if (c == '\r') {
      // Read from offset 0, A CR LF B leaves position at 3, on B.
      if (Peek(c) && c == '\n') ++position;
      return;
    }
    // With capacity 3, ABCDE LF gives ABC, yet position still reaches 6.
    if (line.size() < capacity) line.push_back(static_cast<char>(c));
  }
}

void TextFile::Close() {
  const int error = platform::CloseRead(file);
  if (error != 0) platform::RuntimeError(error, "closing " + shown_path, file.failure);
}

}  // namespace hostdata
