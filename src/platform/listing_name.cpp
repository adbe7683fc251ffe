// What the listing's name stands for on the host: standard output, or the
// file it would overwrite, and its host path.

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
bool IsStandardOutput(std::string_view typed_name) {
  return typed_name == "-" || internal::HostIsStandardOutput(HostPath(typed_name));
}

FileId ListingTargetId(std::string_view typed_name) {
  return IsStandardOutput(typed_name) ? internal::HostStandardOutputId() : IdentityOf(typed_name);
}

void ResolveOutputPath(std::string_view typed_name, std::string& host_path, std::string& message_path, bool& unmapped,
                       Failure& unmapped_failure) {
  char unmapped_drive = 0;
  host_path = internal::ResolveHostPath(typed_name, &unmapped_drive);
  message_path = internal::FailurePath(typed_name, host_path, unmapped_drive);
  unmapped = unmapped_drive != 0;
  if (unmapped) unmapped_failure = internal::UnmappedDriveFailure(typed_name, unmapped_drive);
}

}  // namespace platform
