// Read-only files. Every read goes through the file's own buffer, filled by
// a read at the offset asked for, so that reading record after record costs
// one system call per buffer and nothing is allocated per record. A file
// that shrinks while it is open just gives short reads. Only regular files
// are opened, so every read can name its offset. Opening, reading at
// an offset and closing are the host's (files_posix.cpp, files_win.cpp).

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// Read along, a file that fits in the buffer is read whole; in a larger
// one a read that continues the last one takes a step small enough for
// the processor's cache to hold it while it is used, and a jump elsewhere
// reads only a small block around the record. A file opened ahead has its
// first buffer read whole.
constexpr size_t kAlongBuffer = 512 * 1024;
constexpr size_t kAlongStep = 128 * 1024;
constexpr size_t kJumpBlock = 16 * 1024;
// Read at jumps, a file that fits in the buffer is read whole at the first
// miss, so the jumps of an extended-description chain cost nothing more;
// a larger file is kept in blocks, the least recently used giving way.
constexpr size_t kJumpsBuffer = 2 * 1024 * 1024;
constexpr size_t kCacheBlock = 64 * 1024;
constexpr size_t kCacheSlots = kJumpsBuffer / kCacheBlock;

bool InBlocks(const InputFile& file) {
  return file.pattern == ReadPattern::kJumps && file.size > static_cast<int64_t>(file.buffer.size());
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
  file.id = id;
  file.size = size;
  file.pattern = pattern;
  const size_t wanted = pattern == ReadPattern::kJumps ? kJumpsBuffer : kAlongBuffer;
  if (file.buffer.size() < wanted) file.buffer.resize(wanted);
  if (pattern == ReadPattern::kJumps && file.block_start.size() < kCacheSlots) {
    file.block_start.assign(kCacheSlots, -1);
    file.block_length.assign(kCacheSlots, 0);
    file.block_used.assign(kCacheSlots, 0);
  }
  ForgetBuffer(file);
}

bool TakeOpenedAhead(InputFile& file, std::string_view dos_path, ReadPattern pattern);
bool Fed(const InputFile& file);
bool TakeReadOn(InputFile& file, int64_t offset);
void ReadOnAfter(InputFile& file);
void StopReadingOn(const InputFile& file);

}  // namespace

int OpenRead(InputFile& file, std::string_view dos_path) { return OpenRead(file, dos_path, ReadPattern::kAlong); }

int OpenRead(InputFile& file, std::string_view dos_path, ReadPattern pattern) {
  CloseRead(file);
  // A file that a scan of this lookup turn did not find is not looked for;
  // it fails as it did then.
  if (internal::KnownMissing(dos_path, file.failure)) return dos::kFileNotFound;
  if (TakeOpenedAhead(file, dos_path, pattern)) return 0;
  int handle = -1;
  FileId id;
  int64_t size = 0;
  const int error = internal::OpenDosPath(dos_path, handle, id, size, file.failure);
  if (error != 0) return error;
  Prepare(file, handle, id, size, pattern);
  return 0;
}

