// Runs the whole program on a small board made from the input (see
// board_input.h): FAREAS.DAT, one area's .FB and .FBE, a list file and a
// header file, written into a directory of its own under the system's
// temporary directory. Every end of a run is an exit status; what counts as
// a bug is a crash, a sanitizer report, or a run that leaves the board
// directory other than a run must leave it:
//   - no temporary listing is left behind, whatever the status;
//   - a listing exists after status 0 and none after any other status
//     (none existed before the run);
//   - the console shows no raw control byte, only the line ends (and, in
//     the colour runs, well-formed escape sequences);
//   - the run leaves no file of the board open.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "board_input.h"
#include "hostdata/records.h"
#include "main/run.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using namespace fuzzboard;

namespace {

constexpr size_t kAreaRecordSize = hostdata::kAreaRecordSize;
constexpr size_t kDirectoryOffset = hostdata::offsets::kAreaDirectory;
constexpr size_t kMaxDirectory = kAreaRecordSize - kDirectoryOffset - 1;
constexpr size_t kBaseNameOffset = hostdata::offsets::kAreaBaseName;
const char kBaseName[] = "AREA";

struct Sandbox {
  fs::path dir;
  std::string dir_text;  // with a trailing "/"
  std::string console;
  std::string errors;  // standard error's lines
};

Sandbox* g_sandbox = nullptr;

void RemoveSandbox() {
  if (g_sandbox != nullptr) {
    std::error_code ignored;
    fs::remove_all(g_sandbox->dir, ignored);
  }
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_board: %s\n", what);
  std::abort();
}

Sandbox& TheSandbox() {
  if (g_sandbox != nullptr) return *g_sandbox;
  g_sandbox = new Sandbox;
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  // The directory goes into AreaRecord.Directory, which holds 82 characters.
  if (base.string().size() > 40) base = "/tmp";
  for (;;) {
    g_sandbox->dir = base / ("veskarin-fuzz-" + std::to_string(random() % 1000000000u));
    if (fs::create_directory(g_sandbox->dir)) break;
  }
  g_sandbox->dir_text = g_sandbox->dir.string() + "/";
  std::atexit(RemoveSandbox);
  platform::SetConsoleCaptureForTesting(&g_sandbox->console, false);
  // Standard error's lines are the program's business, not the fuzzer's log.
  platform::SetErrorCaptureForTesting(&g_sandbox->errors);
  return *g_sandbox;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write the board");
}

// Points an area record at the sandbox's .FB and .FBE pieces.
void ForceDirectory(std::string& fareas, size_t record, const std::string& dir_text) {
  const size_t start = record * kAreaRecordSize;
  if (fareas.size() < start + kAreaRecordSize) fareas.resize(start + kAreaRecordSize, '\0');
  fareas[start + kBaseNameOffset] = static_cast<char>(sizeof kBaseName - 1);
  fareas.replace(start + kBaseNameOffset + 1, sizeof kBaseName - 1, kBaseName);
  const size_t length = std::min<size_t>(dir_text.size(), kMaxDirectory);
  fareas[start + kDirectoryOffset] = static_cast<char>(length);
  fareas.replace(start + kDirectoryOffset + 1, length, dir_text.substr(0, length));
}

std::vector<std::string> Arguments(const BoardInput& in, const Sandbox& box) {
  std::vector<std::string> args = {box.dir_text + "OUT.TXT", box.dir_text};
  const uint8_t s = in.switches;
  if (s & kUploadInfo) args.push_back("/U");
  if (s & kDownloadInfo) args.push_back("/D");
  if (s & kTopList) args.push_back("/T");
  if (s & kNoExtended) args.push_back("/E");
  if (s & kNewOnly) args.push_back("/N");
  if (s & kNoAreaTotals) args.push_back("/A");
  if (s & kRawText) args.push_back("-K");
  if (s & kHeaderFooter) {
    args.push_back("/H:" + box.dir_text + "HEADER.TXT");
    args.push_back("/F:" + box.dir_text + "HEADER.TXT");
  }
  const std::string number = std::to_string(static_cast<int8_t>(in.number));
  if (in.extras & kTopCount) args.push_back("/Y:" + number);
  if (in.extras & kNewDays) args.push_back("/z:" + number);
  switch (in.extras & kListMask) {
    case 1: args.push_back("/X:" + box.dir_text + "AREAS.LST"); break;
    case 2: args.push_back("/I:" + box.dir_text + "AREAS.LST"); break;
    case 3: args.push_back("/X:"); break;
    default: break;
  }
  switch ((in.extras >> kEncodingShift) & 3) {
    case 1: args.push_back("--utf8"); break;
    case 2: args.push_back("--html"); break;
    case 3:
      args.push_back("--json");
      args.push_back("--quiet");
      break;
    default: break;
  }
  return args;
}

// True when the process holds a file of the board directory open. Only
// those count: the fuzzer's own threads open and close files of their own.
bool HoldsBoardFile(const std::string& dir_text) {
  std::error_code error;
  fs::directory_iterator it("/proc/self/fd", error);
  if (error) return false;  // not Linux: no check
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const fs::path target = fs::read_symlink(it->path(), error);
    if (!error && target.string().rfind(dir_text, 0) == 0) return true;
  }
  return false;
}

void CheckConsole(const std::string& console) {
  for (const char c : console) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\n') Fail("a raw control byte reached the console");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sandbox& box = TheSandbox();
  BoardInput in = ParseBoardInput(data, size);

  if (in.present[kFareas]) {
    const size_t records = (in.pieces[kFareas].size() + kAreaRecordSize - 1) / kAreaRecordSize;
    if (in.extras & kForceEveryDir) {
      for (size_t r = 0; r < records; ++r) ForceDirectory(in.pieces[kFareas], r, box.dir_text);
    } else if (in.extras & kForceFirstDir) {
      ForceDirectory(in.pieces[kFareas], 0, box.dir_text);
    }
  }
  const char* const names[kPieceCount] = {"FAREAS.DAT", "AREA.FB", "AREA.FBE", "AREAS.LST", "HEADER.TXT"};
  std::set<std::string> written;
  for (int p = 0; p < kPieceCount; ++p) {
    if (!in.present[p]) continue;
    WriteFile(box.dir / names[p], in.pieces[p]);
    written.insert(names[p]);
  }

  box.console.clear();
  box.errors.clear();
  const std::vector<std::string> args = Arguments(in, box);
  const int status = run::RunProgram(args);
  // FUZZ_BOARD_SHOW=1 shows each run, to look at a crash or a seed.
  static const bool show = std::getenv("FUZZ_BOARD_SHOW") != nullptr;
  if (show) {
    for (const std::string& arg : args) std::fprintf(stderr, "%s ", arg.c_str());
    std::fprintf(stderr, "\n%s[status %d]\n", box.console.c_str(), status);
  }

  bool listing = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(box.dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "OUT.TXT") {
      listing = true;
    } else if (written.count(name) == 0) {
      Fail("the run left a file behind in the board directory");
    }
  }
  if (status == 0 && !listing) Fail("a complete run left no listing");
  if (status != 0 && listing) Fail("a run that failed left a listing");
  CheckConsole(box.console);

  if (HoldsBoardFile(box.dir_text)) Fail("the run left a file of the board open");

  for (const fs::directory_entry& entry : fs::directory_iterator(box.dir)) fs::remove_all(entry.path());
  return 0;
}
