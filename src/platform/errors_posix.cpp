// Host error codes in the terms the program reports them: the DOS error
// numbers that DOS programs print after "Runtime error", and the system's
// own text for standard error.

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace platform {
namespace {

struct HostToDos {
  int host_error;
  int dos_error;
};

// The one mapping from errno to DOS numbers. A name that does not exist is
// file-not-found, a directory that does not exist (or a path that cannot be
// followed: too long, a symbolic-link loop, a file used as a directory) is
// path-not-found; anything the system refuses, including writing to a
// read-only file system or opening a directory as a file, is access-denied.
// A full disk is what DOS reports as a disk write error. EIO and codes not
// listed here have no DOS counterpart: the caller supplies the number, 100
// for a read and 101 for a write (DosErrorFromHost uses access-denied).
constexpr HostToDos kHostToDos[] = {
    {ENOENT, dos::kFileNotFound},  {ENOTDIR, dos::kPathNotFound},    {ENAMETOOLONG, dos::kPathNotFound},
    {ELOOP, dos::kPathNotFound},   {EMFILE, dos::kTooManyOpenFiles}, {ENFILE, dos::kTooManyOpenFiles},
    {EACCES, dos::kAccessDenied},  {EPERM, dos::kAccessDenied},      {EISDIR, dos::kAccessDenied},
    {EROFS, dos::kAccessDenied},
#ifdef ETXTBSY
    {ETXTBSY, dos::kAccessDenied},
#endif
    {EBADF, dos::kInvalidHandle},  {ENOSPC, dos::kDiskWrite},
#ifdef EDQUOT
    {EDQUOT, dos::kDiskWrite},
#endif
    {EFBIG, dos::kDiskWrite},
};

}  // namespace

int internal::DosErrorFromHostOr(int host_error, int fallback) {
  NoteFailureReason(HostErrorText(host_error));
  for (const HostToDos& row : kHostToDos) {
    if (row.host_error == host_error) return row.dos_error;
  }
  return fallback;
}

namespace {

// strerror_r comes as the GNU function, which returns the text, or as the
// XSI one, which fills the buffer; either is safe on any thread, which
// strerror is not (the threads that open files ahead fail on their own).
[[maybe_unused]] std::string ErrorText(const char* text, const char* /*buffer*/, int /*host_error*/) { return text; }
[[maybe_unused]] std::string ErrorText(int result, const char* buffer, int host_error) {
  if (result != 0) return "Unknown error " + std::to_string(host_error);
  return buffer;
}

}  // namespace

std::string internal::HostErrorText(int host_error) {
  char buffer[256] = {};
  return ErrorText(strerror_r(host_error, buffer, sizeof buffer), buffer, host_error);
}

// An open of a name that is missing, or of one under a missing directory,
// fails with ENOENT alike.
std::string HostMissingReason(int /*dos_error*/) { return internal::HostErrorText(ENOENT); }

int DosErrorFromHost(int host_error) { return internal::DosErrorFromHostOr(host_error, dos::kAccessDenied); }

}  // namespace platform
