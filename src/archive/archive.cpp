/*
 * Streams one listing into a ZIP archive with a single deflated member, without holding the whole
 * text in memory. Begin opens the output and writes the local header, Feed compresses text as it
 * arrives, Finish ends the stream and writes the closing records, and Place commits the file;
 * Abandon drops the work at any stage. The Zip object carries the running checksum and byte counts
 * between these calls, and the closing records are computed from them. A live deflater marks an
 * archive that can still take data.
 */
#include "archive/archive.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "base/exit_status.h"
#include "base/run_end.h"
#include "base/strings.h"

namespace archive {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDataDescriptor = 0x08074b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054b50;
// Version 2.0 (deflate), made on MS-DOS: what every unzipper reads.
constexpr uint16_t kVersion = 20;
// Bit 3: the sizes and checksum follow the data.
constexpr uint16_t kFlags = 0x0008;
constexpr uint16_t kDeflated = 8;
constexpr uint64_t kLargest = 0xFFFFFFFFu;
// Info-ZIP's and zlib's default level.
constexpr int kLevel = 6;
constexpr size_t kOutputSize = 256 * 1024;
// crc32 and deflate count in unsigned int.
constexpr size_t kLargestStep = 1u << 30;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// True when `text` has letters and all of them are lower case;
// `has_letters` tells whether it had any.
bool AllLower(std::string_view text, bool& has_letters) {
  has_letters = false;
  bool lower = true;
  for (const char c : text) {
    if (!IsLetter(c)) continue;
    has_letters = true;
    lower = lower && IsLower(c);
  }
  return has_letters && lower;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so kLocalHeader (0x04034b50) goes out as the bytes 50 4B 03 04.
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// All archive bytes go through here, which keeps `written` equal to the current file offset;
// Finish derives the directory's offset from it.
void WriteBytes(Zip& zip, std::string_view bytes) {
  placement::Write(zip.file, bytes);
  zip.written += bytes.size();
}

}  // namespace

// Owns zlib's state and its output buffer. zlib keeps a pointer back to the z_stream, so this
// object must stay at one address while in use. `started` is set only after deflateInit2 succeeds,
// so deflateEnd runs only on a stream that was set up.
struct Deflater {
  z_stream stream{};
  std::unique_ptr<unsigned char[]> output = std::make_unique_for_overwrite<unsigned char[]>(kOutputSize);
  bool started = false;

  ~Deflater() {
    if (started) deflateEnd(&stream);
  }
};

namespace {

// Runs the compressor over what it was given, writing out each full
// output buffer; with Z_FINISH until the stream's end.
void Deflate(Zip& zip, int flush) {
  z_stream& stream = zip.deflater->stream;
  for (;;) {
    stream.next_out = zip.deflater->output.get();
    stream.avail_out = static_cast<uInt>(kOutputSize);
    const int result = deflate(&stream, flush);
    const size_t made = kOutputSize - stream.avail_out;
    if (made > 0) {
      WriteBytes(zip, std::string_view(reinterpret_cast<const char*>(zip.deflater->output.get()), made));
      zip.compressed += made;
    }
    // Without Z_FINISH, space left in the buffer means the input is used up; a full buffer may
    // leave more output pending, so it goes round again.
    if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0) break;
    // A stream error would repeat on each call and never meet the condition above.
    if (result == Z_STREAM_ERROR) break;
  }
}

}  // namespace

Zip::Zip() { file.companion = true; }
// Defined here because destroying the deflater needs the complete Deflater type.
Zip::~Zip() = default;

// The extension's case picks the new one's: "LIST.TXT" gives "LIST.ZIP", "list.txt" gives
// "list.zip". Without letters there, the stem decides: "list.123" gives "list.zip", but "List.123"
// gives "List.ZIP". A leading dot starts no extension, so ".lst" becomes ".lst.zip".
std::string ArchiveName(std::string_view listing_name) {
  const std::string_view name = base::PathName(listing_name, "/\\");
  const size_t directory = listing_name.size() - name.size();
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  bool extension_letters = false;
  bool lower = has_extension && AllLower(name.substr(dot + 1), extension_letters);
  if (!extension_letters) {
    bool name_letters = false;
    lower = AllLower(stem, name_letters);
  }
  std::string archive(listing_name.substr(0, directory));
  archive.append(stem);
  archive.append(lower ? ".zip" : ".ZIP");
  return archive;
}

