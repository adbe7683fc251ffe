// The console on a POSIX host: standard output, in UTF-8, takes the
// palette's escapes when it is a terminal; the signals (Ctrl-C is
// Ctrl-Break, SIGTERM and SIGHUP end the run at once). The console itself
// is console_device.cpp.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_internal_posix.h"

namespace platform {
namespace {

void OnBreak(int) { internal::NoteBreak(); }

// SIGTERM and SIGHUP end the run at once while the listing is being
// written; once it goes into place the run is finished and ends with 0 as
// it would have. Only async-signal-safe calls here.
void OnTerminate(int signal_number) {
  if (CurrentListingPhase() != kListingWriting) return;
  internal::UnlinkTemporaryListingFromSignal();
  if (internal::ColourEmitted()) {
    ssize_t ignored = write(STDOUT_FILENO, internal::kResetAttributes, sizeof internal::kResetAttributes - 1);
    (void)ignored;
  }
  _exit(exitstatus::kSignalBase + signal_number);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

bool internal::WriteAllToDescriptor(int descriptor, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(descriptor, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;  // nothing written, and no error told
    if (written <= 0) return false;
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

namespace {

bool TakesEscapes(int descriptor) {
  const std::string term = GetEnv("TERM");
  return isatty(descriptor) == 1 && !term.empty() && term != "dumb";
}

}  // namespace

bool internal::HostConsoleTakesEscapes() { return TakesEscapes(STDOUT_FILENO); }

bool internal::HostErrorTakesEscapes() { return TakesEscapes(STDERR_FILENO); }

namespace {

bool WriteStandard(int descriptor, std::string_view bytes) {
  if (internal::WriteAllToDescriptor(descriptor, bytes)) return true;
  internal::NoteFailureReason(internal::HostErrorText(errno));
  return false;
}

}  // namespace

bool internal::HostWriteOutput(std::string_view bytes) { return WriteStandard(STDOUT_FILENO, bytes); }

bool internal::HostWriteError(std::string_view bytes) { return WriteStandard(STDERR_FILENO, bytes); }

void internal::HostDiscardTypedAhead() {
  if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

void internal::HostOpenMissingStandardStreams() {
  // Were one of them missing, the next file opened (the listing) would take
  // its number, and console text would go into it.
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != descriptor) {
      dup2(null, descriptor);
      close(null);
    }
  }
}

void ConsoleStart() {
  internal::HostOpenMissingStandardStreams();
  internal::DecideTerminal();
  Install(SIGINT, OnBreak);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace platform
