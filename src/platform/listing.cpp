// The listing file: the name it goes by in messages, the order of
// creating, writing, closing and abandoning it, and where it stands (being
// written, going into place, in place), which decides how a signal or the
// end of the run treats it. The listing module gathers the listing's text
// into large pieces; each piece goes to the system as it comes. The host
// (listing_posix.cpp, listing_win.cpp) writes the listing to a temporary
// file and puts it in place only when it is complete, so a run that ends
// early leaves the old listing exactly as it was.
//
// The pieces are written by a thread of their own, so that the run gathers
// the next piece while the system takes the last one; one piece at most is
// in its hands. Nothing of this shows: the run learns how the write of a
// piece went before it hands on the next one, before it shows anything on
// the console, and before it ends, so that a failed write ends the run with
// the same message and status, and after the same console text, as if the
// run had waited for the write there and then. Console text that comes
// while a piece is being written is held until the write has gone well,
// and dropped when it has failed (the run would never have got that far).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

struct ListingState {
  bool open = false;
  std::string shown_name;  // what console messages call it
  std::string host_path;   // what standard error calls it
  FileId replaced;         // the file the open listing replaces
};

ListingState g_listing;
// Shared with the signal handlers (the console's handler thread on Windows).
std::atomic<int> g_phase{internal::kListingWriting};
static_assert(std::atomic<int>::is_always_lock_free);

// The thread that writes the pieces, and the one piece it may hold.
struct Writer {
  std::thread thread;
  std::mutex mutex;                 // held while the flags below change
  std::condition_variable wake;     // a piece to write, or the end
  std::condition_variable done;     // the piece is written
  std::string_view piece;           // set before `queued`
  std::atomic<bool> queued{false};  // a piece is handed on and not yet written
  std::atomic<bool> failed{false};  // its write failed
  std::string reason;               // ... and why: set before `queued` is cleared
  std::atomic<bool> stop{false};
  // The run's own side (touched by the run's thread only): a piece was
  // handed on whose outcome the run has not yet learnt.
  bool awaited = false;
};

Writer g_writer;

void WriterLoop() {
  for (;;) {
    internal::WaitUntil(g_writer.mutex, g_writer.wake, [] { return g_writer.queued || g_writer.stop; });
    if (!g_writer.queued) return;
    const bool written = internal::HostWriteListing(g_writer.piece);
    // The reason is noted on this thread; the run reports it.
    if (!written) g_writer.reason = internal::LastFailureReason();
    {
      std::lock_guard<std::mutex> lock(g_writer.mutex);
      g_writer.failed = !written;
      g_writer.queued = false;
    }
    g_writer.done.notify_one();
  }
}

void StartWriter() {
  if (g_writer.thread.joinable()) return;
  g_writer.queued = g_writer.failed = g_writer.stop = g_writer.awaited = false;
  try {
    g_writer.thread = internal::HostStartThread(WriterLoop);
  } catch (const std::system_error&) {
    // No thread to be had: every piece is written as it is handed on.
  }
}

// Ends the writer once it has written what it holds.
void StopWriter() noexcept {
  if (!g_writer.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_writer.mutex);
    g_writer.stop = true;
  }
  g_writer.wake.notify_one();
  g_writer.thread.join();
  g_writer.awaited = false;
}

[[noreturn]] void WriteFailed(const std::string& reason) {
  RuntimeError(dos::kDiskWrite, "writing " + g_listing.shown_name, Failure{g_listing.host_path, reason});
}

// Learns how the write of the piece handed on last went, waiting for it
// unless `wait` is false and it is not written yet; false then. A failure
// ends the run with the console text held since the hand-over dropped.
bool Collect(bool wait) {
  if (!g_writer.awaited) return true;
  if (!wait && g_writer.queued) return false;
  internal::WaitUntil(g_writer.mutex, g_writer.done, [] { return !g_writer.queued; });
  const bool failed = g_writer.failed;
  g_writer.awaited = false;
  if (failed) {
    internal::DropHeldConsole();
    WriteFailed(g_writer.reason);
  }
  internal::ReleaseHeldConsole();
  return true;
}

}  // namespace

