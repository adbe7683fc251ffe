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

// Read along, a file that fits in the buffer is read whole; in a larger
// one a read that continues the last one takes a step as large as the
// buffer, small enough for the processor's cache to hold it while it is
// used (and for a large area's file to cost no more memory than a small
// one's), and a jump elsewhere reads only a small block around the record.
constexpr size_t kAlongBuffer = 128 * 1024;
constexpr size_t kAlongStep = kAlongBuffer;
constexpr size_t kJumpBlock = 16 * 1024;
// Read at jumps, a file that fits in the buffer is read whole at the first
// miss, so the jumps of an extended-description chain cost nothing more;
// a larger file is kept in blocks, the least recently used giving way.
constexpr size_t kJumpsBuffer = 2 * 1024 * 1024;
constexpr size_t kCacheBlock = 64 * 1024;
constexpr size_t kCacheSlots = kJumpsBuffer / kCacheBlock;

bool InBlocks(const InputFile& file) {
  return file.pattern == ReadPattern::kJumps && file.size > static_cast<int64_t>(file.buffer_size);
}

void ForgetBuffer(InputFile& file) {
  file.buffer_start = 0;
  file.buffer_length = 0;
  std::fill(file.block_start.begin(), file.block_start.end(), -1);
}

}  // namespace

namespace {

// Makes `file` the open file `handle`, with its buffer ready for `pattern`.
void Prepare(InputFile& file, int handle, const FileId& id, int64_t size, ReadPattern pattern) {
  file.handle = handle;
  file.held = false;
  file.id = id;
  file.size = size;
  file.pattern = pattern;
  const size_t wanted = pattern == ReadPattern::kJumps ? kJumpsBuffer : kAlongBuffer;
  if (file.buffer_size < wanted) {
    file.buffer = std::make_unique_for_overwrite<unsigned char[]>(wanted);
    file.buffer_size = wanted;
  }
  if (pattern == ReadPattern::kJumps && file.block_start.size() < kCacheSlots) {
    file.block_start.assign(kCacheSlots, -1);
    file.block_length.assign(kCacheSlots, 0);
    file.block_used.assign(kCacheSlots, 0);
  }
  ForgetBuffer(file);
}

}  // namespace

int OpenHostFile(const std::string& host_path, bool listed_regular, HostFile& opened) {
  return internal::HostOpenRead(host_path, listed_regular, opened.handle, opened.id, opened.size);
}

void OpenRead(InputFile& file, const HostFile& opened, ReadPattern pattern) {
  CloseRead(file);
  Prepare(file, opened.handle, opened.id, opened.size, pattern);
}

namespace {

// Fills the buffer so that it holds the byte at `offset` (when the file has
// one), for a read of `length` bytes there. Returns 0, or -(DOS error).
int64_t Fill(InputFile& file, int64_t offset, size_t length) {
  const int64_t buffer_end = file.buffer_start + static_cast<int64_t>(file.buffer_length);
  int64_t start = offset;
  size_t want = file.buffer_size;
  if (file.size <= static_cast<int64_t>(want)) {
    start = 0;
  } else if (offset == buffer_end) {
    if (file.pattern == ReadPattern::kAlong) want = kAlongStep;
  } else {
    start = offset - offset % 4096;
    want = std::max(kJumpBlock, static_cast<size_t>(offset - start) + length);
    want = std::min(want, file.buffer_size);
  }
  const int64_t got = internal::HostReadAt(file.handle, file.buffer.get(), want, start);
  if (got < 0) {
    file.failure.reason = internal::LastFailureReason();
    return got;
  }
  file.buffer_start = start;
  file.buffer_length = static_cast<size_t>(got);
  return 0;
}

// The slot of the block that holds `offset`, read in first when no slot
// holds it; -(DOS error) when the read fails.
int64_t BlockSlot(InputFile& file, int64_t offset) {
  const int64_t start = offset - offset % static_cast<int64_t>(kCacheBlock);
  size_t slot = 0;
  for (size_t i = 0; i < kCacheSlots; ++i) {
    if (file.block_start[i] == start) {
      file.block_used[i] = ++file.uses;
      return static_cast<int64_t>(i);
    }
    if (file.block_used[i] < file.block_used[slot]) slot = i;
  }
  file.block_start[slot] = -1;
  const int64_t got = internal::HostReadAt(file.handle, file.buffer.get() + slot * kCacheBlock, kCacheBlock, start);
  if (got < 0) {
    file.failure.reason = internal::LastFailureReason();
    return got;
  }
  file.block_start[slot] = start;
  file.block_length[slot] = static_cast<size_t>(got);
  file.block_used[slot] = ++file.uses;
  return static_cast<int64_t>(slot);
}

// Where the byte at `offset` lies in the buffer and how many bytes from it
// on the buffer holds (0 at the end of the file), reading them in first
// when it holds none. Returns that count, or -(DOS error).
int64_t Locate(InputFile& file, int64_t offset, size_t length, const unsigned char*& data) {
  if (InBlocks(file)) {
    const int64_t slot = BlockSlot(file, offset);
    if (slot < 0) return slot;
    const auto skip = static_cast<size_t>(offset - file.block_start[static_cast<size_t>(slot)]);
    const size_t valid = file.block_length[static_cast<size_t>(slot)];
    if (skip >= valid) return 0;
    data = file.buffer.get() + static_cast<size_t>(slot) * kCacheBlock + skip;
    return static_cast<int64_t>(valid - skip);
  }
  const bool holds =
      offset >= file.buffer_start && offset < file.buffer_start + static_cast<int64_t>(file.buffer_length);
  if (!holds && file.held) return 0;  // the buffer is all the file there is
  if (!holds) {
    const int64_t error = Fill(file, offset, length);
    if (error < 0) return error;
    if (offset < file.buffer_start || offset >= file.buffer_start + static_cast<int64_t>(file.buffer_length)) {
      return 0;  // the end of the file
    }
  }
  const auto skip = static_cast<size_t>(offset - file.buffer_start);
  data = file.buffer.get() + skip;
  return static_cast<int64_t>(file.buffer_length - skip);
}

}  // namespace

