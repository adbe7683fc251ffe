// Where the listing module's text goes: the placement above this layer
// sets the outlet when it begins a listing. And whether a listing's name
// stands for standard output.

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

ListingOutlet g_outlet;

}  // namespace

void SetListingOutlet(const ListingOutlet& outlet) { g_outlet = outlet; }

void ListingWrite(std::string_view bytes) {
  if (g_outlet.write != nullptr && !bytes.empty()) g_outlet.write(g_outlet.context, bytes);
}

FileId ListingFileId() { return g_outlet.replaces; }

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
