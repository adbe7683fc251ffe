#include "main/command_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "base/exit_status.h"
#include "base/run_end.h"
#include "base/strings.h"
#include "base/version.h"
#include "console/console.h"
#include "dospath/dospath.h"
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
    "Long options (anywhere on the command line; -- ends them):",
    "--drive=C:DIR  : Read DOS paths on drive C: from the host directory DIR",
    "--chdir=DIR    : Run as if started in the directory DIR",
    "--utf8         : Write the listing in UTF-8 instead of code page 437",
    "--html         : Write the listing as an HTML page (UTF-8)",
    "--title=TEXT   : The web pages' title (default: File areas)",
    "--json         : Write the listing as one JSON document (UTF-8)",
    "--site         : Write the listing as a web site into the directory OUTFILE names",
    "--quiet        : Show only problems, on standard error",
    "--jobs=N       : Format the listing with N threads (default: one a processor but one, 2 to 3; 1 on one)",
    "--strict       : Keep the old listing (status 65) when anything was skipped or ignored",
    "--zip          : Also write the listing into a ZIP archive beside it (ALLFILES.ZIP)",
    "--help         : Show this screen",
    "--version      : Show the program's name and version",
    "An output file of - writes the listing to standard output.",
};

// The long options, and whether each takes a value (given with "=").
struct LongOption {
  std::string_view name;
  bool takes_value;
};
constexpr LongOption kLongOptions[] = {
    {"drive", true},  {"chdir", true}, {"utf8", false},    {"html", false}, {"json", false},
    {"quiet", false}, {"help", false}, {"version", false}, {"jobs", true},  {"strict", false},
    {"title", true},  {"zip", false},  {"site", false},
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
  base::EndRun(exitstatus::kUsage);
}

[[noreturn]] void ShowHelp() {
  WriteUsageScreen();
  for (std::string_view line : kLongOptionLines) PlainLine(line);
  base::EndRun(exitstatus::kComplete);
}

[[noreturn]] void ShowVersion() {
  PlainLine("VESKARIN v" + std::string(base::kVersion));
  base::EndRun(exitstatus::kComplete);
}

// A mistake on the command line that is not the board's own (those end
// with the usage screen or the start-up form): one line on standard error,
// status 1, nothing read or written. A typo in a crontab must not publish
// the wrong listing.
[[noreturn]] void UsageError(const std::string& line) {
  platform::WarnLine("veskarin: " + line);
  base::EndRun(exitstatus::kUsage);
}

// How many single-character edits turn `a` into `b`.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known long option nearest to `name`, when one is near enough to be
// what was meant; null otherwise. Case does not count here (--HTML is
// meant as --html), though the options themselves are lower case only.
const LongOption* NearestOption(std::string_view name) {
  const std::string upper = base::AsciiUpper(name);
  const LongOption* nearest = nullptr;
  size_t best = 3;  // at most two edits
  for (const LongOption& option : kLongOptions) {
    const size_t distance = EditDistance(upper, base::AsciiUpper(option.name));
    if (distance < best) {
      best = distance;
      nearest = &option;
    }
  }
  return nearest;
}

const LongOption* FindOption(std::string_view name) {
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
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
  const std::string_view text = std::string_view(arg).substr(2);
  const size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const bool has_value = equals != std::string_view::npos;
  const std::string_view value = has_value ? text.substr(equals + 1) : std::string_view();
  const LongOption* option = FindOption(name);
  if (option == nullptr) {
    const LongOption* nearest = NearestOption(name);
    UsageError("unknown option " + arg +
               (nearest != nullptr ? " (did you mean --" + std::string(nearest->name) + "?)" : std::string()));
  }
  if (!option->takes_value && has_value) UsageError("--" + std::string(name) + " takes no value: " + arg);
  if (option->takes_value && (!has_value || value.empty())) {
    UsageError("--" + std::string(name) + " needs a value: --" + std::string(name) +
               (name == "drive"   ? "=C:DIR"
                : name == "jobs"  ? "=N"
                : name == "title" ? "=TEXT"
                                  : "=DIR"));
  }
  if (name == "help") ShowHelp();
  if (name == "version") ShowVersion();
  if (name == "utf8") options.Utf8 = true;
  if (name == "html") options.Html = true;
  if (name == "json") options.Json = true;
  if (name == "site") options.Site = true;
  if (name == "quiet") options.Quiet = true;
  if (name == "strict") options.Strict = true;
  if (name == "zip") options.Zip = true;
  if (name == "chdir") options.ChangeDirectory = std::string(value);
  if (name == "title") options.Title = std::string(value);
  if (name == "jobs") {
    // A whole number of threads, 1 for none beside the run.
    int jobs = 0;
    for (const char c : value) {
      if (c < '0' || c > '9' || jobs > 1000) UsageError("--jobs takes a number of threads from 1 to 1024, not " + arg);
      jobs = jobs * 10 + (c - '0');
    }
    if (jobs < 1 || jobs > 1024) UsageError("--jobs takes a number of threads from 1 to 1024, not " + arg);
    options.Jobs = jobs;
  }
  if (name == "drive" && !ReadDriveOption(value, options)) {
    UsageError("--drive takes a drive letter, a colon and a host directory (--drive=C:DIR), not " + arg);
  }
}

