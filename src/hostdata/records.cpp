#include "hostdata/records.h"

#include <algorithm>
#include <cstring>

#include "base/strings.h"

namespace hostdata {

namespace {

// A String[N] at `offset`; a damaged length byte is limited to the capacity
// and to the end of the record.
std::string_view Field(const unsigned char* bytes, size_t record_size, size_t offset, size_t capacity) {
  size_t length = std::min<size_t>({bytes[offset], capacity, record_size - offset - 1});
  return {reinterpret_cast<const char*>(bytes + offset + 1), length};
}

int32_t Int32At(const unsigned char* bytes, size_t offset) {
  uint32_t v = uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
               uint32_t{bytes[offset + 3]} << 24;
  return static_cast<int32_t>(v);
}

}  // namespace

using namespace offsets;

constexpr char kEndsInsideRecord[] = "the file ends inside a record";
constexpr char kIndexOutOfRange[] = "record index out of range";

// A length byte can say at most this much; the strings that run to the end
// of the record are limited by the record alone.
constexpr size_t kToRecordEnd = 255;

std::string_view AreaRecord::Name() const { return Field(bytes, sizeof bytes, kAreaName, kAreaNameCapacity); }
std::string_view AreaRecord::BaseName() const {
  return Field(bytes, sizeof bytes, kAreaBaseName, kAreaBaseNameCapacity);
}
std::string_view AreaRecord::Directory() const { return Field(bytes, sizeof bytes, kAreaDirectory, kToRecordEnd); }

std::string_view FileRecord::FileName() const { return Field(bytes, sizeof bytes, kFileName, kFileNameCapacity); }
std::string_view FileRecord::Description() const {
  return Field(bytes, sizeof bytes, kFileDescription, kFileDescriptionCapacity);
}
int32_t FileRecord::ExtIndex() const { return Int32At(bytes, kFileExtIndex); }
int32_t FileRecord::Size() const { return Int32At(bytes, kFileSize); }
int32_t FileRecord::UploadDate() const { return Int32At(bytes, kFileUploadDate); }
int32_t FileRecord::FileDate() const { return Int32At(bytes, kFileFileDate); }
uint8_t FileRecord::Flags() const { return bytes[kFileFlags]; }
uint16_t FileRecord::Downloads() const {
  return static_cast<uint16_t>(bytes[kFileDownloads] | bytes[kFileDownloads + 1] << 8);
}
std::string_view FileRecord::Uploader() const { return Field(bytes, sizeof bytes, kFileUploader, kToRecordEnd); }

std::string_view ExtDescRecord::FileName() const {
  return Field(bytes, sizeof bytes, kExtFileName, kExtFileNameCapacity);
}
std::string_view ExtDescRecord::Line(int i) const {
  return Field(bytes, sizeof bytes, kExtLines + kExtLineStride * static_cast<size_t>(i), kExtLineCapacity);
}
int32_t ExtDescRecord::NextIndex() const { return Int32At(bytes, kExtNextIndex); }

int RecordFile::Open(std::string_view dos_path, std::string_view shown_path, int size) {
  Abandon();
  this->shown_path.assign(shown_path);
  record_size = size;
  position = 0;
  int error = platform::OpenRead(file, dos_path);
  open = error == 0;
  return error;
}

bool RecordFile::AtEnd() const { return position >= file.size; }

int RecordFile::TryReadAt(int32_t index, void* out) {
  // A Ctrl-C ends a long pass within a record, also when nothing goes to
  // the console for a while.
  platform::ConsoleCheckBreak();
  const int64_t offset = int64_t{index} * record_size;
  position = offset + record_size;
  // A short read has no reason of the system's: the program gives its own.
  if (index < 0) {
    file.failure.reason = kIndexOutOfRange;
    return dos::kDiskRead;
  }
  const int64_t got = platform::ReadBytes(file, offset, out, static_cast<size_t>(record_size));
  if (got < 0) return static_cast<int>(-got);
  if (got < record_size) {
    file.failure.reason = got > 0 ? kEndsInsideRecord : kIndexOutOfRange;
    return dos::kDiskRead;
  }
  return 0;
}

void RecordFile::ReadAt(int32_t index, void* out) {
  const int error = TryReadAt(index, out);
  if (error != 0) {
    platform::RuntimeError(error, "reading " + shown_path + " record " + std::to_string(index), file.failure);
  }
}

void RecordFile::Close() {
  if (!open) return;
  open = false;
  const int error = platform::CloseRead(file);
  if (error != 0) platform::RuntimeError(error, "closing " + shown_path, file.failure);
}

void RecordFile::Abandon() {
  if (open) platform::CloseRead(file);
  open = false;
}

std::string AreaFilePath(const AreaRecord& area, std::string_view extension) {
  std::string path;
  path.reserve(96);
  path.append(area.Directory());
  path.append(area.BaseName());
  path.append(extension);
  if (path.size() > base::kMaxText) path.resize(base::kMaxText);
  return path;
}

}  // namespace hostdata
