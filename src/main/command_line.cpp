#include "main/command_line.h"

#include <string_view>

#include "base/exit_status.h"
#include "base/strings.h"
#include "base/version.h"
#include "console/console.h"
#include "platform/platform.h"

namespace run {

namespace {

using options::Options;

void PlainLine(std::string_view text) {
  console::WritePlain(text);
  console::EndLine();
}

// Lines 2 and 4 are the name line and the credit line.
constexpr std::string_view kUsageLines[] = {
    "",
    "",  // the name line
    "All Files List Creator for Telegard 3.0x",
    "",  // the credit line
    "",
    "Usage: VESKARIN <output file> <path to FAREAS.DAT> [options]",
    "",
    "Options:",
    "/X:<file>  : Avoid areas listed in <file>",
    "/I:<file>  : Include only areas listed in <file>",
    "/H:<file>  : Include header <file> at top of listing",
    "/F:<file>  : Include footer <file> at end of listing",
    "/E         : Do not include extended descriptions",
    "/U         : Include uploader name and upload date",
    "/D         : Include number of downloads",
    "/Z:#       : Mark files new if uploaded within last # days (default 7)",
    "/N         : Include only new files in listing",
    "/Y:#       : Number of files to include in top downloads (2-50, def. 10)",
    "/T         : Include top downloaded files in listing",
    "/A         : Do not include file area totals",
};

constexpr std::string_view kLongOptionLines[] = {
    "",
    "Long options (from the third argument on):",
    "--drive=C:DIR  : Read DOS paths on drive C: from the host directory DIR",
    "--utf8         : Write the listing in UTF-8 instead of code page 437",
    "--html         : Write the listing as an HTML page (UTF-8)",
    "--json         : Write the listing as one JSON document (UTF-8)",
    "--quiet        : Show only problems on the console",
    "--help         : Show this screen",
    "--version      : Show the program's name and version",
};

void WriteUsageScreen() {
  const std::string name_line =
      "VESKARIN v" + std::string(base::kVersion) + " / Released " + std::string(base::kReleaseDate);
  for (size_t i = 0; i < std::size(kUsageLines); ++i) {
    PlainLine(i == 1 ? std::string_view(name_line) : i == 3 ? base::kCreditLine : kUsageLines[i]);
  }
}

// The usage screen; ends the run.
[[noreturn]] void ShowUsage() {
  WriteUsageScreen();
  platform::EndRun(exitstatus::kUsage);
}

[[noreturn]] void ShowHelp() {
  WriteUsageScreen();
  for (std::string_view line : kLongOptionLines) PlainLine(line);
  platform::EndRun(exitstatus::kComplete);
}

[[noreturn]] void ShowVersion() {
  PlainLine("VESKARIN v" + std::string(base::kVersion));
  platform::EndRun(exitstatus::kComplete);
}

// "--drive=C:DIR": the letter, a colon and a non-empty host directory.
bool ReadDriveOption(std::string_view value, Options& options) {
  if (value.size() < 3 || value[1] != ':') return false;
  const char letter = base::AsciiUpper(value[0]);
  if (letter < 'A' || letter > 'Z') return false;
  options.Drives.push_back(options::DriveMapping{letter, std::string(value.substr(2))});
  return true;
}

void ReadLongOption(const std::string& arg, Options& options) {
  const std::string_view option = arg;
  if (option == "--help") ShowHelp();
  if (option == "--version") ShowVersion();
  if (option == "--utf8") {
    options.Utf8 = true;
  } else if (option == "--html") {
    options.Html = true;
  } else if (option == "--json") {
    options.Json = true;
  } else if (option == "--quiet") {
    options.Quiet = true;
  } else if (option.substr(0, 8) == "--drive=" && ReadDriveOption(option.substr(8), options)) {
  } else {
    platform::WarnLine("veskarin: unknown option " + arg + " ignored");
  }
}

// Reads a switch's number: leading spaces, optional sign, decimal digits or
// "$" and hex digits, nothing after. False when the text is not a number;
// `value` saturates far outside the 16-bit range.
bool ReadNumber(const std::string& text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;
  constexpr int64_t kCeiling = int64_t{1} << 40;  // far beyond every accepted range
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// A board switch: "/" or "-", a letter, and for a value switch its value
// from the fourth character on.
void ReadSwitch(const std::string& arg, Options& options) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return;
  const std::string value = arg.size() > 3 ? arg.substr(3) : std::string();
  int64_t number = 0;
  switch (arg[1]) {
    case 'A':
    case 'a': options.AreaTotals = false; break;
    case 'D':
    case 'd': options.DownloadInfo = true; break;
    case 'E':
    case 'e': options.ExtendedDescs = false; break;
    case 'F':
    case 'f': options.FooterFile.typed = value; break;
    case 'H':
    case 'h': options.HeaderFile.typed = value; break;
    case 'I':
    case 'i':
      options.IncludeFile.typed = value;
      options.IncludeActive = true;
      break;
    case 'K':
    case 'k': options.RawText = true; break;
    case 'N':
    case 'n': options.NewOnly = true; break;
    case 'T':
    case 't': options.TopList = true; break;
    case 'U':
    case 'u': options.UploadInfo = true; break;
    case 'X':
    case 'x':
      options.AvoidFile.typed = value;
      options.AvoidActive = true;
      break;
    case 'Y':
    case 'y':
      options.TopCount =
          ReadNumber(value, number) && number >= 2 && number <= 50 ? static_cast<int16_t>(number) : int16_t{10};
      break;
    case 'Z':
    case 'z':
      options.NewDays =
          ReadNumber(value, number) && number >= 0 && number <= 32767 ? static_cast<int16_t>(number) : int16_t{7};
      break;
    default: break;
  }
}

// A name is a String[255]: a longer one keeps its first 255 characters. The
// upper-cased form is what messages show.
void SetShown(options::FileName& name) {
  if (name.typed.size() > base::kMaxText) name.typed.resize(base::kMaxText);
  name.shown = base::AsciiUpper(name.typed);
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& args, Options& options) {
  if (args.size() == 1 && args[0] == "--help") ShowHelp();
  if (args.size() == 1 && args[0] == "--version") ShowVersion();
  if (args.size() < 2) ShowUsage();
  options.OutputFile.typed = args[0];
  options.DataPath.typed = args[1];
  SetShown(options.OutputFile);
  std::string& data_path = options.DataPath.typed;
  if (data_path.size() > base::kMaxText) data_path.resize(base::kMaxText);
  if (data_path.empty() || data_path.back() != '\\') {
    // A full 255-character path gives up its last character for the
    // backslash, so that it still ends in one.
    if (data_path.size() == base::kMaxText) data_path.pop_back();
    data_path.push_back('\\');
  }
  SetShown(options.DataPath);
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i].size() > 2 && args[i][0] == '-' && args[i][1] == '-') {
      ReadLongOption(args[i], options);
    } else {
      ReadSwitch(args[i], options);
    }
  }
  for (options::FileName* name : {&options.AvoidFile, &options.IncludeFile, &options.HeaderFile, &options.FooterFile}) {
    SetShown(*name);
  }
  if (int{options.Utf8} + int{options.Html} + int{options.Json} > 1) {
    console::FailStartup("You may only use one of --utf8, --html and --json.", exitstatus::kUsage);
  }
  if (options.AvoidActive && options.IncludeActive) {
    console::FailStartup("You may only use /X or /I, not both.", exitstatus::kUsage);
  }
}

}  // namespace run