namespace {

// Fills the buffer so that it holds the byte at `offset` (when the file has
// one), for a read of `length` bytes there. Returns 0, or -(DOS error).
int64_t Fill(InputFile& file, int64_t offset, size_t length) {
  const int64_t buffer_end = file.buffer_start + static_cast<int64_t>(file.buffer_length);
  const bool fed = Fed(file) && offset == buffer_end;
  if (fed && TakeReadOn(file, offset)) {
    ReadOnAfter(file);
    return 0;
  }
  int64_t start = offset;
  size_t want = file.buffer.size();
  if (file.size <= static_cast<int64_t>(want)) {
    start = 0;
  } else if (offset == buffer_end) {
    if (file.pattern == ReadPattern::kAlong) want = kAlongStep;
  } else {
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
  if (fed) ReadOnAfter(file);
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
  const int64_t got = internal::HostReadAt(file.handle, file.buffer.data() + slot * kCacheBlock, kCacheBlock, start);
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
    data = file.buffer.data() + static_cast<size_t>(slot) * kCacheBlock + skip;
    return static_cast<int64_t>(valid - skip);
  }
  const bool holds =
      offset >= file.buffer_start && offset < file.buffer_start + static_cast<int64_t>(file.buffer_length);
  if (!holds) {
    const int64_t error = Fill(file, offset, length);
    if (error < 0) return error;
    if (offset < file.buffer_start || offset >= file.buffer_start + static_cast<int64_t>(file.buffer_length)) {
      return 0;  // the end of the file
    }
  }
  const auto skip = static_cast<size_t>(offset - file.buffer_start);
  data = file.buffer.data() + skip;
  return static_cast<int64_t>(file.buffer_length - skip);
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
  if (file.handle < 0) {
    file.failure.reason = "the file is not open";
    return -dos::kInvalidHandle;
  }
  if (offset < 0) return 0;
  return Locate(file, offset, 1, data);
}

int CloseRead(InputFile& file) {
  if (file.handle < 0) return 0;
  StopReadingOn(file);
  const int handle = file.handle;
  file.handle = -1;
  file.id = FileId{};
  ForgetBuffer(file);
  const int error = internal::HostCloseRead(handle);
  if (error != 0) file.failure.reason = internal::LastFailureReason();
  return error;
}

// --- Opening ahead ---
//
// The area pass names the files of the next few areas after the one it
// writes; a thread for each way of reading (the .FB along, the .FBE at
// jumps) looks them up and opens them in that order, and reads the first
// buffer (all of an extended-description file that fits) of the one the
// run will ask for next, so that the pass finds it ready when it gets
// there. Only that one holds a buffer: the others hold just their open
// handle. An open ahead is an open done early and nothing more: one that
// fails is forgotten, and OpenRead then opens the file itself, failures
// and all, as it would have; a file opened ahead that the run passes by
// is closed unread.
namespace {

enum class AheadState { kNone, kQueued, kOpened, kWorking, kReady, kFailed };

// One file named ahead: kQueued to be opened, kOpened when open but not
// read, kReady when open and its first buffer read, kFailed when its open
// or read failed; kWorking while the thread has it.
struct AheadFile {
  std::string dos_path;  // the run's: the thread only reads it while it works on the file
  std::atomic<AheadState> state{AheadState::kNone};
  InputFile file;  // the thread's while queued or working
};

// The files opened ahead for one way of reading, by a thread of its own:
// a ring in the order the run will ask for them.
struct Ahead {
  std::thread thread;
  std::mutex mutex;              // held while states, the ring and `stop` change
  std::condition_variable wake;  // something to open or read, or the end
  std::condition_variable done;  // a file is open (or failed to), a buffer read
  AheadFile files[kFilesOpenedAhead];
  std::atomic<size_t> first{0};  // the ring's first file: the one the run asks for next
  std::atomic<size_t> count{0};  // files in the ring
  // The buffer the first file is read into: the run's while the first file
  // is not being worked on.
  std::vector<unsigned char> spare;
  std::atomic<bool> stop{false};
  // Reading on (the .FB's slot): the thread goes on reading the file it
  // handed over last, one buffer ahead of the run. `fed` and `fed_handle`
  // name the run's file; `read_start` is set before a read is queued.
  const InputFile* fed = nullptr;
  int fed_handle = -1;
  std::atomic<AheadState> read_state{AheadState::kNone};
  int64_t read_start = 0;
  std::vector<unsigned char> read_buffer;  // the thread's while queued or working
  size_t read_length = 0;
};

Ahead g_ahead[2];  // by ReadPattern

ReadPattern PatternOf(const Ahead& slot) { return &slot == &g_ahead[1] ? ReadPattern::kJumps : ReadPattern::kAlong; }

Ahead& SlotOf(ReadPattern pattern) { return g_ahead[pattern == ReadPattern::kJumps ? 1 : 0]; }

AheadFile& RingAt(Ahead& slot, size_t i) { return slot.files[(slot.first + i) % kFilesOpenedAhead]; }

// The file the thread works on next, or nullptr: the first file when it
// is not yet open or read, else the first one in the ring not yet open.
AheadFile* NextToWorkOn(Ahead& slot) {
  const size_t count = slot.count;
  for (size_t i = 0; i < count; ++i) {
    AheadFile& ahead = RingAt(slot, i);
    const AheadState state = ahead.state;
    if (state == AheadState::kQueued || (i == 0 && state == AheadState::kOpened)) return &ahead;
  }
  return nullptr;
}

// On the slot's thread: opens the file.
bool OpenNow(Ahead& slot, AheadFile& ahead) {
  const ReadPattern pattern = PatternOf(slot);
  InputFile& file = ahead.file;
  if (internal::OpenDosPathAhead(ahead.dos_path, pattern == ReadPattern::kJumps ? 1 : 0, file.handle, file.id,
                                 file.size, file.failure) != 0) {
    file.handle = -1;
    return false;
  }
  file.pattern = pattern;
  ForgetBuffer(file);
  return true;
}

// On the slot's thread, for the first file of the ring: reads what it
// will be read from first, into the slot's spare buffer.
bool ReadFirstNow(Ahead& slot, AheadFile& ahead) {
  InputFile& file = ahead.file;
  file.buffer.swap(slot.spare);
  Prepare(file, file.handle, file.id, file.size, file.pattern);
  if (file.pattern == ReadPattern::kJumps && InBlocks(file)) return true;
  const int64_t got = internal::HostReadAt(file.handle, file.buffer.data(), file.buffer.size(), 0);
  if (got < 0) return false;
  file.buffer_length = static_cast<size_t>(got);
  return true;
}

// On the slot's thread: reads the next buffer of the file it handed over.
bool ReadOnNow(Ahead& slot) {
  if (slot.read_buffer.size() < kAlongBuffer) slot.read_buffer.resize(kAlongBuffer);
  const int64_t got = internal::HostReadAt(slot.fed_handle, slot.read_buffer.data(), kAlongBuffer, slot.read_start);
  if (got < 0) return false;
  slot.read_length = static_cast<size_t>(got);
  return true;
}

template <int kSlot>
void OpenAheadLoop() {
  Ahead& slot = g_ahead[kSlot];
  for (;;) {
    internal::WaitUntil(slot.mutex, slot.wake, [&] {
      return slot.stop || slot.read_state == AheadState::kQueued || NextToWorkOn(slot) != nullptr;
    });
    if (slot.stop) return;
    // The buffer the run reads next comes before the next file.
    if (slot.read_state == AheadState::kQueued) {
      slot.read_state = AheadState::kWorking;
      const bool read = ReadOnNow(slot);
      {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.read_state = read ? AheadState::kReady : AheadState::kFailed;
      }
      slot.done.notify_one();
      continue;
    }
    AheadFile* ahead = nullptr;
    AheadState was = AheadState::kNone;
    bool first = false;
    {
      // The run may take files out of the ring meanwhile: looked at again.
      std::lock_guard<std::mutex> lock(slot.mutex);
      ahead = NextToWorkOn(slot);
      if (ahead == nullptr) continue;
      was = ahead->state;
      first = ahead == &RingAt(slot, 0);
      ahead->state = AheadState::kWorking;
    }
    bool ok = was == AheadState::kOpened || OpenNow(slot, *ahead);
    if (ok && first) {
      ok = ReadFirstNow(slot, *ahead);
      if (!ok) {
        // Not CloseRead: what it knows of the reading on is the run's.
        internal::HostCloseRead(ahead->file.handle);
        ahead->file.handle = -1;
        ahead->file.id = FileId{};
        ForgetBuffer(ahead->file);
      }
    }
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      ahead->state = !ok ? AheadState::kFailed : first ? AheadState::kReady : AheadState::kOpened;
    }
    slot.done.notify_one();
  }
}

// The run's: the slot's thread reads `file`'s buffer at `start` next.
void ReadOn(Ahead& slot, int64_t start) {
  slot.read_start = start;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.read_state = AheadState::kQueued;
  }
  slot.wake.notify_one();
}

