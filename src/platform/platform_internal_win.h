// What the Windows files of the platform layer share: <windows.h> as they
// all want it, and the step from the layer's host paths (bytes, "/" between
// components) to the UTF-16 paths the system takes. Only the *_win.cpp
// files include this header.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::internal {

/// The UTF-16 form of a host path. Its bytes are UTF-8 where they form
/// UTF-8 (names read from directories, and the command line, which the
/// program's manifest makes UTF-8) and code page 437 where they do not
/// (names from the board's records). "/" becomes "\", a run of separators
/// is one (a leading "\\" of a network path stays), and a path too long for
/// the plain form gets the "\\?\" one.
std::wstring WidePath(std::string_view host_path);

/// UTF-8 text as UTF-16, for the console; bytes that are not UTF-8 become
/// U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

/// UTF-16 text (a terminated string) as UTF-8.
std::string Utf8FromWide(const wchar_t* wide);

/// True when the last component of `path` is one of the names Windows
/// keeps for its devices (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
/// CONIN$, CONOUT$), whatever its case and extension: opening such a name
/// opens the device, wherever the path points.
bool IsDeviceName(const std::wstring& path);

/// The output hooks' result for a failed call with GetLastError code
/// `error`, its reason noted (output_file_win.cpp).
OutputResult OutputFailure(DWORD error);

/// The identity of a file from its information.
FileId IdOfInformation(const BY_HANDLE_FILE_INFORMATION& info);

/// The path before the last separator of a UTF-16 path ("." when there is
/// none), and the name after it.
std::wstring WideDirectoryOf(const std::wstring& path);
std::wstring WideNameOf(const std::wstring& path);

/// The full path of a UTF-16 path as the system makes it (against the
/// current directory); empty when it cannot.
std::wstring WideFullPath(const std::wstring& path);

}  // namespace platform::internal
