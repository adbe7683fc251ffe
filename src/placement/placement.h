// The listing's placement: the listing is written to a temporary file
// beside the old one and put in its place only when it is complete, so a
// run that ends early (a run-time error, Ctrl-C, a signal, a console that
// cannot be written) leaves the old listing exactly as it was. When the
// listing's directory takes no new file but the listing itself may be
// written, the temporary goes to the system's temporary directory and is
// copied over the old listing at the end. Names that are not regular files
// (devices, FIFOs) and standard output are written directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace placement {

enum class Mode {
  kReplace,  ///< a temporary file beside the listing, renamed over it
  kCopy,     ///< a temporary file elsewhere, copied over the listing
  kDirect,   ///< the name itself, written as it is (a device, a FIFO, standard output)
};

/// One listing on its way into place; a run owns one, and one more for
/// each companion file placed with it (the listing's archive).
struct Listing {
  /// A file placed alongside the listing and just before it: once it starts
  /// to go into place the listing is going into place too (a signal lets
  /// both finish), but only the listing in place finishes the run, and the
  /// signal handlers remove only the listing's temporary (a stopped run's
  /// temporary of this file is removed by the next run that writes it).
  /// Kept by Begin and Abandon.
  bool companion = false;
  bool open = false;
  Mode mode = Mode::kDirect;
  std::string shown_name;    ///< what console messages call it
  std::string message_path;  ///< what standard error calls it
  std::string temporary;     ///< the temporary file, while there is one
  std::string final_path;    ///< the file the listing replaces (links followed)
  std::string lock_file;     ///< the lock file of a copy, while it is held
  /// In copy mode, the directory the temporary is made in: a failure there
  /// (a missing or full temporary directory) is named by it, not by the
  /// listing.
  std::string temporary_dir;
  platform::OutputFile file;
  platform::FileId replaced;   ///< the file the open listing replaces
  int64_t written = 0;         ///< bytes written to the temporary file
  int64_t writeback_from = 0;  ///< where the bytes start that the disk was not yet set to write
};

/// Creates the listing under the name as typed (`shown_name` names it in
/// messages). Temporary
/// files of this listing that killed runs left behind, and that no live
/// run holds, are removed. Returns 0 or a DOS error number; then `failure`,
/// when given, says where and why.
int Begin(Listing& listing, std::string_view typed_name, std::string_view shown_name,
          platform::Failure* failure = nullptr);
/// Writes bytes to the listing; a failed write ends the run with
/// "Runtime error 101 writing <name>".
void Write(Listing& listing, std::string_view bytes);
/// Gets the listing onto the disk and puts it in place; a failure ends the
/// run as a run-time error, with the old listing kept (or, when a copy
/// over it broke off, a line saying it is incomplete). From the moment the
/// listing starts to go into place the run counts as finished: a signal, a
/// Ctrl-C or a failing console no longer changes its status from 0.
void Commit(Listing& listing);
/// Gives up an unfinished listing: closes it and removes its temporary
/// file; the old listing stays as it was. Does nothing when none is open.
void Abandon(Listing& listing) noexcept;
/// True once a listing of this run is in place: the run is finished.
bool Finished();

/// The random part of a temporary name: six letters and digits that
/// differ for each `attempt` from one `seed` (platform::HostUniqueSeed).
std::string TemporarySuffix(uint64_t seed, int attempt);

}  // namespace placement