// The run's: waits for a read ahead at work.
void WaitForReadOn(Ahead& slot) {
  internal::WaitUntil(slot.mutex, slot.done, [&] {
    const AheadState state = slot.read_state;
    return state != AheadState::kQueued && state != AheadState::kWorking;
  });
}

bool Fed(const InputFile& file) {
  const Ahead& slot = g_ahead[0];
  return slot.fed == &file && slot.fed_handle == file.handle && file.handle >= 0;
}

// The run's, for a file the slot's thread reads on: the next buffer when
// it was read ahead, at `offset` right after the buffer. False when it was
// not (or its read failed: the run then reads itself and meets the failure
// as it would have).
bool TakeReadOn(InputFile& file, int64_t offset) {
  Ahead& slot = g_ahead[0];
  if (slot.read_state == AheadState::kNone || slot.read_start != offset) return false;
  WaitForReadOn(slot);
  const bool read = slot.read_state == AheadState::kReady;
  slot.read_state = AheadState::kNone;
  if (!read) return false;
  std::swap(file.buffer, slot.read_buffer);
  file.buffer_start = offset;
  file.buffer_length = slot.read_length;
  return true;
}

// The run's: the next buffer of a file the slot's thread reads on is read
// ahead, unless the file ends first.
void ReadOnAfter(InputFile& file) {
  const int64_t next = file.buffer_start + static_cast<int64_t>(file.buffer_length);
  if (next < file.size && file.buffer_length > 0) ReadOn(g_ahead[0], next);
}

