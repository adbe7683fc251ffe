// Text files read line by line, as DOS editors and modern ones write them:
// a line ends at CR LF, at CR alone or at LF alone (CR LF is one line end),
// and a Ctrl-Z byte ends the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hostdata {

struct TextFile {
  platform::ReadFile file;
  std::string path;
  int64_t position = 0;
  unsigned char chunk[4096];
  size_t chunk_length = 0;
  size_t chunk_index = 0;
  bool ended = false;

  /// Opens an existing file read-only; returns 0 or the DOS error number.
  int Open(std::string_view dos_path);
  /// True at the end of the file or at a Ctrl-Z byte.
  bool AtEnd();
  /// The next line's first `capacity` characters; the rest of a longer
  /// line and the line end are skipped. A read failure ends the run.
  void ReadLine(std::string& line, size_t capacity);
  /// Closes the file; a failure ends the run.
  void Close();
  ~TextFile() { platform::CloseRead(file); }
};

}  // namespace hostdata
