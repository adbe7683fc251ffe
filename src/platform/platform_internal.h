// What the files of the platform layer share among themselves and nobody
// else may use: the console glyph table, the host error fallback, the hooks
// that end a run from another file, and the few host calls the portable
// path logic needs. Only files in src/platform include this header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::internal {

/// The glyph of a byte as the console shows it: bytes 1 to 31 and 127 as
/// their code page 437 pictures, byte 0 as a space, the rest as
/// Cp437Utf8 gives them.
std::string_view ConsoleGlyph(unsigned char byte);

/// DosErrorFromHost, but `fallback` for a host error without a DOS number of
/// its own (EIO, a read or write fault, the unknown ones): 100 for reads,
/// 101 for writes.
int DosErrorFromHostOr(int host_error, int fallback);

/// Closes an unfinished listing and removes its temporary file; the old
/// listing stays as it was. Does nothing when no listing is open.
void AbortListing() noexcept;
/// The signal-handler half of AbortListing: only unlinks the temporary file
/// (async-signal-safe; on Windows, safe from the console's handler thread).
void UnlinkTemporaryListingFromSignal() noexcept;

/// Host hooks of the path resolver.
/// True when `path` names an existing directory entry (a dangling symbolic
/// link counts: it is a name that exists).
bool HostEntryExists(const std::string& path);
/// Fills `names` with the entries of directory `dir` ("" is the current
/// directory), "." and ".." left out. False when it cannot be read.
bool HostListDirectory(const std::string& dir, std::vector<std::string>& names);
/// A path prefix that no host file can lie under, for unmapped drives
/// (hosts without drive letters of their own).
extern const char kUnreachablePrefix[];
/// True when the host has a drive of this letter (hosts with drive letters
/// of their own, where a letter no option maps is the host's drive).
bool HostDriveExists(char letter);

}  // namespace platform::internal
