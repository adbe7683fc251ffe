// The run's options: the command line is the program's only configuration.
// ParseCommandLine fills RunOptions once; afterwards only the run sequence
// and the list loader may turn a list switch off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace run {

constexpr const char* kVersion = "1.02";

struct Options {
  bool DownloadInfo = false;   ///< /D: the download line of each file
  bool UploadInfo = false;     ///< /U: the uploader line of each file
  bool ExtendedDescs = true;   ///< /E turns off the extended description lines
  bool NewOnly = false;        ///< /N: only files uploaded within NewDays days
  bool TopList = false;        ///< /T: the top-downloads table
  bool AreaTotals = true;      ///< /A turns off the area and grand totals
  bool AvoidActive = false;    ///< /X: areas in AvoidList are left out
  bool IncludeActive = false;  ///< /I: only areas in IncludeList are listed
  bool RawText = false;        ///< /K: descriptions written with their codes
  std::string OutputFile;      ///< argument 1, upper-cased
  std::string DataPath;        ///< argument 2, upper-cased, ends with "\"
  std::string HeaderFile;      ///< /H
  std::string FooterFile;      ///< /F
  std::string AvoidFile;       ///< /X
  std::string IncludeFile;     ///< /I
  int16_t NewDays = 7;         ///< /Z: 0 to 32767
  int16_t TopCount = 10;       ///< /Y: 2 to 50

  // The program's own long options (arguments from the third on that begin "--").
  // The names as typed, in the spelling the host's files are looked up by
  // first; the upper-cased fields above are what messages show.
  std::string TypedOutputFile;
  std::string TypedDataPath;
  std::string TypedHeaderFile;
  std::string TypedFooterFile;
  std::string TypedAvoidFile;
  std::string TypedIncludeFile;

  bool Utf8 = false;   ///< --utf8: the listing in UTF-8
  bool Html = false;   ///< --html: the listing as an HTML page
  bool Quiet = false;  ///< --quiet: problems only on the console
};

/// The process-wide option set.
extern Options RunOptions;

/// Fills RunOptions from the arguments (without the program name). Ends the
/// run with the usage screen (status 1) or the switch conflict (status 1).
void ParseCommandLine(const std::vector<std::string>& args);

/// The usage screen; ends the run with status 1.
[[noreturn]] void ShowUsage();

/// The fatal start-up form: an empty line, the heading, the reason; ends the run.
[[noreturn]] void FailStartup(const std::string& reason, int status);

/// Reads a switch's number: leading spaces, optional sign, decimal digits or
/// "$" and hex digits, nothing after. False when the text is not a number;
/// `value` saturates far outside the 16-bit range.
bool ReadNumber(const std::string& text, int64_t& value);

/// The credit line of the banner, the usage screen and the listing's last line.
extern const char* const kCreditLine;

}  // namespace run