void internal::SetListingPhase(ListingPhase phase) noexcept { g_phase = phase; }

internal::ListingPhase internal::CurrentListingPhase() noexcept { return static_cast<ListingPhase>(g_phase.load()); }

bool internal::ListingPieceAwaited() { return g_writer.awaited; }

void internal::SettleListing() { Collect(true); }

void internal::SettleListingIfWritten() { Collect(false); }

void internal::AbortListing() noexcept {
  StopWriter();
  if (g_listing.open) HostAbortListing();
  g_listing.open = false;
  g_listing.replaced = FileId{};
  SetListingPhase(kListingWriting);
}

bool IsStandardOutput(std::string_view typed_name) {
  return typed_name == "-" || internal::HostIsStandardOutput(HostPath(typed_name));
}

FileId ListingTargetId(std::string_view typed_name) {
  return IsStandardOutput(typed_name) ? internal::HostStandardOutputId() : IdentityOf(typed_name);
}

int CreateListing(std::string_view typed_name, std::string_view shown_name, Failure* failure) {
  internal::AbortListing();
  g_listing.shown_name = std::string(shown_name);
  if (IsStandardOutput(typed_name)) {
    g_listing.host_path = "standard output";
    const int error = internal::HostCreateStandardOutputListing();
    if (error != 0) {
      if (failure != nullptr) *failure = Failure{g_listing.host_path, internal::LastFailureReason()};
      return error;
    }
    g_listing.replaced = internal::HostStandardOutputId();
    g_listing.open = true;
    StartWriter();
    return 0;
  }
  char unmapped_drive = 0;
  const std::string host_path = internal::ResolveHostPath(typed_name, &unmapped_drive);
  g_listing.host_path = internal::FailurePath(typed_name, host_path, unmapped_drive);
  const FileId replaced = internal::HostIdentity(host_path);
  const int error = internal::HostCreateListing(host_path);
  if (error != 0) {
    if (failure != nullptr) {
      *failure = unmapped_drive != 0 ? internal::UnmappedDriveFailure(typed_name, unmapped_drive)
                                     : Failure{g_listing.host_path, internal::LastFailureReason()};
    }
    return error;
  }
  g_listing.replaced = replaced;
  g_listing.open = true;
  StartWriter();
  return 0;
}

void ListingWrite(std::string_view bytes) {
  if (!g_listing.open || bytes.empty()) return;
  internal::SettleListing();
  // Every failure to get the listing onto the disk is a disk write error.
  if (!internal::HostWriteListing(bytes)) WriteFailed(internal::LastFailureReason());
}

void ListingHandOver(std::string_view piece) {
  if (!g_listing.open || piece.empty()) return;
  internal::SettleListing();
  if (!g_writer.thread.joinable()) {
    if (!internal::HostWriteListing(piece)) WriteFailed(internal::LastFailureReason());
    return;
  }
  internal::MarkHeldConsole();
  g_writer.piece = piece;
  {
    std::lock_guard<std::mutex> lock(g_writer.mutex);
    g_writer.queued = true;
  }
  g_writer.awaited = true;
  g_writer.wake.notify_one();
}

FileId ListingFileId() { return g_listing.replaced; }

void CloseListing() {
  if (!g_listing.open) return;
  internal::SettleListing();
  StopWriter();
  // A Ctrl-C that came while the listing was written still keeps the old one.
  ConsoleCheckBreak();
  const internal::PlaceResult placed = internal::HostCloseListing();
  g_listing.open = false;
  if (placed.error != 0) {
    internal::WriteRuntimeError(placed.error, "writing " + g_listing.shown_name);
    WarnFailure(Failure{g_listing.host_path, internal::LastFailureReason()});
    if (placed.incomplete) {
      WarnLine("veskarin: " + g_listing.host_path +
               ": the listing is incomplete: copying the new listing over the old one broke off");
    }
    EndRun(placed.error);
  }
  internal::SetListingPhase(internal::kListingPlaced);
}

}  // namespace platform
