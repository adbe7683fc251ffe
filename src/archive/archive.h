// The listing's ZIP archive (--zip): the listing, as it is written, is
// deflated into one member of a ZIP archive beside it, for callers to
// download and for file requests. The archive is streamed: each piece of
// the listing handed to the listing file is compressed and written on at
// once, and the sizes and checksum follow the member's data (a data
// descriptor) and close the archive in its central directory. The archive
// goes into place as the listing does (placement.h), just before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "placement/placement.h"
#include "platform/platform.h"

namespace archive {

/// The archive's name for the listing `listing_name` (a path as typed):
/// its last extension replaced by "ZIP", or "zip" when the extension's
/// letters are all lower case (ALLFILES.TXT, ALLFILES.ZIP; allfiles.html,
/// allfiles.zip). A name without an extension (nothing after its last
/// ".", or a "." only at its start), or an extension without letters,
/// takes ".ZIP" or ".zip" by the same rule on the name's letters; a name
/// without letters takes ".ZIP". The directory stays as typed.
std::string ArchiveName(std::string_view listing_name);

struct Deflater;  // the compressor's state, kept out of this header

/// One archive on its way into place.
struct Zip {
  Zip();
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  placement::Listing file;  ///< the archive file (a companion of the listing)
  std::string member;       ///< the member's name: the listing's name without its directory
  uint16_t dos_time = 0;    ///< the member's time and date (the run's local time)
  uint16_t dos_date = 0;
  uint32_t crc = 0;         ///< of the listing's bytes so far
  uint64_t size = 0;        ///< the listing's bytes so far
  uint64_t compressed = 0;  ///< the member's data written so far
  uint64_t written = 0;     ///< the archive's bytes written so far
  std::unique_ptr<Deflater> deflater;
};

/// Creates the archive under the name as typed (`shown_name` in messages),
/// its member named `member`, dated now, and writes its first header.
/// Returns 0 or a DOS error number, as placement::Begin does.
int Begin(Zip& zip, std::string_view typed_name, std::string_view shown_name, std::string_view member,
          platform::Failure* failure = nullptr);
/// Compresses the next bytes of the listing into the archive; a failed
/// write ends the run as placement::Write does.
void Feed(Zip& zip, std::string_view bytes);
/// Writes the rest of the member's data, its sizes and checksum, and the
/// central directory: the archive is complete. A listing too large for an
/// archive without 64-bit sizes (4 GiB) ends the run with run-time error
/// 101.
void Finish(Zip& zip);
/// Puts the complete archive in place; any failure to do so is run-time
/// error 101 writing it, with the old archive kept.
void Place(Zip& zip);
/// Gives up an unfinished archive; the old one stays as it was.
void Abandon(Zip& zip) noexcept;

}  // namespace archive
