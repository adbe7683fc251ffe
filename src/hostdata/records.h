// The host's fixed-size record files, as far as the listing reads them.
//
// Telegard keeps one FAREAS.DAT for the board (411-byte area records) and,
// per area, a .FB file (145-byte file records) and a .FBE file (257-byte
// extended-description records). Records lie back to back from byte 0, with
// no header; record i starts at byte i * size. Integers are little-endian;
// texts are length-prefixed: a length byte L, then the field's N bytes, of
// which the first L are code page 437 text.
//
//   AreaRecord      0  String[40] Name        41 String[8] BaseName
//                  50  (278 bytes the listing ignores)
//                 328  length byte + text     Directory (to the end of the record)
//   FileRecord      0  String[12] FileName    13 String[45] Description
//                  59  int32 ExtIndex (-1 none)   63 int32 Size
//                  67  int32 UploadDate       71 int32 FileDate
//                  75  (4 ignored)            79 byte Flags (0x10 offline)
//                  80  (2 ignored)            82 uint16 Downloads
//                  84  length byte + text     Uploader (to the end of the record)
//   ExtDescRecord   0  String[12] FileName    13 5 x String[45] Lines
//                 243  int32 NextIndex (-1 last)  247 (10 ignored)
//
// A length byte larger than its field, or one that runs past the end of the
// record, only occurs in damaged files; it is limited to what fits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace hostdata {

constexpr int kAreaRecordSize = 411;
constexpr int kFileRecordSize = 145;
constexpr int kExtRecordSize = 257;
constexpr uint8_t kOfflineFlag = 0x10;
constexpr int32_t kNoRecord = -1;

/// Where each field the listing reads lies in its record (the length byte
/// of a text field), and the capacity of each text field.
namespace offsets {
constexpr size_t kAreaName = 0, kAreaNameCapacity = 40;
constexpr size_t kAreaBaseName = 41, kAreaBaseNameCapacity = 8;
constexpr size_t kAreaDirectory = 328;  // runs to the end of the record
constexpr size_t kFileName = 0, kFileNameCapacity = 12;
constexpr size_t kFileDescription = 13, kFileDescriptionCapacity = 45;
constexpr size_t kFileExtIndex = 59;
constexpr size_t kFileSize = 63;
constexpr size_t kFileUploadDate = 67;
constexpr size_t kFileFileDate = 71;
constexpr size_t kFileFlags = 79;
constexpr size_t kFileDownloads = 82;
constexpr size_t kFileUploader = 84;  // runs to the end of the record
constexpr size_t kExtFileName = 0, kExtFileNameCapacity = 12;
constexpr size_t kExtLines = 13, kExtLineStride = 46, kExtLineCapacity = 45, kExtLineCount = 5;
constexpr size_t kExtNextIndex = 243;
}  // namespace offsets

namespace detail {

// A String[N] at `offset`; a damaged length byte is limited to the capacity
// and to the end of the record.
inline std::string_view Field(const unsigned char* bytes, size_t record_size, size_t offset, size_t capacity) {
  const size_t room = record_size - offset - 1;
  size_t length = bytes[offset];
  if (length > capacity) length = capacity;
  if (length > room) length = room;
  return {reinterpret_cast<const char*>(bytes + offset + 1), length};
}

inline int32_t Int32At(const unsigned char* bytes, size_t offset) {
  const uint32_t v = uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
                     uint32_t{bytes[offset + 3]} << 24;
  return static_cast<int32_t>(v);
}

// A length byte can say at most this much; the strings that run to the end
// of the record are limited by the record alone.
constexpr size_t kToRecordEnd = 255;

}  // namespace detail

/// A record's bytes; the accessors decode fields in place.
struct AreaRecord {
  unsigned char bytes[kAreaRecordSize];
  std::string_view Name() const;
  std::string_view BaseName() const;
  std::string_view Directory() const;
};

// The file and extended-description records are decoded for every file of
// a board, so their accessors are inline.
struct FileRecord {
  unsigned char bytes[kFileRecordSize];
  std::string_view FileName() const {
    return detail::Field(bytes, sizeof bytes, offsets::kFileName, offsets::kFileNameCapacity);
  }
  std::string_view Description() const {
    return detail::Field(bytes, sizeof bytes, offsets::kFileDescription, offsets::kFileDescriptionCapacity);
  }
  int32_t ExtIndex() const { return detail::Int32At(bytes, offsets::kFileExtIndex); }
  int32_t Size() const { return detail::Int32At(bytes, offsets::kFileSize); }
  int32_t UploadDate() const { return detail::Int32At(bytes, offsets::kFileUploadDate); }
  int32_t FileDate() const { return detail::Int32At(bytes, offsets::kFileFileDate); }
  uint8_t Flags() const { return bytes[offsets::kFileFlags]; }
  uint16_t Downloads() const {
    return static_cast<uint16_t>(bytes[offsets::kFileDownloads] | bytes[offsets::kFileDownloads + 1] << 8);
  }
  std::string_view Uploader() const {
    return detail::Field(bytes, sizeof bytes, offsets::kFileUploader, detail::kToRecordEnd);
  }
  bool Offline() const { return (Flags() & kOfflineFlag) != 0; }
};

/// The fields of an extended-description record where its bytes lie (in
/// a read buffer, or in an ExtDescRecord).
struct ExtDescView {
  const unsigned char* bytes;
  std::string_view FileName() const {
    return detail::Field(bytes, kExtRecordSize, offsets::kExtFileName, offsets::kExtFileNameCapacity);
  }
  std::string_view Line(int i) const {  // i from 0 to 4
    return detail::Field(bytes, kExtRecordSize, offsets::kExtLines + offsets::kExtLineStride * static_cast<size_t>(i),
                         offsets::kExtLineCapacity);
  }
  int32_t NextIndex() const { return detail::Int32At(bytes, offsets::kExtNextIndex); }
};

