// The file side of the platform layer and the DOS path lookups above it:
// DOS paths on a case-sensitive host, buffered reads of record files, and
// the listing that replaces the old one only when it is complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "base/strings.h"
#include "dospath/dospath.h"
#include "main/run_end.h"
#include "placement/placement.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Folds a to z and leaves other bytes alone, whatever the locale, so a name with bytes above 0x7F
// keeps them.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Replaces what the file held. The stream closes on return, so an open that follows sees all the
// bytes.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state of the layer and of the lookups above it as a new run finds it.
void NextRun() {
  // Both layers keep state between calls, such as drive mappings and directory listings, so both
  // have to be reset. Otherwise a test could resolve names from the lookups of the one before it.
  platform::ResetForNextRun();
  dospath::Reset();
}

// A fresh directory per test, and the layer's state as at start-up.
class PlatformFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // create_directory returns false when the directory exists already, so the loop draws numbers
    // until it has made a directory of its own. That makes it right for TearDown to delete the
    // whole tree.
    do {
      root = fs::temp_directory_path() / ("veskarin-platform-" + std::to_string(random()));
    } while (!fs::create_directory(root));
    NextRun();
  }
  void TearDown() override {
    // A capture may point at `captured` or at a string of the test, so it is taken back before the
    // fixture is destroyed.
    platform::SetConsoleCaptureForTesting(nullptr, false);
    NextRun();
    // The overload with an error code keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // One object goes through Begin, Write and then Commit or EndTheRun. As a member it can also be
  // used for several listings in turn within a test.
  placement::Listing listing;
  // Joins as plain text, so a trailing slash or a backslash in `relative` reaches the lookup as
  // written.
  std::string At(const std::string& relative) const { return root.string() + "/" + relative; }
  std::vector<std::string> Entries(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before they are compared. The
    // tests use the result to show that no working file is left beside the listing.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root;
  std::string captured;  // console output, for the tests that capture it
};

// --- Paths ---

TEST_F(PlatformFiles, DosPathsFindHostNamesOfAnyCase) {
  fs::create_directories(root / "Bbs" / "FILES");
  WriteFile(root / "Bbs" / "fareas.dat", "");
  WriteFile(root / "Bbs" / "FILES" / "Area1.FB", "");
  WriteFile(root / "Bbs" / "\xc3\xa9t\xc3\xa9.fb", "");  // "été.fb" in UTF-8
  fs::create_directory(root / "Mixed");
  WriteFile(root / "Mixed" / "data.txt", "");
  WriteFile(root / "Mixed" / "DATA.TXT", "");
  WriteFile(root / "Mixed" / "Out.txt", "");
  // The whole root is upper-cased, so the components above the test's own directory must be found
  // in another case too.
  const std::string dos_root = Upper(root.string());

  struct Case {
    const char* note;
    std::string dos_path;
    std::string expected;
  };
  // An exact name is preferred; failing that, a match in another case is taken, and of several the
  // first by byte value: "D" (0x44) comes before "d" (0x64), so Data.Txt finds DATA.TXT. 0x82 is
  // the small accented e in code page 437 and finds the UTF-8 name, but 0x90 is its capital, which
  // is not folded and comes back unchanged. When a component is missing, the part before it is
  // still resolved.
  const Case cases[] = {
      {"upper-cased data path finds lower-case names", dos_root + "\\BBS\\FAREAS.DAT", At("Bbs/fareas.dat")},
      {"trailing backslash names a directory", dos_root + "\\BBS\\FILES\\", At("Bbs/FILES/")},
      {"doubled backslash is one separator", dos_root + "\\BBS\\\\FILES\\AREA1.FB", At("Bbs/FILES/Area1.FB")},
      {"exact name wins over another case", At("Mixed/DATA.TXT"), At("Mixed/DATA.TXT")},
      {"exact name wins, other order", At("Mixed/data.txt"), At("Mixed/data.txt")},
      {"typed name exactly as typed", At("Mixed/Out.txt"), At("Mixed/Out.txt")},
      {"typed name in another case", At("Mixed/OUT.TXT"), At("Mixed/Out.txt")},
      {"several matches: first in byte order", At("Mixed/Data.Txt"), At("Mixed/DATA.TXT")},
      {"code page 437 name finds its UTF-8 form", dos_root + "\\BBS\\\x82T\x82.FB", At("Bbs/\xc3\xa9t\xc3\xa9.fb")},
      {"only A to Z are folded", dos_root + "\\BBS\\\x90T\x90.FB", At("Bbs/\x90T\x90.FB")},
      {"missing component comes back as given", dos_root + "\\NOPE\\FILE.TXT", At("NOPE/FILE.TXT")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    EXPECT_EQ(dospath::HostPath(row.dos_path), row.expected);
  }
}

TEST_F(PlatformFiles, RelativePathResolvesFromCurrentDirectory) {
  fs::create_directory(root / "bbs");
  WriteFile(root / "bbs" / "fareas.dat", "");
  const fs::path before = fs::current_path();
  // The current directory belongs to the whole process, so it is put back right after the lookup.
  // The result stays relative, with no root in front.
  fs::current_path(root);
  const std::string host = dospath::HostPath("BBS\\FAREAS.DAT");
  fs::current_path(before);
  EXPECT_EQ(host, "bbs/fareas.dat");
}

TEST_F(PlatformFiles, DriveLettersNeedAMapping) {
  fs::create_directories(root / "tg" / "files");
  WriteFile(root / "tg" / "fareas.dat", "x");
  // A mapping given with a small letter serves both "C:" and "c:". A path with no backslash after
  // the colon, as in c:FAREAS.DAT, starts at the mapped directory as well.
  dospath::MapDrive('c', At("tg"));

  EXPECT_EQ(dospath::HostPath("C:\\FILES\\"), At("tg/files/"));
  EXPECT_EQ(dospath::HostPath("c:FAREAS.DAT"), At("tg/fareas.dat"));
  EXPECT_EQ(dospath::FirstUnmappedDrive(), 0);

  platform::InputFile file;
  EXPECT_EQ(dospath::OpenRead(file, "D:\\TG\\FAREAS.DAT"), dos::kPathNotFound);
  EXPECT_EQ(dospath::OpenRead(file, "E:\\FAREAS.DAT"), dos::kPathNotFound);
  // Two unmapped drives were tried; the first one, D, is kept and E does not replace it.
  EXPECT_EQ(dospath::FirstUnmappedDrive(), 'D');

  NextRun();
  EXPECT_EQ(dospath::FirstUnmappedDrive(), 0);
  // The reset dropped the mapping too, so the C: that worked above now fails like any unmapped
  // drive.
  EXPECT_EQ(dospath::OpenRead(file, "C:\\FAREAS.DAT"), dos::kPathNotFound);
}

// The directory listings are kept for the run; a new run sees new files.
TEST_F(PlatformFiles, NextRunSeesFilesCreatedSinceTheLast) {
  const std::string dos_path = Upper(root.string()) + "\\FAREAS.DAT";
  // The name is not there yet, so it comes back in upper case, and the directory's listing is now
  // held. NextRun below is what lets the second lookup find the small-letter name.
  EXPECT_EQ(dospath::HostPath(dos_path), At("FAREAS.DAT"));
  WriteFile(root / "fareas.dat", "");
  NextRun();
  EXPECT_EQ(dospath::HostPath(dos_path), At("fareas.dat"));
}

// --- Read-only files ---

std::string Pattern(size_t size) {
  // i * 7 alone repeats after 256 bytes; adding i / 251 shifts the sequence slowly, so data read
  // from a wrong offset shows. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xff, which is 1.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

TEST_F(PlatformFiles, ReadsCrossBufferBoundariesAndStopShortAtTheEnd) {
  platform::InputFile file;
  WriteFile(root / "probe", "");
  ASSERT_EQ(dospath::OpenRead(file, At("probe")), 0);
  // The size is taken from an opened file instead of being written here, so the offsets below
  // follow the layer's buffer if it changes. The empty probe file is opened just for that.
  const size_t buffer = file.buffer_size;
  const size_t size = 3 * buffer + 77;
  const std::string bytes = Pattern(size);
  WriteFile(root / "AREA.FB", bytes);
  ASSERT_EQ(dospath::OpenRead(file, At("AREA.FB")), 0);
  EXPECT_EQ(file.size, static_cast<int64_t>(size));

  // Record by record, as the area pass reads a .FB file.
  std::string record(145, '\0');
  size_t offset = 0;
  for (; offset + 145 <= size; offset += 145) {
    ASSERT_EQ(platform::ReadBytes(file, static_cast<int64_t>(offset), record.data(), 145), 145);
    ASSERT_EQ(record, bytes.substr(offset, 145)) << "record at " << offset;
  }
  // What is left after the last whole record is shorter than 145 bytes. It comes back as a count,
  // not as an error, and callers tell an incomplete record by that count.
  EXPECT_EQ(platform::ReadBytes(file, static_cast<int64_t>(offset), record.data(), 145),
            static_cast<int64_t>(size - offset));

  struct Case {
    const char* note;
    int64_t offset;
    size_t length;
    int64_t expected;
  };
  // Reads at or past the end and at a negative offset all give 0. The last row shows that such a
  // read leaves the file usable at earlier offsets.
  const Case cases[] = {
      {"straddles the first buffer's end", static_cast<int64_t>(buffer) - 10, 20, 20},
      {"whole file in one read", 0, size, static_cast<int64_t>(size)},
      {"runs past the end", static_cast<int64_t>(size) - 5, 10, 5},
      {"starts at the end", static_cast<int64_t>(size), 10, 0},
      {"starts beyond the end", static_cast<int64_t>(size) + 1000, 10, 0},
      {"negative offset", -1, 10, 0},
      {"back to the start after the end", 3, 4, 4},
  };
  std::string out(size, '\0');
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    ASSERT_EQ(platform::ReadBytes(file, row.offset, out.data(), row.length), row.expected);
    // Rows that expect 0 bytes are not compared: substr throws when its start lies beyond the
    // string, as it would for size + 1000 or for -1 turned into a size_t.
    if (row.expected > 0) {
      EXPECT_EQ(out.substr(0, row.expected), bytes.substr(row.offset, row.expected));
    }
  }

  // Reopening keeps the buffer: reading a record allocates nothing.
  const unsigned char* kept = file.buffer.get();
  ASSERT_EQ(dospath::OpenRead(file, At("AREA.FB")), 0);
  EXPECT_EQ(file.buffer.get(), kept);
  EXPECT_EQ(platform::CloseRead(file), 0);
  // Closing a file that is already closed also returns 0, so a caller need not track whether it
  // did so.
  EXPECT_EQ(platform::CloseRead(file), 0);
}

TEST_F(PlatformFiles, FileTruncatedWhileOpenGivesShortReads) {
  platform::InputFile file;
  WriteFile(root / "probe", "");
  ASSERT_EQ(dospath::OpenRead(file, At("probe")), 0);
  const size_t buffer = file.buffer_size;
  WriteFile(root / "AREA.FB", Pattern(4 * buffer));
  ASSERT_EQ(dospath::OpenRead(file, At("AREA.FB")), 0);
  std::string record(145, '\0');
  // This read comes before the file shrinks, so the layer has already seen the old size of four
  // buffers.
  ASSERT_EQ(platform::ReadBytes(file, 0, record.data(), 145), 145);

  fs::resize_file(root / "AREA.FB", buffer + 100);
  // The file now ends at buffer + 100, so a read from buffer + 50 finds 50 bytes. The count
  // follows what is on disk, not the size seen at opening, and a read beyond the new end gives 0.
  EXPECT_EQ(platform::ReadBytes(file, static_cast<int64_t>(buffer) + 50, record.data(), 145), 50);
  EXPECT_EQ(platform::ReadBytes(file, 2 * static_cast<int64_t>(buffer), record.data(), 145), 0);
  EXPECT_EQ(platform::CloseRead(file), 0);
}

// An area's files read ahead on a worker: looked up in lookups of its
// own, held whole without a descriptor, and handed to the run's file.
TEST_F(PlatformFiles, FileHeldWholeReadsAsTheOpenFileDid) {
  fs::create_directory(root / "files");
  const std::string bytes = Pattern(1000);
  WriteFile(root / "files" / "area.fb", bytes);
  dospath::MapDrive('c', root.string());
  // The drive is mapped before these lookups are made, and they resolve C: as the run's own do.
  dospath::OwnLookups ahead = dospath::NewLookups();
  dospath::StartLookupTurn(*ahead);

  platform::InputFile loaded;
  ASSERT_EQ(dospath::OpenRead(*ahead, loaded, "C:\\FILES\\AREA.FB"), 0);
  const unsigned char* first = nullptr;
  // The peek reports all 1000 bytes, the condition for holding the file. HoldWhole then gives up
  // the descriptor, so the handle is negative, while the host path stays available in `failure`.
  ASSERT_EQ(platform::PeekBytes(loaded, 0, first), 1000);
  ASSERT_TRUE(platform::HoldWhole(loaded));
  EXPECT_LT(loaded.handle, 0);
  EXPECT_EQ(loaded.failure.host_path, At("files/area.fb"));

  platform::InputFile file;
  // The contents pass from `loaded` to `file`: `loaded` no longer holds anything, and `file`
  // answers reads at any offset, short ones at the end included, though no file was opened through
  // it.
  platform::TakeHeld(file, loaded, platform::ReadPattern::kJumps);
  EXPECT_FALSE(loaded.held);
  EXPECT_EQ(file.size, 1000);
  std::string out(200, '\0');
  EXPECT_EQ(platform::ReadBytes(file, 900, out.data(), 145), 100);
  EXPECT_EQ(out.substr(0, 100), bytes.substr(900));
  EXPECT_EQ(platform::ReadBytes(file, 1000, out.data(), 145), 0);
  EXPECT_EQ(platform::ReadBytes(file, 0, out.data(), 145), 145);
  EXPECT_EQ(out.substr(0, 145), bytes.substr(0, 145));
  EXPECT_EQ(platform::CloseRead(file), 0);
  // After the close a read returns the negative DOS number, which keeps a closed file apart from
  // the 0 that means end of file.
  EXPECT_EQ(platform::ReadBytes(file, 0, out.data(), 145), -dos::kInvalidHandle);

  // Only a file its buffer holds exactly is held: not one larger than the
  // buffer, nor one that grew after it was opened.
  WriteFile(root / "files" / "large.fb", Pattern(3 * file.buffer_size));
  dospath::StartLookupTurn(*ahead);
  ASSERT_EQ(dospath::OpenRead(*ahead, loaded, "C:\\FILES\\LARGE.FB"), 0);
  ASSERT_GT(platform::PeekBytes(loaded, 0, first), 0);
  // A refused hold gives up the descriptor as well, so the large file is neither open nor held
  // afterwards.
  EXPECT_FALSE(platform::HoldWhole(loaded));
  EXPECT_LT(loaded.handle, 0);
  EXPECT_FALSE(loaded.held);
  ASSERT_EQ(dospath::OpenRead(*ahead, loaded, "C:\\FILES\\AREA.FB"), 0);
  // The file grows between the open and the peek: it had 1000 bytes when opened and the peek finds
  // 1004, so the hold is refused.
  WriteFile(root / "files" / "area.fb", bytes + "more");
  ASSERT_EQ(platform::PeekBytes(loaded, 0, first), 1004);
  EXPECT_FALSE(platform::HoldWhole(loaded));

  // A drive no --drive maps is left to the run, whose lookups learn nothing
  // from these.
  EXPECT_EQ(dospath::OpenRead(*ahead, loaded, "D:\\FILES\\AREA.FB"), dos::kPathNotFound);
  EXPECT_EQ(dospath::OpenRead(*ahead, loaded, "C:\\FILES\\AREA.FBE"), dos::kFileNotFound);
  // The missing name is remembered in the lookups that searched for it and not in the run's. The
  // run likewise has no unmapped drive on record and has scanned no directory, so work done ahead
  // leaves no trace in what it reports.
  EXPECT_TRUE(dospath::KnownMissing(*ahead, "C:\\FILES\\AREA.FBE"));
  EXPECT_FALSE(dospath::KnownMissing("C:\\FILES\\AREA.FBE"));
  EXPECT_EQ(dospath::FirstUnmappedDrive(), 0);
  EXPECT_EQ(dospath::HostCallsForTesting().scans, 0u);
}

TEST_F(PlatformFiles, OpenFailuresGiveDosNumbers) {
  fs::create_directory(root / "AREA1");
  struct Case {
    const char* note;
    std::string dos_path;
    int expected;
  };
  // A missing last component is "file not found" and a missing directory before it is "path not
  // found". AREA1AREA1.FB has no separator, so it is one file name in a root that exists, and
  // gives the first of the two.
  const Case cases[] = {
      {"a directory is a file that cannot be opened", At("AREA1"), dos::kAccessDenied},
      {"directory named with a trailing backslash", At("AREA1\\"), dos::kAccessDenied},
      {"missing file", At("AREA1\\AREA1.FB"), dos::kFileNotFound},
      {"missing directory", At("NOPE\\AREA1.FB"), dos::kPathNotFound},
      {"directory stored without its backslash", At("AREA1AREA1.FB"), dos::kFileNotFound},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    // A new object for each row, so the handle of -1 is not left over from the row before.
    platform::InputFile file;
    EXPECT_EQ(dospath::OpenRead(file, row.dos_path), row.expected);
    EXPECT_EQ(file.handle, -1);
  }
}

// Read at jumps, a small file is held whole and a large one in blocks; every
// record reads back, forwards and backwards, across the blocks' borders, and
// short at the end.
TEST_F(PlatformFiles, ReadAtJumpsServesEveryOffset) {
  // An odd record size shares no factor with a power of two, so records drift against blocks of
  // such a size and some of them lie across a border.
  constexpr size_t kRecord = 257;
  struct Case {
    const char* note;
    size_t records;
  };
  const Case cases[] = {{"held whole", 400}, {"held in blocks", 13000}};  // 100 KB, 3.2 MB
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    const size_t size = row.records * kRecord + 100;  // an incomplete last record
    const std::string bytes = Pattern(size);
    WriteFile(root / "AREA.FBE", bytes);
    platform::InputFile file;
    ASSERT_EQ(dospath::OpenRead(file, At("AREA.FBE"), platform::ReadPattern::kJumps), 0);
    std::string record(kRecord, '\0');
    // Heads first, then each chain's continuation far behind, then backwards.
    std::vector<size_t> order;
    // For 400 records the order begins 0, 399, 1, 398, so neighbouring reads lie far apart at
    // first and close in on the middle.
    for (size_t i = 0; i < row.records / 2; ++i) {
      order.push_back(i);
      order.push_back(row.records - 1 - i);
    }
    // The index is unsigned, so it is tested before it is lowered: the loop runs from the last
    // record down to 0 and stops without wrapping round.
    for (size_t i = row.records; i-- > 0;) order.push_back(i);
    for (const size_t index : order) {
      const auto offset = static_cast<int64_t>(index * kRecord);
      ASSERT_EQ(platform::ReadBytes(file, offset, record.data(), kRecord), static_cast<int64_t>(kRecord));
      ASSERT_EQ(record, bytes.substr(index * kRecord, kRecord)) << "record " << index;
    }
    // Past the last whole record 100 bytes remain, so a request for 257 returns 100, and one at
    // the very end returns 0.
    EXPECT_EQ(platform::ReadBytes(file, static_cast<int64_t>(row.records * kRecord), record.data(), kRecord), 100);
    EXPECT_EQ(platform::ReadBytes(file, static_cast<int64_t>(size), record.data(), kRecord), 0);
    EXPECT_EQ(platform::CloseRead(file), 0);
  }
}

// A file larger than its buffer is read along record by record to its
// incomplete end.
TEST_F(PlatformFiles, LargeFileReadsAlongToItsIncompleteEnd) {
  // The size is 2621517 bytes, which is 18079 records of 145 bytes and 62 bytes over; the last
  // read returns those 62.
  const std::string big = Pattern(5 * 512 * 1024 + 77);
  WriteFile(root / "e.fb", big);
  platform::InputFile file;
  ASSERT_EQ(dospath::OpenRead(file, At("E.FB")), 0);
  std::string record(145, '\0');
  size_t offset = 0;
  for (; offset + 145 <= big.size(); offset += 145) {
    ASSERT_EQ(platform::ReadBytes(file, static_cast<int64_t>(offset), record.data(), 145), 145);
    ASSERT_EQ(record, big.substr(offset, 145)) << "record at " << offset;
  }
  EXPECT_EQ(platform::ReadBytes(file, static_cast<int64_t>(offset), record.data(), 145),
            static_cast<int64_t>(big.size() - offset));
  EXPECT_EQ(platform::CloseRead(file), 0);
}

// Within a lookup turn, a name its directory's scan did not find is not
// looked for again; in the next turn it is.
TEST_F(PlatformFiles, AMissingFileIsLookedForAgainInTheNextTurn) {
  fs::create_directory(root / "area");
  platform::InputFile file;
  dospath::StartLookupTurn();
  EXPECT_EQ(dospath::OpenRead(file, At("AREA\\AREA.FBE")), dos::kFileNotFound);
  // The file is created in the middle of a turn, and the next open must still miss it. Code that
  // needs to see a new file has to start a new turn first.
  WriteFile(root / "area" / "area.fbe", "x");
  EXPECT_EQ(dospath::OpenRead(file, At("AREA\\AREA.FBE")), dos::kFileNotFound);
  dospath::StartLookupTurn();
  EXPECT_EQ(dospath::OpenRead(file, At("AREA\\AREA.FBE")), 0);
  EXPECT_EQ(platform::CloseRead(file), 0);
}

// --- The listing file ---

TEST_F(PlatformFiles, ListingReplacesTheOldOneOnlyWhenComplete) {
  WriteFile(root / "out.txt", "old listing");
  // Begin takes two names: the first is where the listing goes, the second is the one used in
  // messages. It returns 0 or a DOS number, and Write and Commit follow only after 0.
  ASSERT_EQ(placement::Begin(listing, At("out.txt"), "OUT.TXT"), 0);
  placement::Write(listing, "new ");
  placement::Write(listing, "listing");
  // Until Commit the text is kept apart from the old file, so a reader still gets the old listing
  // in full.
  EXPECT_EQ(ReadWhole(root / "out.txt"), "old listing");
  placement::Commit(listing);
  EXPECT_EQ(ReadWhole(root / "out.txt"), "new listing");
  // After Commit the directory holds the listing and nothing else.
  EXPECT_EQ(Entries(root), std::vector<std::string>{"out.txt"});
}

TEST_F(PlatformFiles, RunEndedMidListingLeavesOldListingAsItWas) {
  struct Case {
    const char* note;
    bool old_listing;
  };
  const Case cases[] = {{"old listing kept", true}, {"no listing left where there was none", false}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    // Clears what the row before may have left; remove does not fail when there is no file.
    fs::remove(root / "out.txt");
    if (row.old_listing) WriteFile(root / "out.txt", "old listing");
    ASSERT_EQ(placement::Begin(listing, At("out.txt"), "OUT.TXT"), 0);
    placement::Write(listing, std::string(3 << 20, 'x'));  // more than the buffer holds
    int status = -1;
    try {
      // EndRun throws, as anything that stops a run does. EndTheRun takes the exception together
      // with the listing, drops the unfinished text and returns the status to exit with.
      base::EndRun(100);
    } catch (const base::RunEnd& end) {
      status = run::EndTheRun(end, listing);
    }
    EXPECT_EQ(status, 100);
    if (row.old_listing) {
      EXPECT_EQ(ReadWhole(root / "out.txt"), "old listing");
      EXPECT_EQ(Entries(root), std::vector<std::string>{"out.txt"});
    } else {
      EXPECT_EQ(Entries(root), std::vector<std::string>{});
    }
  }
}

TEST_F(PlatformFiles, TerminationSignalRemovesTheUnfinishedListing) {
  WriteFile(root / "out.txt", "old listing");
  // The block runs in a child process, so the signal ends that process and the test goes on to
  // inspect the directory. ExitedWithCode rejects a process killed by the signal itself; the child
  // must exit normally with 128 plus the signal's number.
  EXPECT_EXIT(
      {
        std::string ignored;
        platform::SetConsoleCaptureForTesting(&ignored, false);
        platform::ConsoleStart();
        if (placement::Begin(listing, At("out.txt"), "OUT.TXT") == 0)
          placement::Write(listing, std::string(3 << 20, 'x'));
        std::raise(SIGTERM);
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ(ReadWhole(root / "out.txt"), "old listing");
  EXPECT_EQ(Entries(root), std::vector<std::string>{"out.txt"});
}

TEST_F(PlatformFiles, ListingKeepsPermissionsOrGetsThoseOfAPlainCreate) {
  WriteFile(root / "old.txt", "old");
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(root / "old.txt", kept);
  WriteFile(root / "plain.txt", "");
  // The permissions of a plain create depend on the process's umask, so they are read from a real
  // file instead of being written here.
  const fs::perms plain = fs::status(root / "plain.txt").permissions();

  ASSERT_EQ(placement::Begin(listing, At("old.txt"), "OUT.TXT"), 0);
  // Nothing is written before Commit, since it is the permissions that count: an existing listing
  // keeps its own, and a new one gets those of a plain create.
  placement::Commit(listing);
  EXPECT_EQ(fs::status(root / "old.txt").permissions(), kept);
  ASSERT_EQ(placement::Begin(listing, At("new.txt"), "OUT.TXT"), 0);
  placement::Commit(listing);
  EXPECT_EQ(fs::status(root / "new.txt").permissions(), plain);
}

TEST_F(PlatformFiles, ListingThroughASymbolicLinkReplacesItsTarget) {
  fs::create_directory(root / "real");
  WriteFile(root / "real" / "list.txt", "old");
  // The link's target is relative to the directory of the link, not to the current one, so it has
  // to be resolved from there.
  fs::create_symlink("real/list.txt", root / "out.txt");
  ASSERT_EQ(placement::Begin(listing, At("out.txt"), "OUT.TXT"), 0);
  placement::Write(listing, "new");
  placement::Commit(listing);
  // Putting the new file in the place of the link itself would leave a plain file here and the old
  // text in the target. The link must survive and the target must change.
  EXPECT_TRUE(fs::is_symlink(root / "out.txt"));
  EXPECT_EQ(ReadWhole(root / "real" / "list.txt"), "new");
  EXPECT_EQ(Entries(root / "real"), std::vector<std::string>{"list.txt"});
}

TEST_F(PlatformFiles, ListingNameIsKeptAsTypedUnlessItExistsInAnotherCase) {
  WriteFile(root / "OUT.TXT", "old");
  // OUT.TXT exists, so out.txt means that file and no second one appears beside it. New.Txt
  // matches nothing and keeps its spelling.
  ASSERT_EQ(placement::Begin(listing, At("out.txt"), "OUT.TXT"), 0);
  placement::Commit(listing);
  ASSERT_EQ(placement::Begin(listing, At("New.Txt"), "OUT.TXT"), 0);
  placement::Commit(listing);
  EXPECT_EQ(Entries(root), (std::vector<std::string>{"New.Txt", "OUT.TXT"}));
  // Commit without a Write gives an empty listing, which still replaces the old text.
  EXPECT_EQ(ReadWhole(root / "OUT.TXT"), "");
}

TEST_F(PlatformFiles, ListingThatCannotBeCreatedGivesDosNumber) {
  fs::create_directory(root / "dir");
  struct Case {
    const char* note;
    std::string typed_name;
    int expected;
  };
  const Case cases[] = {
      {"missing directory", At("nope/out.txt"), dos::kPathNotFound},
      {"name of a directory", At("dir"), dos::kAccessDenied},
      {"unmapped drive", "Q:\\OUT.TXT", dos::kPathNotFound},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    EXPECT_EQ(placement::Begin(listing, row.typed_name, "OUT.TXT"), row.expected);
  }
  // A Begin that fails leaves nothing behind, and the same listing object can be given to Begin
  // again, as the rows do.
  EXPECT_EQ(Entries(root), std::vector<std::string>{"dir"});
}

TEST_F(PlatformFiles, FullDeviceEndsRunWithWriteError) {
  platform::SetConsoleCaptureForTesting(&captured, false);
  platform::ConsoleStart();
  // /dev/full can be opened but refuses each write with "no space left", so Begin succeeds. The
  // single byte then fails in Write itself, without waiting for Commit.
  ASSERT_EQ(placement::Begin(listing, "/dev/full", "/DEV/FULL"), 0);
  int status = -1;
  try {
    placement::Write(listing, "x");
  } catch (const base::RunEnd& end) {
    status = run::EndTheRun(end, listing);
  }
  EXPECT_EQ(status, dos::kDiskWrite);
  // The message shows the second name given to Begin, and the number in it is the DOS disk write
  // error.
  EXPECT_EQ(captured, "Runtime error 101 writing /DEV/FULL\n");

  // The next run in the same process can write a listing again.
  NextRun();
  platform::ConsoleStart();
  // The listing that failed is used again here, so EndTheRun has to leave it fit for a new Begin.
  ASSERT_EQ(placement::Begin(listing, At("out.txt"), "OUT.TXT"), 0);
  placement::Write(listing, "ok");
  placement::Commit(listing);
  EXPECT_EQ(ReadWhole(root / "out.txt"), "ok");
}

}  // namespace
