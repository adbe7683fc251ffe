/*
 * Reads fixed-size records by index and turns each failure into a DOS error number, with a reason
 * left in the file's failure. Open or OpenHeld sets the record size that the offsets are computed
 * from, so one of them comes before the reads. TryReadAt returns an error to its caller, while
 * ReadAtOrEnd and Close end the run with it. RecordInBytes applies the same bounds to bytes
 * already in memory.
 */
#include "hostdata/records.h"

#include <algorithm>
#include <cstring>

#include "base/strings.h"
#include "dospath/dospath.h"

namespace hostdata {

using detail::Field;
using detail::kToRecordEnd;
using namespace offsets;

// A short read has no reason of the system's: the program gives its own.
constexpr char kEndsInsideRecord[] = "the file ends inside a record";
constexpr char kIndexOutOfRange[] = "record index out of range";

std::string_view AreaRecord::Name() const { return Field(bytes, sizeof bytes, kAreaName, kAreaNameCapacity); }
std::string_view AreaRecord::BaseName() const {
  return Field(bytes, sizeof bytes, kAreaBaseName, kAreaBaseNameCapacity);
}
// The record's end is the limit here: 411 - 328 - 1 leaves 82 characters, so a length byte of 200
// gives 82.
std::string_view AreaRecord::Directory() const { return Field(bytes, sizeof bytes, kAreaDirectory, kToRecordEnd); }

int RecordFile::Open(std::string_view dos_path, std::string_view shown_path, int size, platform::ReadPattern pattern) {
  Abandon();
  record_size = size;
  position = 0;
  int error = dospath::OpenRead(file, dos_path, pattern);
  open = error == 0;
  if (open) this->shown_path.assign(shown_path);
  return error;
}

void RecordFile::OpenHeld(platform::InputFile& held, std::string_view shown_path, int size,
                          platform::ReadPattern pattern) {
  Abandon();
  record_size = size;
  position = 0;
  platform::TakeHeld(file, held, pattern);
  open = true;
  this->shown_path.assign(shown_path);
}

int RecordFile::TryReadAt(int32_t index, void* out) {
  // A Ctrl-C ends a long pass within a record, also when nothing goes to
  // the console for a while.
  platform::ConsoleCheckBreak();
  // Widened before multiplying: record 10,000,000 of 257 bytes starts at 2,570,000,000, beyond an
  // int32_t.
  const int64_t offset = int64_t{index} * record_size;
  position = offset + record_size;
  if (index < 0) {
    file.failure.reason = kIndexOutOfRange;
    return dos::kDiskRead;
  }
  if (platform::ReadBuffered(file, offset, out, static_cast<size_t>(record_size))) return 0;
  const int64_t got = platform::ReadBytes(file, offset, out, static_cast<size_t>(record_size));
  // A negative count is the error number negated.
  if (got < 0) return static_cast<int>(-got);
  if (got < record_size) {
    // With 145-byte records in a 300-byte file, record 2 starts at 290 and gets 10 bytes, so the
    // file ends inside it; record 3 starts at 435 and gets none.
    file.failure.reason = got > 0 ? kEndsInsideRecord : kIndexOutOfRange;
    return dos::kDiskRead;
  }
  return 0;
}

void RecordFile::ReadAtOrEnd(int32_t index, void* out) {
  const int error = TryReadAt(index, out);
  if (error != 0) FailRead(index, error);
}

void RecordFile::FailRead(int32_t index, int error) const {
  platform::RuntimeError(error, "reading " + shown_path + " record " + std::to_string(index), file.failure);
}

const unsigned char* RecordInBytes(const unsigned char* bytes, int64_t size, int record_size, int32_t index,
                                   std::string& reason) {
  const int64_t offset = int64_t{index} * record_size;
  if (index >= 0 && offset + record_size <= size) return bytes + offset;
  reason = index >= 0 && offset < size ? kEndsInsideRecord : kIndexOutOfRange;
  return nullptr;
}

int RecordFile::TryClose() {
  if (!open) return 0;
  // Cleared before the close, so that a failed close is not repeated by Abandon in the destructor.
  open = false;
  return platform::CloseRead(file);
}

void RecordFile::Close() {
  const int error = TryClose();
  if (error != 0) platform::RuntimeError(error, "closing " + shown_path, file.failure);
}

void RecordFile::Abandon() {
  if (open) platform::CloseRead(file);
  open = false;
}

std::string AreaFilePath(const AreaRecord& area, std::string_view extension) {
  std::string path;
  // Directory gives at most 82 characters and BaseName 8, so a four-character extension makes 94
  // and needs no second allocation.
  path.reserve(96);
  path.append(area.Directory());
  path.append(area.BaseName());
  path.append(extension);
  if (path.size() > base::kMaxText) path.resize(base::kMaxText);
  return path;
}

}  // namespace hostdata