// The run's: the file is no longer read on (it closes).
void StopReadingOn(const InputFile& file) {
  Ahead& slot = g_ahead[0];
  if (slot.fed != &file) return;
  WaitForReadOn(slot);
  slot.read_state = AheadState::kNone;
  slot.fed = nullptr;
  slot.fed_handle = -1;
}

// The run's: waits until the thread is done with the ring's first file,
// as far as it works on it (open and read).
void WaitForFirst(Ahead& slot) {
  AheadFile& ahead = RingAt(slot, 0);
  internal::WaitUntil(slot.mutex, slot.done, [&] {
    const AheadState state = ahead.state;
    return state == AheadState::kReady || state == AheadState::kFailed;
  });
}

// The run's: takes the ring's first file out, with its buffer back to the
// spare one, once the thread is not at work on it; what it holds open is
// closed (the run took its file before, when it asked for it).
void DropFirst(Ahead& slot) {
  AheadFile& ahead = RingAt(slot, 0);
  AheadState was = AheadState::kNone;
  {
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.done.wait(lock, [&] { return ahead.state != AheadState::kWorking; });
    // From here on the thread leaves it alone, and the spare buffer too (it
    // reads only into the first file of the ring).
    was = ahead.state;
    ahead.state = AheadState::kNone;
  }
  if (was == AheadState::kOpened || was == AheadState::kReady) CloseRead(ahead.file);
  // One buffer is kept for the next first file, the larger; none stays
  // with a file out of the ring.
  if (ahead.file.buffer.size() > slot.spare.size()) slot.spare.swap(ahead.file.buffer);
  std::vector<unsigned char>().swap(ahead.file.buffer);
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.first = (slot.first + 1) % kFilesOpenedAhead;
    slot.count = slot.count - 1;
  }
  // The next file is now the first: the thread reads it.
  slot.wake.notify_one();
}

bool TakeOpenedAhead(InputFile& file, std::string_view dos_path, ReadPattern pattern) {
  Ahead& slot = SlotOf(pattern);
  // Only the run changes the ring and the names, so both are looked at
  // unlocked.
  size_t at = 0;
  while (at < slot.count && RingAt(slot, at).dos_path != dos_path) ++at;
  if (at == slot.count) return false;
  // The run has passed the files named before it.
  for (; at > 0; --at) DropFirst(slot);
  WaitForFirst(slot);
  AheadFile& ahead = RingAt(slot, 0);
  const bool taken = ahead.state == AheadState::kReady;
  if (taken) {
    std::swap(file, ahead.file);
    // What the run's file held is closed: its buffer goes back.
    ahead.state = AheadState::kNone;
    if (&slot == &g_ahead[0]) {
      // Read along: the slot's thread reads on, one buffer ahead.
      slot.fed = &file;
      slot.fed_handle = file.handle;
      ReadOnAfter(file);
    }
  }
  DropFirst(slot);
  return taken;
}

}  // namespace

void OpenAhead(std::string_view dos_path, ReadPattern pattern) {
  Ahead& slot = SlotOf(pattern);
  if (!slot.thread.joinable()) {
    slot.stop = false;
    try {
      slot.thread = internal::HostStartThread(&slot == &g_ahead[1] ? OpenAheadLoop<1> : OpenAheadLoop<0>);
    } catch (const std::system_error&) {
      return;  // no thread to be had: every file is opened when it is asked for
    }
  }
  for (size_t i = 0; i < slot.count; ++i) {
    if (RingAt(slot, i).dos_path == dos_path) return;
  }
  // The oldest name gives way: the run has passed it.
  if (slot.count == kFilesOpenedAhead) DropFirst(slot);
  AheadFile& ahead = RingAt(slot, slot.count);
  ahead.dos_path.assign(dos_path);
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    ahead.state = AheadState::kQueued;
    slot.count = slot.count + 1;
  }
  slot.wake.notify_one();
}

void ForgetOpenedAhead() {
  for (Ahead& slot : g_ahead) {
    if (!slot.thread.joinable()) continue;
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      slot.stop = true;
    }
    slot.wake.notify_one();
    slot.thread.join();
    slot.read_state = AheadState::kNone;
    slot.fed = nullptr;
    slot.fed_handle = -1;
    while (slot.count > 0) DropFirst(slot);
  }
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
  // Relative paths resolved so far, and files opened ahead by them, meant
  // the old directory.
  ForgetOpenedAhead();
  internal::ForgetDirectoryCaches();
  return 0;
}

}  // namespace platform
