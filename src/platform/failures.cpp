// Where and why a host operation failed: the reason of the last failure,
// noted where a host error is mapped to a DOS number, and the line on
// standard error that says it.

#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// Each thread's own: the threads that open files ahead and write the
// listing fail on their own, and the run learns of their failures from
// them, never from here.
thread_local std::string g_last_reason;

}  // namespace

void internal::NoteFailureReason(std::string reason) { g_last_reason = std::move(reason); }

std::string internal::LastFailureReason() { return g_last_reason; }

std::string internal::FailurePath(std::string_view dos_path, const std::string& host_path, char unmapped_drive) {
  std::string current;
  return FailurePath(dos_path, host_path, unmapped_drive, current);
}

std::string internal::FailurePath(std::string_view dos_path, const std::string& host_path, char unmapped_drive,
                                  std::string& current) {
  // A path on a drive no --drive maps has no host path: the DOS path says it.
  if (unmapped_drive != 0) return std::string(dos_path);
  return AbsoluteHostPath(host_path, current);
}

std::string HostPathForMessages(std::string_view dos_path) {
  char unmapped_drive = 0;
  const std::string host_path = internal::ResolveHostPath(dos_path, &unmapped_drive);
  return internal::FailurePath(dos_path, host_path, unmapped_drive);
}

Failure internal::UnmappedDriveFailure(std::string_view dos_path, char letter) {
  return Failure{std::string(dos_path), std::string("drive ") + letter + ": is not mapped"};
}

std::string FailureLine(const Failure& failure) { return "veskarin: " + failure.host_path + ": " + failure.reason; }

void WarnFailure(const Failure& failure) { WarnLine(FailureLine(failure)); }

}  // namespace platform