// The single-dash spelling of a long option (-html, -drive=C:DIR) where a
// board switch stands would be read as that switch (-html as /H:ml, a
// header named ML): it is refused, naming the long option.
void RefuseSingleDashOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return;
  const std::string_view name =
      std::string_view(arg).substr(1, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 1);
  if (FindOption(name) != nullptr) UsageError(arg + " is not a switch (did you mean -" + arg + "?)");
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
  switch (base::AsciiUpper(arg[1])) {
    case 'A': options.AreaTotals = false; break;
    case 'D': options.DownloadInfo = true; break;
    case 'E': options.ExtendedDescs = false; break;
    case 'F': options.FooterFile.typed = value; break;
    case 'H': options.HeaderFile.typed = value; break;
    case 'I':
      options.IncludeFile.typed = value;
      options.IncludeActive = true;
      break;
    case 'K': options.RawText = true; break;
    case 'N': options.NewOnly = true; break;
    case 'T': options.TopList = true; break;
    case 'U': options.UploadInfo = true; break;
    case 'X':
      options.AvoidFile.typed = value;
      options.AvoidActive = true;
      break;
    case 'Y':
      options.TopCount =
          ReadNumber(value, number) && number >= 2 && number <= 50 ? static_cast<int16_t>(number) : int16_t{10};
      break;
    case 'Z':
      options.NewDays =
          ReadNumber(value, number) && number >= 0 && number <= 32767 ? static_cast<int16_t>(number) : int16_t{7};
      break;
    default: break;
  }
}

// --- Arguments the command line ignores ---

// The switches that name a file, and what goes unread when they name none.
const char* UnreadWithoutName(char letter) {
  switch (letter) {
    case 'X': return "so no area is avoided";
    case 'I': return "so no include list is read and every area is listed";
    case 'H': return "so no header file is copied";
    case 'F': return "so no footer file is copied";
    default: return nullptr;
  }
}

