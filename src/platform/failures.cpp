// Where and why a host operation failed: the reason of the last failure,
// noted where a host error is mapped to a DOS number, and the line on
// standard error that says it.

#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

// Each thread's own: only the run's thread meets host failures, and a
// worker beside it never notes one that the run would read.
thread_local std::string g_last_reason;

}  // namespace

void internal::NoteFailureReason(std::string reason) { g_last_reason = std::move(reason); }

std::string internal::LastFailureReason() { return g_last_reason; }

std::string LastFailureReason() { return g_last_reason; }

std::string FailureLine(const Failure& failure) { return "veskarin: " + failure.host_path + ": " + failure.reason; }

void WarnFailure(const Failure& failure) { WarnLine(FailureLine(failure)); }

}  // namespace platform
