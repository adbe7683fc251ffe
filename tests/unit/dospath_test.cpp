// The DOS path lookups: how long a directory's scan answers for what it
// holds and lacks, and directories whose names differ only in case.

#include "dospath/dospath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

// The host's clock, ahead by as much as a test wants.
int64_t g_clock_ahead = 0;
int64_t ClockAhead() { return platform::HostFileClock() + g_clock_ahead; }

// A fresh directory per test, mapped as drive C:, with the lookups as at
// start-up.
class DosPathLookups : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      root = fs::temp_directory_path() / ("veskarin-dospath-" + std::to_string(random()));
    } while (!fs::create_directory(root));
    platform::ResetForNextRun();
    dospath::Reset();
    dospath::MapDrive('C', root.string());
  }
  void TearDown() override {
    dospath::Reset();
    g_clock_ahead = 0;
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Opens a DOS path in a turn of its own, as the area pass does.
  int OpenInNewTurn(const std::string& dos_path) {
    dospath::StartLookupTurn();
    const int error = dospath::OpenRead(file, dos_path);
    platform::CloseRead(file);
    return error;
  }
  // Dates the scans as if the directories had last changed `seconds` ago.
  void ChangedSecondsAgo(int seconds) {
    g_clock_ahead = int64_t{seconds} * 1000000000;
    dospath::SetClockForTesting(ClockAhead);
  }
  fs::path root;
  platform::InputFile file;
};

// A board of lower-case files in one directory: every lookup needs what a
// scan of it holds.
TEST_F(DosPathLookups, AMissingNameInAnUnchangedDirectoryCostsNoScan) {
  fs::create_directory(root / "files");
  for (const char* name : {"a.fb", "b.fb", "c.fb"}) WriteFile(root / "files" / name);
  ChangedSecondsAgo(10);
  ASSERT_EQ(OpenInNewTurn("C:\\FILES\\A.FB"), 0);
  const dospath::HostCalls first = dospath::HostCallsForTesting();
  for (const char* area : {"A", "B", "C", "A"}) {
    SCOPED_TRACE(area);
    EXPECT_EQ(OpenInNewTurn(std::string("C:\\FILES\\") + area + ".FB"), 0);
    EXPECT_EQ(OpenInNewTurn(std::string("C:\\FILES\\") + area + ".FBE"), dos::kFileNotFound);
  }
  const dospath::HostCalls last = dospath::HostCallsForTesting();
  EXPECT_EQ(last.scans, first.scans);
  // One look at the directory's times a turn, and no more.
  EXPECT_EQ(last.times - first.times, 8u);
}

// A scan answers for its directory only while the directory's times stay as
// they were, and only when it was taken well after they last changed. The
// file is looked for in three turns, the last after it may have been made.
TEST_F(DosPathLookups, AScanAnswersOnlyWhileItsDirectoryIsUnchanged) {
  struct Case {
    const char* note;
    int changed_seconds_ago;  // when the directory last changed, as the scans are dated
    bool make_the_file;       // the missing file is made before the last lookup
    int expected;             // what the last lookup finds
    uint64_t scans;           // and how many scans it takes
  };
  const Case cases[] = {
      {"unchanged and settled: the scan answers", 10, false, dos::kFileNotFound, 0},
      {"a file made during the run is found", 10, true, 0, 1},
      {"scanned in the same 2 s as the last change: scanned again", 1, false, dos::kFileNotFound, 1},
      {"made in the same 2 s: found", 1, true, 0, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    dospath::Reset();
    dospath::MapDrive('C', root.string());
    ChangedSecondsAgo(row.changed_seconds_ago);
    fs::remove_all(root / "area");
    fs::create_directory(root / "area");
    WriteFile(root / "area" / "area.fb");
    ASSERT_EQ(OpenInNewTurn("C:\\AREA\\AREA.FBE"), dos::kFileNotFound);
    ASSERT_EQ(OpenInNewTurn("C:\\AREA\\AREA.FBE"), dos::kFileNotFound);
    if (row.make_the_file) WriteFile(root / "area" / "area.fbe");
    const uint64_t scans = dospath::HostCallsForTesting().scans;
    EXPECT_EQ(OpenInNewTurn("C:\\AREA\\AREA.FBE"), row.expected);
    EXPECT_EQ(dospath::HostCallsForTesting().scans - scans, row.scans);
  }
}

// A backup unpacked in another case beside the board's own directories:
// each directory that matches a component is tried before a path counts as
// missing, and one that is missing everywhere is named as the first try
// resolved it.
TEST_F(DosPathLookups, DirectoriesThatDifferOnlyInCaseAreEachTried) {
  fs::create_directories(root / "FILES" / "UTILS");
  fs::create_directories(root / "files" / "comms");
  fs::create_directories(root / "Files" / "games");
  WriteFile(root / "FILES" / "UTILS" / "UTILS.FB");
  WriteFile(root / "files" / "comms" / "comms.fb");
  WriteFile(root / "Files" / "games" / "games.fb");
  WriteFile(root / "fILES");  // a file of the name leads nowhere
  struct Case {
    const char* dos_path;
    int expected;
    std::string host_path;  // where the open went
  };
  const std::string at = root.string() + "/";
  const Case cases[] = {
      {"C:\\FILES\\COMMS\\COMMS.FB", 0, at + "files/comms/comms.fb"},
      {"C:\\FILES\\UTILS\\UTILS.FB", 0, at + "FILES/UTILS/UTILS.FB"},
      {"C:\\FILES\\GAMES\\GAMES.FB", 0, at + "Files/games/games.fb"},
      {"C:\\FILES\\COMMS\\COMMS.FBE", dos::kPathNotFound, at + "FILES/COMMS/COMMS.FBE"},
      {"C:\\FILES\\UTILS\\UTILS.FBE", dos::kFileNotFound, at + "FILES/UTILS/UTILS.FBE"},
      {"C:\\FILES\\NONE\\NONE.FB", dos::kPathNotFound, at + "FILES/NONE/NONE.FB"},
      {"C:\\FILES\\COMMS\\", dos::kAccessDenied, at + "files/comms/"},
  };
  for (int round = 0; round < 2; ++round) {  // the second with the scans kept
    for (const Case& row : cases) {
      SCOPED_TRACE(row.dos_path);
      EXPECT_EQ(OpenInNewTurn(row.dos_path), row.expected);
      EXPECT_EQ(file.failure.host_path, row.host_path);
      if (row.expected != dos::kPathNotFound && row.expected != dos::kFileNotFound) {
        EXPECT_EQ(dospath::HostPath(row.dos_path), row.host_path);
      }
    }
  }
}

}  // namespace