bool IsSwitch(const std::string& arg) { return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-'); }

bool NamesSwitch(char letter) {
  return std::string_view("ADEFHIKNTUXYZ").find(base::AsciiUpper(letter)) != std::string_view::npos;
}

// A value switch given without its value (/X, -y:), whose value the next
// argument most likely is.
bool LacksValue(const std::string& arg) {
  return IsSwitch(arg) && arg.size() <= 3 &&
         std::string_view("XIHFYZ").find(base::AsciiUpper(arg[1])) != std::string_view::npos;
}

// The line for standard error when argument `at` of `args` (the two file
// names first, then the switches; `at` is 2 or more) is one the run ignores, naming it
// and, where it is plain, the spelling meant; empty for an argument that
// acts. What acts is decided by ReadSwitch alone: these lines only say so.
std::string IgnoredArgumentLine(const std::vector<const std::string*>& args, size_t at) {
  const std::string& arg = *args[at];
  const std::string* before = at > 2 ? args[at - 1] : nullptr;
  const std::string* after = at + 1 < args.size() ? args[at + 1] : nullptr;
  const std::string ignored = arg + ": argument ignored; ";
  if (!IsSwitch(arg)) {
    if (arg.empty()) return "an empty argument is ignored";
    if (before != nullptr && LacksValue(*before)) {
      const std::string given = before->substr(0, 2);
      const bool names_file = UnreadWithoutName(base::AsciiUpper(given[1])) != nullptr;
      return ignored + given + (names_file ? " takes its file as " : " takes its number as ") + given + ":" + arg;
    }
    if (arg == "/" || arg == "-") return ignored + "a switch is / or - and a letter, such as /U";
    if (NamesSwitch(arg[0]) && (arg.size() == 1 || arg[1] == ':')) {
      return ignored + "a switch begins with / or - (/" + arg + ")";
    }
    return ignored + "the listing and the board's directory are named already, and a switch begins with / or -";
  }
  const char letter = base::AsciiUpper(arg[1]);
  if (arg[0] == '-' && arg[1] == '-') return ignored + "after -- no long option is read";
  if (!NamesSwitch(letter)) {
    return ignored + std::string(1, arg[1]) + " names no switch (veskarin --help lists them)";
  }
  const char* unread = UnreadWithoutName(letter);
  if (unread == nullptr || arg.size() > 3) return std::string();
  for (size_t later = at + 1; later < args.size(); ++later) {
    if (IsSwitch(*args[later]) && base::AsciiUpper((*args[later])[1]) == letter) return ignored + "it names no file";
  }
  const bool named_next = after != nullptr && !after->empty() && !IsSwitch(*after);
  return ignored + "it names no file, " + unread + (named_next ? "" : " (" + arg.substr(0, 2) + ":<file>)");
}

// A name is a String[255]: a longer one keeps its first 255 characters. The
// upper-cased form is what messages show.
void SetShown(options::FileName& name) {
  if (name.typed.size() > base::kMaxText) name.typed.resize(base::kMaxText);
  name.shown = base::AsciiUpper(name.typed);
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& args, Options& options) {
  // Long options may stand anywhere, and "--" ends them; the other
  // arguments are the two file names and then the board's switches.
  std::vector<const std::string*> others;
  bool long_options_ended = false;
  for (const std::string& arg : args) {
    if (!long_options_ended && arg == "--") {
      long_options_ended = true;
    } else if (!long_options_ended && arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
      ReadLongOption(arg, options);
    } else {
      others.push_back(&arg);
    }
  }
  for (size_t i = 2; i < others.size(); ++i) RefuseSingleDashOption(*others[i]);
  if (others.size() < 2) ShowUsage();
  options.OutputFile.typed = *others[0];
  options.DataPath.typed = *others[1];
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
  // The last /X and /I as typed, for the line that refuses the two together.
  std::string avoid_switch;
  std::string include_switch;
  for (size_t i = 2; i < others.size(); ++i) {
    const std::string& arg = *others[i];
    ReadSwitch(arg, options);
    if (arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-')) {
      if (base::AsciiUpper(arg[1]) == 'X') avoid_switch = arg;
      if (base::AsciiUpper(arg[1]) == 'I') include_switch = arg;
    }
  }
  for (options::FileName* name : {&options.AvoidFile, &options.IncludeFile, &options.HeaderFile, &options.FooterFile}) {
    SetShown(*name);
  }
  std::vector<std::string> ignored;
  for (size_t i = 2; i < others.size(); ++i) {
    std::string line = IgnoredArgumentLine(others, i);
    if (!line.empty()) ignored.push_back("veskarin: " + line);
  }
  if (int{options.Utf8} + int{options.Html} + int{options.Json} + int{options.Site} > 1) {
    UsageError("--utf8, --html, --json and --site exclude one another: give one of them");
  }
  if (options.Site && dospath::IsStandardOutput(options.OutputFile.typed)) {
    UsageError("--site writes a directory of pages; standard output holds none: give the site's directory");
  }
  if (options.Site && options.Zip) {
    UsageError("--zip archives one listing file; a site is a directory of them (each page has a .gz copy)");
  }
  if (options.Zip) {
    if (dospath::IsStandardOutput(options.OutputFile.typed)) {
      UsageError(
          "--zip writes the archive beside the listing file; a listing on standard output has none: "
          "give the listing a file name");
    }
    options.ZipFile = options::FileName{archive::ArchiveName(options.OutputFile.typed),
                                        archive::ArchiveName(options.OutputFile.shown)};
  }
  if (options.AvoidActive && options.IncludeActive) {
    console::FailStartup("You may only use /X or /I, not both.", exitstatus::kUsage,
                         "veskarin: " + avoid_switch + " and " + include_switch +
                             ": an avoid list and an include list exclude one another; give one of them");
  }
  // Said only once the command line stands: a run it ends says why instead.
  for (const std::string& line : ignored) {
    platform::WarnLine(line);
    console::NoteProblem();
  }
}

}  // namespace run