int64_t ReadBytes(InputFile& file, int64_t offset, void* out, size_t length) {
  if (file.handle < 0 && !file.held) {
    file.failure.reason = "the file is not open";
    return -dos::kInvalidHandle;
  }
  if (offset < 0) return 0;
  unsigned char* to = static_cast<unsigned char*>(out);
  int64_t done = 0;
  while (length > 0) {
    const unsigned char* data = nullptr;
    const int64_t available = Locate(file, offset, length, data);
    if (available < 0) return available;
    if (available == 0) break;  // the end of the file
    const size_t take = std::min(length, static_cast<size_t>(available));
    std::memcpy(to, data, take);
    to += take;
    offset += static_cast<int64_t>(take);
    done += static_cast<int64_t>(take);
    length -= take;
  }
  return done;
}

int64_t PeekBytes(InputFile& file, int64_t offset, const unsigned char*& data) {
  if (file.handle < 0 && !file.held) {
    file.failure.reason = "the file is not open";
    return -dos::kInvalidHandle;
  }
  if (offset < 0) return 0;
  return Locate(file, offset, 1, data);
}

int CloseRead(InputFile& file) {
  if (file.held) {
    file.held = false;
    file.id = FileId{};
    ForgetBuffer(file);
  }
  if (file.handle < 0) return 0;
  const int handle = file.handle;
  file.handle = -1;
  file.id = FileId{};
  ForgetBuffer(file);
  const int error = internal::HostCloseRead(handle);
  if (error != 0) file.failure.reason = internal::LastFailureReason();
  return error;
}

bool HoldWhole(InputFile& file) {
  if (file.handle < 0) return false;
  const bool whole = !InBlocks(file) && file.buffer_start == 0 && static_cast<int64_t>(file.buffer_length) == file.size;
  if (!whole) {
    CloseRead(file);
    return false;
  }
  const int handle = file.handle;
  file.handle = -1;
  file.held = true;
  if (internal::HostCloseRead(handle) == 0) return true;
  file.failure.reason = internal::LastFailureReason();
  CloseRead(file);
  return false;
}

void TakeHeld(InputFile& to, InputFile& from, ReadPattern pattern) {
  CloseRead(to);
  Prepare(to, -1, from.id, from.size, pattern);
  const size_t length = std::min(from.buffer_length, to.buffer_size);
  std::copy(from.buffer.get(), from.buffer.get() + length, to.buffer.get());
  to.buffer_length = length;
  to.held = from.held && length == from.buffer_length;
  to.failure = from.failure;
  CloseRead(from);
}

bool SameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

FileId IdentityOf(const std::string& host_path) { return internal::HostIdentity(host_path); }

FileId DirectoryIdentityOf(const std::string& host_path) { return internal::HostIdentity(host_path, true); }

std::string CurrentDirectory() { return internal::HostCurrentDirectory(); }

int ChangeDirectory(std::string_view host_dir, Failure& failure) {
  const std::string dir(host_dir);
  const int error = internal::HostChangeDirectory(dir);
  if (error != 0) {
    failure = Failure{internal::AbsoluteHostPath(dir), internal::LastFailureReason()};
    return error;
  }
  return 0;
}

}  // namespace platform
