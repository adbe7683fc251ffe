// Text-file lines and the area lists read from them.
#include "lists/lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostdata/textfile.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Writes `bytes` in binary mode, so CR, LF and Ctrl-Z reach the disk unchanged. The stream is a
// temporary that closes at the end of its statement, so the file is complete before the path is
// returned. The same `name` gives the same path and overwrites the earlier file; the caller
// removes it.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  fs::path path = fs::temp_directory_path() / ("veskarin-lists-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::vector<std::string> Lines(const std::string& bytes, size_t capacity) {
  hostdata::TextFile f;
  std::string path = WriteTemp("lines", bytes);
  EXPECT_EQ(f.Open(path, "LINES.TXT"), 0);
  std::vector<std::string> lines;
  std::string line;
  // AtEnd is asked before each read, so an empty file gives no lines at all instead of one empty
  // line.
  while (!f.AtEnd()) {
    f.ReadLine(line, capacity);
    lines.push_back(line);
  }
  f.Close();
  fs::remove(path);
  return lines;
}

TEST(TextFile, LinesEndAtCrLfAtCrOrAtLf) {
  using L = std::vector<std::string>;
  // A CR LF whose two bytes lie in different reads of the file.
  std::string split(4095, 'x');
  // The CR lands at offset 4095 and the LF at 4096, on the two sides of a 4096-byte border. Taken
  // for two line ends, they would add an empty line between "xxxx" and "y".
  split += "\r\ny\n";
  struct Case {
    std::string bytes;
    L lines;
    const char* note;
  } cases[] = {
      {"", {}, "empty file"},
      {"a\r\nb\r\n", {"a", "b"}, "CR LF"},
      {"a\rb", {"a", "b"}, "CR alone ends a line; last line without an end"},
      {"a\nb\n", {"a", "b"}, "LF alone ends a line"},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}, "the three line ends mixed"},
      {"\r\n\r\n", {"", ""}, "empty lines"},
      {"\n\n", {"", ""}, "empty lines ended by LF"},
      {"a\n\rb", {"a", "", "b"}, "LF CR is two line ends"},
      {"a\r\r\n", {"a", ""}, "CR CR LF"},
      {"a\r\n\nb", {"a", "", "b"}, "CR LF LF"},
      {"a\r\n\x1a"
       "b\r\n",
       {"a"},
       "Ctrl-Z ends the file"},
      {"a\n\x1a"
       "b\n",
       {"a"},
       "Ctrl-Z after an LF"},
      {"a\r\x1a\n", {"a"}, "Ctrl-Z between CR and LF"},
      {"ab\x1a", {"ab"}, "Ctrl-Z inside a line"},
      {"abcdefghij\r\nk", {"abcd", "k"}, "the rest of a long line is skipped"},
      {"abcdefghij\nk", {"abcd", "k"}, "the rest of a long line is skipped up to its LF"},
      {split, {"xxxx", "y"}, "CR LF across two reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The capacity of 4 is what cuts "abcdefghij" to "abcd" and the 4095 x's to "xxxx".
    EXPECT_EQ(Lines(c.bytes, 4), c.lines);
  }
}

struct ListFixture : ::testing::Test {
  std::string console;
  // The capture holds a pointer to a member of the fixture, so TearDown has to take it back before
  // the fixture is destroyed.
  void SetUp() override { platform::SetConsoleCaptureForTesting(&console, false); }
  void TearDown() override { platform::SetConsoleCaptureForTesting(nullptr, false); }
};

TEST_F(ListFixture, EntriesAreUpperCasedCutToEightAndCommentsSkipped) {
  // Lines end in CR LF, LF and CR by turns, as in a file edited on several hosts.
  std::string bytes = ";comment\r\nfiles\n\r FILES\r\nFILES \nLONGNAME99\rFILES;X\r\n";
  const char* ends[] = {"\r\n", "\n", "\r"};
  // Each pass adds one usable line, then a comment and an empty line that take no entry. Five
  // usable lines come before, so A0 is entries[5], A44 is entries[49] and A45 would be the 51st.
  for (int i = 0; i < 60; ++i) bytes.append("A").append(std::to_string(i)).append(ends[i % 3]).append(";x\n\r\n");
  std::string path = WriteTemp("list", bytes);
  lists::AreaNameList list;
  EXPECT_TRUE(lists::LoadAreaList(list, options::FileName{path, "L.LST"}));
  EXPECT_EQ(list.entries[0], "FILES");
  EXPECT_EQ(list.entries[1], " FILES");
  EXPECT_EQ(list.entries[2], "FILES ");
  EXPECT_EQ(list.entries[3], "LONGNAME");
  EXPECT_EQ(list.entries[4], "FILES;X");
  EXPECT_EQ(list.entries[49], "A44") << "the 50th usable line is the last one taken";
  EXPECT_TRUE(lists::AreaInList(list, "FILES"));
  EXPECT_FALSE(lists::AreaInList(list, "Files")) << "area names are compared as stored";
  EXPECT_FALSE(lists::AreaInList(list, "A45"));
  EXPECT_FALSE(lists::AreaInList(list, "")) << "an empty base name is in no list";
  EXPECT_EQ(console, "");
  fs::remove(path);
}

TEST_F(ListFixture, MissingListFileIsReported) {
  lists::AreaNameList list;
  // The old entry shows that a failed load still clears the list. The message names the file by
  // the second member of FileName, not by the path that was tried.
  list.entries[0] = "OLD";
  EXPECT_FALSE(lists::LoadAreaList(list, options::FileName{"/nonexistent/nosuch.lst", "NOSUCH.LST"}));
  EXPECT_EQ(list.entries[0], "");
  EXPECT_EQ(console, "NOSUCH.LST not found - scanning all areas.\n");
}

}  // namespace
