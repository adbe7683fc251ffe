// Read-only files. Every read goes through the file's own buffer, filled by
// a read at the offset asked for, so that reading record after record costs
// one system call per buffer and nothing is allocated per record. A file
// that shrinks while it is open just gives short reads. Only regular files
// are opened, so every read can name its offset. Opening, reading at
// an offset and closing are the host's (files_posix.cpp, files_win.cpp).

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// A file that fits in the buffer is read whole at the first miss, so the
// jumps of an extended-description chain cost nothing more; in a larger
// file a read that continues the last one fills the whole buffer, and a jump
// elsewhere reads only a small block around the record.
constexpr size_t kReadBufferSize = 1024 * 1024;
constexpr size_t kJumpBlock = 16 * 1024;

}  // namespace

int OpenRead(InputFile& file, std::string_view dos_path) {
  CloseRead(file);
  int handle = -1;
  FileId id;
  int64_t size = 0;
  char unmapped_drive = 0;
  const std::string host_path = internal::ResolveHostPath(dos_path, &unmapped_drive);
  file.failure = Failure{internal::FailurePath(dos_path, host_path, unmapped_drive), std::string()};
  const int error = internal::HostOpenRead(host_path, handle, id, size);
  if (error != 0) {
    file.failure.reason = unmapped_drive != 0 ? internal::UnmappedDriveFailure(dos_path, unmapped_drive).reason
                                              : internal::LastFailureReason();
    return error;
  }
  file.handle = handle;
  file.id = id;
  file.size = size;
  file.buffer_start = 0;
  file.buffer_length = 0;
  if (file.buffer.size() < kReadBufferSize) file.buffer.resize(kReadBufferSize);
  return 0;
}

namespace {

// Fills the buffer so that it holds the byte at `offset` (when the file has
// one), for a read of `length` bytes there. Returns 0, or -(DOS error).
int64_t Fill(InputFile& file, int64_t offset, size_t length) {
  const int64_t buffer_end = file.buffer_start + static_cast<int64_t>(file.buffer_length);
  int64_t start = offset;
  size_t want = file.buffer.size();
  if (file.size <= static_cast<int64_t>(want)) {
    start = 0;
  } else if (offset != buffer_end) {
    start = offset - offset % 4096;
    want = std::max(kJumpBlock, static_cast<size_t>(offset - start) + length);
    want = std::min(want, file.buffer.size());
  }
  const int64_t got = internal::HostReadAt(file.handle, file.buffer.data(), want, start);
  if (got < 0) {
    file.failure.reason = internal::LastFailureReason();
    return got;
  }
  file.buffer_start = start;
  file.buffer_length = static_cast<size_t>(got);
  return 0;
}

bool Holds(const InputFile& file, int64_t offset) {
  return offset >= file.buffer_start && offset < file.buffer_start + static_cast<int64_t>(file.buffer_length);
}

}  // namespace

int64_t ReadBytes(InputFile& file, int64_t offset, void* out, size_t length) {
  if (file.handle < 0) {
    file.failure.reason = "the file is not open";
    return -dos::kInvalidHandle;
  }
  if (offset < 0) return 0;
  unsigned char* to = static_cast<unsigned char*>(out);
  int64_t done = 0;
  while (length > 0) {
    if (!Holds(file, offset)) {
      const int64_t error = Fill(file, offset, length);
      if (error < 0) return error;
      if (!Holds(file, offset)) break;  // the end of the file
    }
    const size_t skip = static_cast<size_t>(offset - file.buffer_start);
    const size_t take = std::min(length, file.buffer_length - skip);
    std::memcpy(to, file.buffer.data() + skip, take);
    to += take;
    offset += static_cast<int64_t>(take);
    done += static_cast<int64_t>(take);
    length -= take;
  }
  return done;
}

int64_t PeekBytes(InputFile& file, int64_t offset, const unsigned char*& data) {
  if (file.handle < 0) {
    file.failure.reason = "the file is not open";
    return -dos::kInvalidHandle;
  }
  if (offset < 0) return 0;
  if (!Holds(file, offset)) {
    const int64_t error = Fill(file, offset, 1);
    if (error < 0) return error;
    if (!Holds(file, offset)) return 0;
  }
  const size_t skip = static_cast<size_t>(offset - file.buffer_start);
  data = file.buffer.data() + skip;
  return static_cast<int64_t>(file.buffer_length - skip);
}

int CloseRead(InputFile& file) {
  if (file.handle < 0) return 0;
  const int handle = file.handle;
  file.handle = -1;
  file.id = FileId{};
  file.buffer_start = 0;
  file.buffer_length = 0;
  const int error = internal::HostCloseRead(handle);
  if (error != 0) file.failure.reason = internal::LastFailureReason();
  return error;
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

FileId IdentityOf(std::string_view dos_path) { return internal::HostIdentity(HostPath(dos_path)); }

std::string CurrentDirectory() { return internal::HostCurrentDirectory(); }

int ChangeDirectory(std::string_view host_dir, Failure& failure) {
  const std::string dir(host_dir);
  const int error = internal::HostChangeDirectory(dir);
  if (error != 0) {
    failure = Failure{internal::AbsoluteHostPath(dir), internal::LastFailureReason()};
    return error;
  }
  // Relative paths resolved so far meant the old directory.
  internal::ForgetDirectoryCaches();
  return 0;
}

}  // namespace platform
