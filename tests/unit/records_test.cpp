// Reading host records: fields at their offsets, damaged length bytes kept
// inside their field and record, and the byte-exact end and short-read rules.
#include "hostdata/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Checks how fixed-size host records are decoded and read by index. The decoding tests lay out a
// record's raw bytes by hand, planting fields with PutString and PutInt32, and compare them with
// what the accessors return. The RecordFile tests need real files: each makes a TempDir, which
// starts as an empty directory named after the test and is deleted when it goes out of scope. They
// write a file there, open it with a record size and look at the code each read returns.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("veskarin-records-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
};

// The length byte is given apart from the text, so a test can store one that disagrees with it.
// The text is copied whole, without a terminating zero.
void PutString(unsigned char* at, uint8_t length, const char* text) {
  at[0] = length;
  std::memcpy(at + 1, text, std::strlen(text));
}

// Writes the low byte first whatever the host's own order: 1234567, which is 0x12D687, becomes 87
// D6 12 00.
void PutInt32(unsigned char* at, int32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(FileRecord, DecodesEveryFieldAtItsOffset) {
  hostdata::FileRecord r;
  std::memset(r.bytes, 0xA5, sizeof r.bytes);  // filler the reader must ignore
  PutString(r.bytes + 0, 8, "ARJ241.EXE");     // length 8 of a longer text: "ARJ241.E"
  PutString(r.bytes + 13, 4, "Arch");
  PutInt32(r.bytes + 59, -1);
  PutInt32(r.bytes + 63, 1234567);
  PutInt32(r.bytes + 67, 852768000);
  PutInt32(r.bytes + 71, -5);
  r.bytes[79] = 0x10 | 0x01;
  // Both bytes full give 255 + 255 * 256 = 65535; a signed 16-bit reading would give -1.
  r.bytes[82] = 0xFF;
  r.bytes[83] = 0xFF;
  PutString(r.bytes + 84, 5, "Sysop");
  EXPECT_EQ(r.FileName(), "ARJ241.E");
  EXPECT_EQ(r.Description(), "Arch");
  EXPECT_EQ(r.ExtIndex(), -1);
  EXPECT_EQ(r.Size(), 1234567);
  EXPECT_EQ(r.UploadDate(), 852768000);
  EXPECT_EQ(r.FileDate(), -5);
  EXPECT_TRUE(r.Offline());
  EXPECT_EQ(r.Downloads(), 65535);
  EXPECT_EQ(r.Uploader(), "Sysop");
}

TEST(Records, DamagedLengthBytesStayInsideTheirFieldAndRecord) {
  hostdata::FileRecord file;
  std::memset(file.bytes, 'z', sizeof file.bytes);
  file.bytes[0] = 200;   // capacity 12
  // One more than the field holds, the smallest length that must be cut.
  file.bytes[13] = 46;   // capacity 45
  file.bytes[84] = 255;  // 60 bytes left in the record
  EXPECT_EQ(file.FileName().size(), 12u);
  EXPECT_EQ(file.Description().size(), 45u);
  EXPECT_EQ(file.Uploader().size(), 60u);

  hostdata::AreaRecord area;
  std::memset(area.bytes, 'z', sizeof area.bytes);
  area.bytes[0] = 41;
  area.bytes[41] = 9;
  area.bytes[328] = 200;  // 82 bytes left in the record
  EXPECT_EQ(area.Name().size(), 40u);
  EXPECT_EQ(area.BaseName().size(), 8u);
  EXPECT_EQ(area.Directory().size(), 82u);

  hostdata::ExtDescRecord ext;
  std::memset(ext.bytes, 'z', sizeof ext.bytes);
  ext.bytes[197] = 250;
  EXPECT_EQ(ext.Line(4).size(), 45u);
}

TEST(AreaFilePath, JoinsDirectoryBaseNameAndExtensionAsStored) {
  hostdata::AreaRecord area;
  std::memset(area.bytes, 0, sizeof area.bytes);
  PutString(area.bytes + 41, 5, "UTILS");
  PutString(area.bytes + 328, 6, "C:\\TG\\");
  EXPECT_EQ(hostdata::AreaFilePath(area, ".FB"), "C:\\TG\\UTILS.FB");
  // The first path's backslash still lies in the buffer after these five characters; only the
  // length byte keeps it out of the result.
  PutString(area.bytes + 328, 5, "C:\\TG");  // no trailing backslash: runs into the base name
  EXPECT_EQ(hostdata::AreaFilePath(area, ".FBE"), "C:\\TGUTILS.FBE");
}

// Every truncation of a two-record file: whole records read, the partial
// one fails with 100, and the end is compared in bytes, not records.
TEST(RecordFile, TruncatedLastRecordIsAShortRead) {
  TempDir dir;
  std::string two(2 * hostdata::kFileRecordSize, 'r');
  // Both ends are included, so the empty file and the complete one are covered. With one byte more
  // than a record, the first read succeeds, AtEnd() is still false, and the second read fails with
  // index at 1.
  for (size_t length = 0; length <= two.size(); ++length) {
    SCOPED_TRACE(length);
    std::string path = dir.Write("T.FB", two.substr(0, length));
    hostdata::RecordFile f;
    ASSERT_EQ(f.Open(path, "T.FB", hostdata::kFileRecordSize), 0);
    hostdata::FileRecord r;
    int32_t index = 0;
    int error = 0;
    while (!f.AtEnd()) {
      error = f.TryReadAt(index, r.bytes);
      if (error != 0) break;
      ++index;
    }
    EXPECT_EQ(index, static_cast<int32_t>(length / hostdata::kFileRecordSize));
    EXPECT_EQ(error, length % hostdata::kFileRecordSize == 0 ? 0 : dos::kDiskRead);
    f.Close();
  }
}

TEST(RecordFile, IndexesBeforeTheStartOrPastTheEndFailWith100) {
  TempDir dir;
  std::string path = dir.Write("X.FBE", std::string(3 * hostdata::kExtRecordSize, 'e'));
  hostdata::RecordFile f;
  ASSERT_EQ(f.Open(path, "T.FB", hostdata::kExtRecordSize), 0);
  hostdata::ExtDescRecord r;
  EXPECT_EQ(f.TryReadAt(2, r.bytes), 0);
  EXPECT_EQ(f.TryReadAt(0, r.bytes), 0) << "chains may jump backwards";
  EXPECT_EQ(f.TryReadAt(3, r.bytes), dos::kDiskRead);
  EXPECT_EQ(f.TryReadAt(-2, r.bytes), dos::kDiskRead);
  // Multiplied by the record size this does not fit in 32 bits, so a narrow offset could wrap
  // round to a valid one.
  EXPECT_EQ(f.TryReadAt(INT32_MIN, r.bytes), dos::kDiskRead);
  f.Close();
}

TEST(RecordFile, OpenFailsForMissingFilesAndDirectories) {
  TempDir dir;
  hostdata::RecordFile f;
  EXPECT_NE(f.Open((dir.path / "NONE.FB").string(), "T.FB", hostdata::kFileRecordSize), 0);
  // POSIX lets a directory be opened for reading, so a successful open alone does not prove there
  // is a file.
  EXPECT_NE(f.Open(dir.path.string(), "T.FB", hostdata::kFileRecordSize), 0);
}

}  // namespace