int Begin(Zip& zip, std::string_view typed_name, std::string_view shown_name, std::string_view member,
          platform::Failure* failure) {
  // Clears the counts of an earlier archive, since offsets are measured from zero. If opening then
  // fails, the deflater stays null and Feed and Finish do nothing.
  Abandon(zip);
  const int error = placement::Begin(zip.file, typed_name, shown_name, failure);
  if (error != 0) return error;
  zip.member = std::string(member);
  const platform::LocalDateTime now = platform::ReadLocalClock();
  // The DOS date has seven bits for years since 1980, so 2107 (127) is the last that fits.
  const int year = std::clamp<int>(now.year, 1980, 2107);
  // Seconds are stored halved to fit five bits: 13:45:30 packs as 13, 45 and 15.
  zip.dos_time = static_cast<uint16_t>(now.hour << 11 | now.minute << 5 | now.second / 2);
  zip.dos_date = static_cast<uint16_t>((year - 1980) << 9 | now.month << 5 | now.day);
  zip.crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
  zip.deflater = std::make_unique<Deflater>();
  // Raw deflate data (no zlib wrapper), as a ZIP member holds it.
  if (deflateInit2(&zip.deflater->stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  zip.deflater->started = true;

  std::string header;
  Put32(header, kLocalHeader);
  Put16(header, kVersion);
  Put16(header, kFlags);
  Put16(header, kDeflated);
  Put16(header, zip.dos_time);
  Put16(header, zip.dos_date);
  Put32(header, 0);  // checksum and sizes: in the data descriptor
  Put32(header, 0);
  Put32(header, 0);
  Put16(header, static_cast<uint32_t>(zip.member.size()));
  Put16(header, 0);  // no extra field
  header.append(zip.member);
  WriteBytes(zip, header);
  return 0;
}

void Feed(Zip& zip, std::string_view bytes) {
  if (zip.deflater == nullptr) return;
  z_stream& stream = zip.deflater->stream;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kLargestStep);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    // Checksum and size cover the uncompressed text; Deflate counts the compressed bytes.
    zip.crc = static_cast<uint32_t>(crc32(zip.crc, data, static_cast<uInt>(n)));
    zip.size += n;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(n);
    // Returns once zlib has consumed this step, so the caller's bytes need not outlive the call.
    Deflate(zip, Z_NO_FLUSH);
    bytes.remove_prefix(n);
  }
}

void Finish(Zip& zip) {
  if (zip.deflater == nullptr) return;
  zip.deflater->stream.avail_in = 0;
  Deflate(zip, Z_FINISH);
  // Checked before the casts below could cut a value to 32 bits. The 16 is the data descriptor's
  // length, so the last test covers the directory's offset.
  if (zip.size > kLargest || zip.compressed > kLargest || zip.written + 16 > kLargest) {
    base::EndRunWithRuntimeError(dos::kDiskWrite, "writing " + zip.file.shown_name,
                                 {"veskarin: " + zip.file.message_path +
                                  ": the listing is larger than a ZIP archive holds (4 GiB); the old archive is kept"});
  }
  std::string tail;
  Put32(tail, kDataDescriptor);
  Put32(tail, zip.crc);
  Put32(tail, static_cast<uint32_t>(zip.compressed));
  Put32(tail, static_cast<uint32_t>(zip.size));
  // With an 8-letter member name and 100 compressed bytes, `written` is 38 + 100 = 138 and the
  // descriptor adds 16, giving 154.
  const uint64_t directory_offset = zip.written + tail.size();
  Put32(tail, kCentralHeader);
  Put16(tail, kVersion);  // made by: MS-DOS, version 2.0
  Put16(tail, kVersion);
  Put16(tail, kFlags);
  Put16(tail, kDeflated);
  Put16(tail, zip.dos_time);
  Put16(tail, zip.dos_date);
  Put32(tail, zip.crc);
  Put32(tail, static_cast<uint32_t>(zip.compressed));
  Put32(tail, static_cast<uint32_t>(zip.size));
  Put16(tail, static_cast<uint32_t>(zip.member.size()));
  Put16(tail, 0);  // extra field
  Put16(tail, 0);  // comment
  Put16(tail, 0);  // disk
  Put16(tail, 0);  // internal attributes
  Put32(tail, 0);  // external attributes
  Put32(tail, 0);  // the local header's offset
  tail.append(zip.member);
  // Taken before the end record is appended, so it counts the central header and name alone: 46 +
  // 8 = 54 in that example.
  const uint64_t directory_size = zip.written + tail.size() - directory_offset;
  Put32(tail, kEndOfCentralDirectory);
  Put16(tail, 0);  // this disk
  Put16(tail, 0);  // the directory's disk
  Put16(tail, 1);  // members on this disk
  Put16(tail, 1);  // members
  Put32(tail, static_cast<uint32_t>(directory_size));
  Put32(tail, static_cast<uint32_t>(directory_offset));
  Put16(tail, 0);  // no comment
  WriteBytes(zip, tail);
  // Makes a second Finish, or a late Feed, do nothing.
  zip.deflater.reset();
}

void Place(Zip& zip) {
  try {
    placement::Commit(zip.file);
  } catch (base::RunEnd& end) {
    if (end.runtime_error) end.status = dos::kDiskWrite;
    throw;
  }
}

void Abandon(Zip& zip) noexcept {
  placement::Abandon(zip.file);
  zip.deflater.reset();
  zip.member.clear();
  zip.crc = 0;
  zip.size = zip.compressed = zip.written = 0;
}

}  // namespace archive