struct ExtDescRecord {
  unsigned char bytes[kExtRecordSize];
  ExtDescView View() const { return ExtDescView{bytes}; }
  std::string_view FileName() const { return View().FileName(); }
  std::string_view Line(int i) const { return View().Line(i); }  // i from 0 to 4
  int32_t NextIndex() const { return View().NextIndex(); }
};

/// A fixed-size record file read by record index from 0.
struct RecordFile {
  platform::InputFile file;
  std::string shown_path;  ///< the DOS path that names the file in messages
  int record_size = 0;
  int64_t position = 0;
  bool open = false;

  /// Opens an existing file read-only by `dos_path`; `shown_path` names it
  /// in messages. Returns 0 or the DOS error number.
  int Open(std::string_view dos_path, std::string_view shown_path, int size,
           platform::ReadPattern pattern = platform::ReadPattern::kAlong);
  /// Opens the file that `held` holds whole (platform::TakeHeld), read
  /// ahead of the run; `held` is closed.
  void OpenHeld(platform::InputFile& held, std::string_view shown_path, int size,
                platform::ReadPattern pattern = platform::ReadPattern::kAlong);
  /// Moves the read position back to record 0 of the same open file; what
  /// the read buffer holds stays, so nothing is read twice.
  void Rewind() { position = 0; }
  /// True when the read position is at or past the end of the file (in bytes).
  bool AtEnd() const { return position >= file.size; }
  /// Reads record `index` into `out`; 0, or 100 for a short read, or the
  /// DOS error number. The position moves past the record either way.
  int TryReadAt(int32_t index, void* out);
  /// As TryReadAt, but a failure ends the run with a run-time error. A
  /// record the read buffer holds is copied out without a call.
  void ReadAt(int32_t index, void* out) {
    platform::ConsoleCheckBreak();
    const int64_t offset = int64_t{index} * record_size;
    if (index >= 0 && platform::ReadBuffered(file, offset, out, static_cast<size_t>(record_size))) {
      position = offset + record_size;
      return;
    }
    ReadAtOrEnd(index, out);
  }
  /// ReadAt into a record buffer of its own kind, copied in one block of
  /// the record's size.
  template <size_t kSize>
  void ReadAt(int32_t index, unsigned char (&out)[kSize]) {
    platform::ConsoleCheckBreak();
    const int64_t offset = int64_t{index} * record_size;
    const unsigned char* at =
        index >= 0 && record_size == static_cast<int>(kSize) ? platform::BufferedAt(file, offset, kSize) : nullptr;
    if (at == nullptr) {
      ReadAtOrEnd(index, out);
      return;
    }
    std::memcpy(out, at, kSize);
    position = offset + record_size;
  }
  /// Copies to `out`, in one block, the whole records from `index` on
  /// that the read buffer holds, up to `most` of them and no further than
  /// TryReadAt record by record would go before the file's end: how many (0
  /// when it does not hold record `index`, which TryReadAt then reads). The
  /// position moves past them.
  int32_t ReadHeldRecords(int32_t index, int32_t most, void* out) {
    platform::ConsoleCheckBreak();
    const int64_t offset = int64_t{index} * record_size;
    if (index < 0 || most <= 0 || offset >= file.size) return 0;
    const auto held = static_cast<int64_t>(platform::BufferedFrom(file, offset));
    const int64_t before_end = (file.size - offset + record_size - 1) / record_size;
    const auto count = static_cast<int32_t>(std::min({int64_t{most}, held / record_size, before_end}));
    if (count <= 0 || !platform::ReadBuffered(file, offset, out, static_cast<size_t>(count) * record_size)) return 0;
    position = offset + int64_t{count} * record_size;
    return count;
  }
  /// ReadAt's bytes where they lie: in the read buffer when it holds the
  /// whole record (valid until the next read of the file), else read into
  /// `scratch`, which has room for a record.
  const unsigned char* ReadInPlace(int32_t index, unsigned char* scratch) {
    platform::ConsoleCheckBreak();
    const int64_t offset = int64_t{index} * record_size;
    const unsigned char* at =
        index >= 0 ? platform::BufferedAt(file, offset, static_cast<size_t>(record_size)) : nullptr;
    if (at == nullptr) {
      ReadAtOrEnd(index, scratch);
      return scratch;
    }
    position = offset + record_size;
    return at;
  }
  /// Closes the file; a failure ends the run with a run-time error.
  void Close();
  /// Closes the file, if open: 0, or the DOS error of a failure (whose
  /// reason is then in the file's failure).
  int TryClose();
  /// Closes the file, if open, without looking at the outcome (after the run has ended).
  void Abandon();
  /// TryReadAt, ending the run on a failure.
  void ReadAtOrEnd(int32_t index, void* out);
  /// Ends the run for the failure `error` that reading record `index` met.
  [[noreturn]] void FailRead(int32_t index, int error) const;
  ~RecordFile() { Abandon(); }
};

/// Record `index` of a file of records of `record_size` bytes held whole in
/// `bytes` (`size` bytes): where it lies, or nullptr with `reason` as a
/// read of it from the file gives.
const unsigned char* RecordInBytes(const unsigned char* bytes, int64_t size, int record_size, int32_t index,
                                   std::string& reason);

/// Directory, base name and extension joined as stored, cut to 255 characters.
std::string AreaFilePath(const AreaRecord& area, std::string_view extension);

}  // namespace hostdata
