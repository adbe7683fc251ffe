// Holds a file open the way a reader such as an FTP or web server does
// (reading, sharing it for reading only, so that it cannot be replaced or
// written meanwhile), for a given time. Writes the marker file once the
// file is open, so that a test knows when to start.
//
// Usage: hold_open FILE MARKER MILLISECONDS
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const HANDLE held =
      CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(marker);
  Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
  CloseHandle(held);
  return 0;
}
