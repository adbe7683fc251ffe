// Text files read line by line, as DOS editors and modern ones write them:
// a line ends at CR LF, at CR alone or at LF alone (CR LF is one line end),
// and a Ctrl-Z byte ends the file. Lines are read straight from the file's
// read buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hostdata {

struct TextFile {
  platform::InputFile file;
  std::string shown_path;  ///< the name that messages show
  int64_t position = 0;    ///< file offset of the next byte to read
  bool ended = false;

  /// Opens an existing file read-only by `dos_path`; `shown_path` names it
  /// in messages. Returns 0 or the DOS error number.
  int Open(std::string_view dos_path, std::string_view shown_path);
  /// True at the end of the file or at a Ctrl-Z byte.
  bool AtEnd();
  /// The next line's first `capacity` characters; the rest of a longer
  /// line and the line end are skipped. A read failure ends the run.
  void ReadLine(std::string& line, size_t capacity);
  /// Closes the file; a failure ends the run.
  void Close();
  ~TextFile() { platform::CloseRead(file); }

 private:
  /// The next byte without taking it; false at the end of the file.
  bool Peek(unsigned char& c);
};

}  // namespace hostdata
