/*
 * Turns the command line into the global RunOptions. ParseCommandLine takes the first two
 * arguments as file names, then hands each later one to ReadLongOption or ReadSwitch, which store
 * what they find straight in RunOptions. Names are kept twice, as typed and upper-cased, and the
 * upper-cased forms are made only after the typed ones have been cut to length. Help, version,
 * usage and the /X with /I conflict print their text and end the run from here.
 */
#include "main/options.h"

#include <string_view>

#include "console/console.h"
#include "platform/platform.h"

namespace run {

// Parsing changes a flag or number only when its switch is given; otherwise the initial value
// stands.
Options RunOptions;

const char* const kCreditLine = "Rebuilt in 2026 for Linux, macOS and Windows";

namespace {

// Changes ASCII letters only, whatever the locale; other bytes and the length stay as they are.
std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void PlainLine(std::string_view text) {
  console::WritePlain(text);
  console::EndLine();
}

constexpr std::string_view kUsageLines[] = {
    "",
    "VESKARIN v1.02 / Released 01/09/97",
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
    "--quiet        : Show only problems on the console",
    "--help         : Show this screen",
    "--version      : Show the program's name and version",
};

void WriteUsageScreen() {
  for (size_t i = 0; i < std::size(kUsageLines); ++i) {
    // Index 3 is the empty placeholder in kUsageLines, so a line added or removed above it must
    // move this index too.
    PlainLine(i == 3 ? std::string_view(kCreditLine) : kUsageLines[i]);
  }
}

[[noreturn]] void ShowHelp() {
  WriteUsageScreen();
  for (std::string_view line : kLongOptionLines) PlainLine(line);
  platform::EndRun(0);
}

[[noreturn]] void ShowVersion() {
  PlainLine(std::string("VESKARIN v") + kVersion);
  platform::EndRun(0);
}

// "--drive=C:DIR": the letter, a colon and a non-empty host directory.
bool MapDriveOption(std::string_view value) {
  // Three characters are the least that can hold a letter, a colon and a directory: "C:" is
  // refused, while "c:/bbs" maps C to "/bbs".
  if (value.size() < 3 || value[1] != ':') return false;
  char letter = value[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  // Takes effect at once, during parsing, where the other long options only set a flag in
  // RunOptions.
  platform::MapDrive(letter, std::string(value.substr(2)));
  return true;
}

// Names match exactly, in lower case. The --drive branch has an empty body because MapDriveOption
// does the work inside the condition.
void ReadLongOption(const std::string& arg) {
  std::string_view option = arg;
  if (option == "--help") ShowHelp();
  if (option == "--version") ShowVersion();
  if (option == "--utf8") {
    RunOptions.Utf8 = true;
  } else if (option == "--html") {
    RunOptions.Html = true;
  } else if (option == "--quiet") {
    RunOptions.Quiet = true;
  } else if (option.substr(0, 8) == "--drive=" && MapDriveOption(option.substr(8))) {
  } else {
    // A --drive whose value is refused, such as "--drive=C:", ends up here too; the run then goes
    // on without it.
    platform::WarnLine("veskarin: unknown option " + arg + " ignored");
  }
}

void ReadSwitch(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return;
  // The third character is skipped without being looked at, so "/X:LIST" gives "LIST" and "/X:"
  // gives an empty value.
  std::string value = arg.size() > 3 ? arg.substr(3) : std::string();
  int64_t number = 0;
  switch (arg[1]) {
    case 'A':
    case 'a': RunOptions.AreaTotals = false; break;
    case 'D':
    case 'd': RunOptions.DownloadInfo = true; break;
    case 'E':
    case 'e': RunOptions.ExtendedDescs = false; break;
    case 'F':
    case 'f': RunOptions.TypedFooterFile = value; break;
    case 'H':
    case 'h': RunOptions.TypedHeaderFile = value; break;
    case 'I':
    case 'i':
      RunOptions.TypedIncludeFile = value;
      // Set even when the value is empty, so the conflict check with /X depends on the switch and
      // not on a name.
      RunOptions.IncludeActive = true;
      break;
    case 'K':
    case 'k': RunOptions.RawText = true; break;
    case 'N':
    case 'n': RunOptions.NewOnly = true; break;
    case 'T':
    case 't': RunOptions.TopList = true; break;
    case 'U':
    case 'u': RunOptions.UploadInfo = true; break;
    case 'X':
    case 'x':
      RunOptions.TypedAvoidFile = value;
      RunOptions.AvoidActive = true;
      break;
    case 'Y':
    case 'y':
      // Text that is no number, or one outside 2 to 50, gives 10: "/Y:51" and "/Y:abc" both do.
      // The range test comes before the cast, so nothing is cut off.
      RunOptions.TopCount =
          ReadNumber(value, number) && number >= 2 && number <= 50 ? static_cast<int16_t>(number) : int16_t{10};
      break;
    case 'Z':
    case 'z':
      // Zero is accepted and 32767 is the most an int16_t holds; "/Z:-1" falls back to 7.
      RunOptions.NewDays =
          ReadNumber(value, number) && number >= 0 && number <= 32767 ? static_cast<int16_t>(number) : int16_t{7};
      break;
    default: break;
  }
}

void Limit255(std::string& text) {
  if (text.size() > 255) text.resize(255);
}

}  // namespace

// Leaves `value` untouched when it returns false. " -$1F" skips the space, notes the sign,
// switches to base 16 and yields -(1 * 16 + 15) = -31.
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
  // No digits are left: the text was empty, all spaces, or just a sign or "$".
  if (i == text.size()) return false;
  constexpr int64_t kCeiling = int64_t{1} << 40;  // far beyond every accepted range
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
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
    // Clamping after each digit keeps the next multiplication within 64 bits however long the text
    // is, while later characters are still checked.
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

void ShowUsage() {
  WriteUsageScreen();
  platform::EndRun(1);
}

void FailStartup(const std::string& reason, int status) {
  console::EndLine();
  PlainLine(std::string("VESKARIN v") + kVersion + " - Error");
  PlainLine(reason);
  platform::EndRun(status);
}

void ParseCommandLine(const std::vector<std::string>& args) {
  // Tested before the count, since a lone argument would otherwise end in the usage screen with
  // status 1 instead of 0.
  if (args.size() == 1 && args[0] == "--help") ShowHelp();
  if (args.size() == 1 && args[0] == "--version") ShowVersion();
  // Must not return, because args[0] and args[1] are read next.
  if (args.size() < 2) ShowUsage();
  RunOptions.TypedOutputFile = args[0];
  RunOptions.TypedDataPath = args[1];
  Limit255(RunOptions.TypedOutputFile);
  Limit255(RunOptions.TypedDataPath);
  if (RunOptions.TypedDataPath.empty() || RunOptions.TypedDataPath.back() != '\\') {
    // A full path gives up its last character, so the backslash fits and the length stays 255.
    if (RunOptions.TypedDataPath.size() == 255) RunOptions.TypedDataPath.pop_back();
    RunOptions.TypedDataPath.push_back('\\');
  }
  RunOptions.OutputFile = UpperCased(RunOptions.TypedOutputFile);
  RunOptions.DataPath = UpperCased(RunOptions.TypedDataPath);
  for (size_t i = 2; i < args.size(); ++i) {
    // Tested first because ReadSwitch also accepts a leading dash. A bare "--" goes to ReadSwitch,
    // which matches no letter and ignores it.
    if (args[i].size() > 2 && args[i][0] == '-' && args[i][1] == '-') {
      ReadLongOption(args[i]);
    } else {
      ReadSwitch(args[i]);
    }
  }
  for (std::string* name : {&RunOptions.TypedAvoidFile, &RunOptions.TypedIncludeFile, &RunOptions.TypedHeaderFile,
                            &RunOptions.TypedFooterFile}) {
    Limit255(*name);
  }
  RunOptions.AvoidFile = UpperCased(RunOptions.TypedAvoidFile);
  RunOptions.IncludeFile = UpperCased(RunOptions.TypedIncludeFile);
  RunOptions.HeaderFile = UpperCased(RunOptions.TypedHeaderFile);
  RunOptions.FooterFile = UpperCased(RunOptions.TypedFooterFile);
  // Checked after the loop, so the order of the two switches does not matter.
  if (RunOptions.AvoidActive && RunOptions.IncludeActive) {
    FailStartup("You may only use /X or /I, not both.", 1);
  }
}

}  // namespace run
