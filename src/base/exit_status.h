// Every exit status the program ends with, in one place: its own statuses,
// the statuses of signals, and the DOS run-time error numbers, which end a
// run with the number of the error (a DOS program's status, and what
// "Runtime error N" shows).
#pragma once

namespace exitstatus {

constexpr int kComplete = 0;                  ///< the run was completed
constexpr int kUsage = 1;                     ///< the usage screen, or a switch conflict
constexpr int kNoAreaFile = 2;                ///< FAREAS.DAT cannot be opened
constexpr int kListingNotCreated = 3;         ///< the listing cannot be created
constexpr int kStrictSkipped = 65;            ///< --strict: something was skipped or ignored; not put in place
constexpr int kNothingRead = 66;              ///< not one selected area could be read
constexpr int kBreak = 255;                   ///< Ctrl-C (Ctrl-Break)
constexpr int kSignalBase = 128;              ///< plus the signal's number: SIGTERM, SIGHUP
constexpr int kHangUp = kSignalBase + 1;      ///< SIGHUP, the console window closed
constexpr int kTerminate = kSignalBase + 15;  ///< SIGTERM, the session ending

}  // namespace exitstatus

/// DOS run-time error numbers, as DOS programs report them; a run that one
/// ends exits with the number.
namespace dos {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidAccessCode = 12;
constexpr int kDiskRead = 100;
constexpr int kDiskWrite = 101;
constexpr int kHeapOverflow = 203;  ///< the heap is full
}  // namespace dos
