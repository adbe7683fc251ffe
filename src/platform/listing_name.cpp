// What the listing's host path stands for: standard output, or the file it
// would overwrite.

#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {

bool IsStandardOutput(const std::string& host_path) {
  return host_path == "-" || internal::HostIsStandardOutput(host_path);
}

FileId ListingTargetId(const std::string& host_path) {
  return IsStandardOutput(host_path) ? internal::HostStandardOutputId() : IdentityOf(host_path);
}

}  // namespace platform
