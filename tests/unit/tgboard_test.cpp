// The board builder is the independent writer that the reader's tests rely on,
// so these tests pin its bytes: field offsets, filler, chains and the text
// description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tgboard/board.h"

namespace {

using tgboard::AreaDef;
using tgboard::ExtDef;
using tgboard::FileDef;

// Builds the value from `width` bytes starting at `at`, lowest byte first: 04 03 02 01 gives
// 0x01020304, and EF BE with width 2 gives 0xBEEF. The width must not exceed 4, since a shift by
// 32 bits or more is undefined for this type. Signed fields come back as their bit pattern, so
// callers compare with that or cast.
template <typename Bytes>
std::uint32_t LE(const Bytes& b, std::size_t at, std::size_t width = 4) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
  return v;
}

// The text of the length-prefixed string at `at`.
template <typename Bytes>
std::string Str(const Bytes& b, std::size_t at) {
  // The length is taken from the record itself, so the result is only meaningful where the length
  // byte matches the stored text.
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     b.begin() + static_cast<std::ptrdiff_t>(at) + 1 + b[at]);
}

// Copies out extended record `index`, counted from 0 in steps of 257 bytes. The index is not
// checked here: the caller must pass one that lies wholly inside `fbe`.
tgboard::ExtBytes ExtAt(const std::vector<std::uint8_t>& fbe, std::int64_t index) {
  tgboard::ExtBytes rec{};
  std::copy_n(fbe.begin() + index * 257, 257, rec.begin());
  return rec;
}

// Shows that every field sits at its offset, little-endian, behind its
// length byte, and that length overrides replace only the length byte.
TEST(TgboardRecords, FieldsLandAtTheirOffsets) {
  AreaDef area;
  area.name = "|09Utilities";
  area.base_name = "UTILS";
  area.directory = "C:\\TG\\FILES\\UTILS\\";
  // The directory text has 18 characters, so 200 can only come from the override. It reaches the
  // length byte at 328 while the text behind it stays as given.
  area.dir_len = 200;
  FileDef file;
  file.file_name = "PKZ204G.EXE";
  file.description = "PKZip";
  // Four different bytes, so a swapped or shifted byte order cannot read back as the same number.
  file.size = 0x01020304;
  file.upload_date = -5;
  file.file_date = 2147483647;
  file.flags = 0xFF;
  file.downloads = 0xBEEF;
  file.uploader = "Sysop";
  file.ext_index = -2;
  ExtDef ext;
  ext.file_name = "PKZ204G.EXE";
  // The empty middle line must still take up its slot: "three" is expected in the third slot, not
  // moved up into the second.
  ext.lines = {"one", "", "three"};
  ext.next_index = 0x11223344;

  const auto a = tgboard::EncodeArea(area);
  const auto f = tgboard::EncodeFile(file, 7);  // the explicit ext_index wins
  const auto e = tgboard::EncodeExt(ext);
  struct Case {
    const char* note;
    std::uint32_t got, want;
  };
  // The extended lines sit in slots of 46 bytes, a length byte and 45 characters, from offset 13:
  // 13, 59, 105, 151, 197. The slot after the fifth would start at 13 + 46 * 5 = 243, which is
  // where the next index lies.
  const Case cases[] = {
      {"area name length", a[0], 12},
      {"base name length at 41", a[41], 5},
      {"directory length byte overridden", a[328], 200},
      {"file name length", f[0], 11},
      {"description at 13", f[13], 5},
      {"ext index -2 at 59", LE(f, 59), 0xFFFFFFFEu},
      {"size little-endian at 63", LE(f, 63), 0x01020304u},
      {"upload date -5 at 67", LE(f, 67), 0xFFFFFFFBu},
      {"file date at 71", LE(f, 71), 0x7FFFFFFFu},
      {"flags kept as given at 79", f[79], 0xFF},
      {"downloads at 82", LE(f, 82, 2), 0xBEEFu},
      {"uploader length at 84", f[84], 5},
      {"ext line 2 empty at 59", e[59], 0},
      {"ext line 3 at 105", e[105], 5},
      {"ext line 4 missing at 151", e[151], 0},
      {"next index at 243", LE(e, 243), 0x11223344u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(Str(a, 41), "UTILS");
  // Compared by its real length of 18 instead of through Str, which would trust the overridden
  // length byte and read 200 characters, past the end of the 411-byte record.
  EXPECT_EQ(std::string(a.begin() + 329, a.begin() + 329 + 18), area.directory);
  EXPECT_EQ(Str(f, 84), "Sysop");
  EXPECT_EQ(Str(e, 13), "one");
  EXPECT_EQ(Str(e, 105), "three");
}

// Shows that the bytes a reader must skip are never zero, so a reader that
// looks at them cannot pass by accident.
TEST(TgboardRecords, UninterpretedBytesAreNonZeroFiller) {
  // One-character texts leave the longest tails. With the length byte at 0 and "A" at 1, the
  // name's tail starts at 2; the two-character directory at 328 has its tail from 331.
  AreaDef area;
  area.name = "A";
  area.base_name = "B";
  area.directory = "D\\";
  FileDef file;
  file.file_name = "F";
  file.uploader = "U";
  ExtDef ext;
  ext.file_name = "F";
  ext.lines = {"L"};
  const auto a = tgboard::EncodeArea(area);
  const auto f = tgboard::EncodeFile(file);
  const auto e = tgboard::EncodeExt(ext);
  struct Case {
    const char* note;
    const std::uint8_t* record;
    std::size_t from, to;  // half-open
  };
  // Ranges hold only bytes that carry no value. Length bytes are left out because an empty field
  // has a zero there, as the description does at 13, and the flags byte at 79 is skipped between
  // the two host ranges.
  const Case cases[] = {
      {"area name tail", a.data(), 2, 41},          {"base name tail", a.data(), 43, 50},
      {"area host range", a.data(), 50, 328},       {"after the directory", a.data(), 331, 411},
      {"file name tail", f.data(), 2, 13},          {"empty description tail", f.data(), 14, 59},
      {"file host range 75..78", f.data(), 75, 79}, {"file host range 80..81", f.data(), 80, 82},
      {"after the uploader", f.data(), 86, 145},    {"ext line 1 tail", e.data(), 15, 59},
      {"unused ext lines 2-5", e.data(), 60, 105},  {"ext host range", e.data(), 247, 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    for (std::size_t i = c.from; i < c.to; ++i) EXPECT_NE(c.record[i], 0) << "offset " << i;
  }
}

// Follows every file's chain from FileRecord.ExtIndex through NextIndex and
// checks it gives back the file's lines, five to a record, in every order.
TEST(TgboardRecords, ExtChainsFollowIndexesNotAdjacency) {
  AreaDef area;
  // At five lines to a record these files need 2, 0, 1, 3 and 1 records, which covers a file with
  // no chain, an exactly full record and a chain of three.
  const int line_counts[] = {7, 0, 5, 11, 1};
  for (int n : line_counts) {
    FileDef file;
    file.file_name = "F" + std::to_string(n) + ".ZIP";
    for (int k = 0; k < n; ++k) file.ext_lines.push_back(file.file_name + " line " + std::to_string(k));
    area.files.push_back(file);
  }
  ExtDef raw;
  raw.file_name = "OTHER";
  // The raw record is written at index 0, so a next index of 0 points back at itself. No file
  // refers to it, so the walks below do not enter the loop.
  raw.next_index = 0;  // a loop onto itself, for damaged-chain tests
  area.raw_ext.push_back(raw);

  for (auto order : {tgboard::ExtOrder::Forward, tgboard::ExtOrder::Reverse, tgboard::ExtOrder::Shuffle,
                     tgboard::ExtOrder::HeadsFirst}) {
    SCOPED_TRACE(static_cast<int>(order));
    area.ext_order = order;
    const tgboard::AreaFiles out = tgboard::EncodeAreaFiles(area);
    // Both sizes are asserted because the code below indexes straight into the buffers. The .FBE
    // sum is the raw record followed by the records of the files with 7, 5, 11 and 1 lines, 8 in
    // all.
    ASSERT_EQ(out.fb.size(), area.files.size() * 145);
    ASSERT_EQ(out.fbe.size(), (1 + 2 + 1 + 3 + 1) * 257u);
    EXPECT_EQ(Str(ExtAt(out.fbe, 0), 0), "OTHER");  // raw records come first
    bool backwards = false;
    // Shared by all files of one order, so it catches a record that two chains both claim as well
    // as a chain that returns to itself.
    std::set<std::int64_t> used;
    std::vector<std::int32_t> heads, continuations;
    for (std::size_t f = 0; f < area.files.size(); ++f) {
      const FileDef& file = area.files[f];
      // The cast turns the stored pattern 0xFFFFFFFF into -1, the mark for "no extended record"
      // here and for the end of a chain in NextIndex.
      std::int32_t index = static_cast<std::int32_t>(LE(out.fb, f * 145 + 59));
      if (file.ext_lines.empty()) {
        EXPECT_EQ(index, -1);
        continue;
      }
      std::vector<std::string> lines;
      std::size_t records = 0;
      // The longest chain here has three records, so the limit of 10 is out of reach for a correct
      // one and merely stops a runaway walk.
      while (index != -1 && records < 10) {
        ASSERT_TRUE(used.insert(index).second) << "record shared or revisited: " << index;
        (records == 0 ? heads : continuations).push_back(index);
        const auto rec = ExtAt(out.fbe, index);
        EXPECT_EQ(Str(rec, 0), file.file_name);
        // A zero length byte means an unused slot. That is unambiguous here because none of the
        // generated lines is empty.
        for (std::size_t k = 0; k < 5; ++k)
          if (rec[13 + 46 * k] != 0) lines.push_back(Str(rec, 13 + 46 * k));
        const auto next = static_cast<std::int32_t>(LE(rec, 243));
        backwards = backwards || (next != -1 && next < index);
        index = next;
        ++records;
      }
      // Rounds up to whole records: 7 lines give (7 + 4) / 5 = 2, 5 lines give 1 and 11 lines give
      // 3.
      EXPECT_EQ(records, (file.ext_lines.size() + 4) / 5);
      EXPECT_EQ(lines, file.ext_lines);
    }
    // One link to a lower index is enough to prove that the order was applied and that a reader
    // cannot simply take the following record.
    if (order == tgboard::ExtOrder::Reverse) {
      EXPECT_TRUE(backwards);
    }
    // Index 0 is the raw record, so the four files with lines have their heads at 1 to 4. The
    // 7-line file then continues at 5 and the 11-line file at 6 and 7.
    if (order == tgboard::ExtOrder::HeadsFirst) {  // after the raw record, heads in file order, then the rest
      EXPECT_EQ(heads, (std::vector<std::int32_t>{1, 2, 3, 4}));
      EXPECT_EQ(continuations, (std::vector<std::int32_t>{5, 6, 7}));
    }
  }
}

// Parses a description that must hold one area with one file and returns that file. "Today" is
// fixed at ten days after the epoch, 864000, so relative dates have known results.
FileDef OnlyFile(const std::string& text) {
  const tgboard::BoardDef board = tgboard::ParseBoardText(text, 86400 * 10);
  EXPECT_EQ(board.areas.size(), 1u);
  EXPECT_EQ(board.areas[0].files.size(), 1u);
  return board.areas[0].files.at(0);
}

// Shows the quoting, escapes, code page conversion and date forms of the
// text description.
TEST(TgboardText, ValuesReachTheRecordsAsCp437Bytes) {
  struct Case {
    const char* note;
    const char* file_line;
    // A std::string, not a C string, because one expected value starts with a zero byte and needs
    // its length of 3 given. That literal is also split before the "A", which would otherwise be
    // read as another hex digit of \xFE.
    std::string want_desc;
  };
  const Case cases[] = {
      {"spaces, colour and backtick codes", R"(desc="|09Hot `0Fstuff")", "|09Hot `0Fstuff"},
      {"escaped quote and backslash", R"(desc="say \"hi\" C:\\")", "say \"hi\" C:\\"},
      {"other backslashes are literal", R"(desc="C:\TG\FILES")", "C:\\TG\\FILES"},
      {"raw byte escape", R"(desc="\x00\xfe\x41")",
       std::string("\x00\xFE"
                   "A",
                   3)},
      {"UTF-8 to CP437", R"(desc="■ ─ é ∙")", "\xFE \xC4 \x82 \xF9"},
      {"bare value", R"(desc=plain|09)", "plain|09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(OnlyFile(std::string("area\nfile X ") + c.file_line + "\n").description, c.want_desc);
  }

  struct DateCase {
    const char* note;
    const char* text;
    std::int32_t want;
  };
  // Dates are seconds since 1970 in a signed 32-bit field. "today-7d-1s" is 864000 - 604800 - 1 =
  // 259199, and 4294967295 is accepted as the pattern 0xFFFFFFFF, which reads back as -1.
  const DateCase dates[] = {
      {"epoch", "1970-01-01", 0},
      {"Y2K", "2000-01-01", 946684800},
      {"leap day 2000", "2000-02-29", 951782400},
      {"time of day", "1997-01-09T13:45:30", 852817530},
      {"last host second", "2038-01-19T03:14:07", 2147483647},
      {"today is 10 days after the epoch here", "today", 864000},
      {"relative to today", "today-7d-1s", 864000 - 7 * 86400 - 1},
      {"date with offset", "2000-01-01-1s", 946684799},
      {"raw negative number", "-5", -5},
      {"32-bit pattern", "4294967295", -1},
  };
  for (const DateCase& d : dates) {
    SCOPED_TRACE(d.note);
    EXPECT_EQ(OnlyFile(std::string("area\nfile X upload=") + d.text + "\n").upload_date, d.want);
  }

  // Lines end in CR LF here, so the carriage return must not end up in the last value of a line.
  // Comments appear both on a line of their own and after options.
  const tgboard::BoardDef board = tgboard::ParseBoardText(
      "# comment\r\n"
      "board fareas-trailing=3\r\n"
      "area name=\"|09My Area\" base=UTILS dir=FILES\\UTILS\\ ext-order=reverse fb-trailing=7  # note\r\n"
      "file PKZ.EXE size=202574 downloads=12 offline flags=0x01 ext-index=-2\r\n"
      "ext \"first\" \"second\"\r\n"
      "ext-raw name=OTHER next=0 \"looped\"\r\n",
      0);
  ASSERT_EQ(board.areas.size(), 1u);
  const AreaDef& area = board.areas[0];
  EXPECT_EQ(board.fareas_trailing_bytes, 3);
  EXPECT_EQ(area.name, "|09My Area");
  EXPECT_EQ(area.directory, "FILES\\UTILS\\");
  EXPECT_EQ(area.ext_order, tgboard::ExtOrder::Reverse);
  EXPECT_EQ(area.fb_trailing_bytes, 7);
  const FileDef& file = area.files.at(0);
  // "offline" contributes 0x10 and is combined with the given 0x01, although flags= comes after it
  // on the line.
  EXPECT_EQ(file.flags, 0x11);
  EXPECT_EQ(file.ext_index, -2);
  // An "ext" statement adds its lines to the file before it, while "ext-raw" goes to the area's
  // own list, checked next.
  EXPECT_EQ(file.ext_lines, (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(area.raw_ext.size(), 1u);
  EXPECT_EQ(area.raw_ext[0].next_index, 0);
}

// Shows that a mistake in the description names its line.
TEST(TgboardText, SyntaxErrorNamesTheLine) {
  struct Case {
    const char* note;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"unterminated quote, e.g. a closing backslash", "area\narea dir=\"FILES\\\"\n", "line 2:"},
      {"unknown file option", "area\n\nfile X colour=red\n", "line 3:"},
      {"file before any area", "file X\n", "line 1:"},
      {"no such day", "area\nfile X date=1997-02-30\n", "line 2:"},
      {"description over 45 characters", "area\nfile X desc=\"0123456789012345678901234567890123456789012345\"\n",
       "line 2:"},
      {"character outside code page 437", "area\nfile X desc=\"\xE2\x82\xAC\"\n", "line 2:"},
      {"unknown statement", "area\nfiles X\n", "line 2:"},
      {"date outside 32 bits", "area\nfile X upload=2106-02-08\n", "line 2:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    try {
      tgboard::ParseBoardText(c.text, 0);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the very start, so the message must
      // begin with the line number.
      EXPECT_EQ(std::string(e.what()).rfind(c.want, 0), 0u) << e.what();
    }
  }
}

// Shows where the host files land and that the damaged-board options shape them.
TEST(TgboardWrite, AreaFilesLandWhereTheDirectoryPoints) {
  // The random suffix keeps test runs at the same time out of each other's directories.
  const auto root = std::filesystem::temp_directory_path() / ("tgboard_test_" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(root);
  const tgboard::BoardDef board = tgboard::ParseBoardText(
      "board fareas-trailing=5\n"
      "area base=UTILS dir=FILES\\UTILS\\ fb-trailing=7\n"
      "file A\nfile B\n"
      "area base=DRIVE dir=C:\\TG\\FILES\\ fbe=missing\n"
      "area base=LOW dir=FILES\\Low\\ host-case=lower fb=empty\n"
      "area base=MOVED dir=X:\\NOWHERE\\ hostdir=mixed/Case fb=missing\n",
      0);
  tgboard::WriteBoard(board, root.string());
  struct Case {
    const char* note;
    const char* path;
    std::intmax_t size;  // -1: must not exist
  };
  // An area without files still gets an .FB and .FBE of 0 bytes, unlike "missing", where no file
  // may exist. The trailing options add bytes after whole records: 4 * 411 + 5 = 1649 and 2 * 145
  // + 7 = 297.
  const Case cases[] = {
      {"four areas and a partial record", "FAREAS.DAT", 4 * 411 + 5},
      {"relative directory", "FILES/UTILS/UTILS.FB", 2 * 145 + 7},
      {"no extended lines: empty .FBE", "FILES/UTILS/UTILS.FBE", 0},
      {"drive letter becomes a directory", "C/TG/FILES/DRIVE.FB", 0},
      {"fbe=missing", "C/TG/FILES/DRIVE.FBE", -1},
      {"host-case=lower", "files/low/low.fb", 0},
      {"hostdir override", "mixed/Case/MOVED.FBE", 0},
      {"fb=missing", "mixed/Case/MOVED.FB", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const auto path = root / c.path;
    if (c.size < 0) {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      // Asserted because file_size throws for a path that does not exist.
      ASSERT_TRUE(std::filesystem::exists(path));
      EXPECT_EQ(static_cast<std::intmax_t>(std::filesystem::file_size(path)), c.size);
    }
  }
  std::filesystem::remove_all(root);
}

// Shows that a synthetic board's areas get a directory each, or with
// shared_dir all share one, their files told apart by base name.
TEST(TgboardSynth, AreasGetTheirOwnDirectoryOrShareOne) {
  struct Case {
    const char* note;
    const char* shared_dir;
    tgboard::HostCase host_case;
    const char* directories[3];  // AreaRecord.Directory of each area
    const char* fb_files[3];     // where each area's .FB lands
  };
  const Case cases[] = {
      {"a directory each",
       "",
       tgboard::HostCase::AsGiven,
       {"A0001\\", "A0002\\", "A0003\\"},
       {"A0001/A0001.FB", "A0002/A0002.FB", "A0003/A0003.FB"}},
      {"one shared directory",
       "FILES\\",
       tgboard::HostCase::AsGiven,
       {"FILES\\", "FILES\\", "FILES\\"},
       {"FILES/A0001.FB", "FILES/A0002.FB", "FILES/A0003.FB"}},
      {"one shared directory in lower case",
       "FILES\\",
       tgboard::HostCase::Lower,
       {"FILES\\", "FILES\\", "FILES\\"},
       {"files/a0001.fb", "files/a0002.fb", "files/a0003.fb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const auto root =
        std::filesystem::temp_directory_path() / ("tgboard_synth_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(root);
    tgboard::SyntheticPlan plan;
    plan.areas = 3;
    plan.files = 7;
    plan.shared_dir = c.shared_dir;
    plan.host_case = c.host_case;
    plan.today = 1798156800;  // 2026-12-25
    tgboard::WriteSynthetic(plan, root.string());
    const auto fareas_size = std::filesystem::file_size(root / "FAREAS.DAT");
    // Three whole records must be there before the directory fields are read below, at 328, 739
    // and 1150.
    ASSERT_EQ(fareas_size, 3u * 411);
    std::vector<std::uint8_t> fareas(fareas_size);
    {
      std::FILE* f = std::fopen((root / "FAREAS.DAT").string().c_str(), "rb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fread(fareas.data(), 1, fareas.size(), f), fareas.size());
      std::fclose(f);
    }
    std::set<std::filesystem::path> directories;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(Str(fareas, 411 * a + 328), c.directories[a]);
      const auto fb = root / c.fb_files[a];
      ASSERT_TRUE(std::filesystem::exists(fb)) << fb;
      // Seven files over three areas are spread as 3, 2 and 2, so the first .FB has 435 bytes and
      // the others 290.
      EXPECT_EQ(std::filesystem::file_size(fb), (a == 0 ? 3u : 2u) * 145);
      // Being a set, this ends up with three entries when each area has its own directory and one
      // when they share.
      directories.insert(fb.parent_path());
    }
    std::size_t on_disk = 0;
    // Counts directories directly under the root; FAREAS.DAT is a plain file and adds nothing. A
    // stray extra directory, such as one in the wrong case beside "files", would make the counts
    // differ.
    for (const auto& entry : std::filesystem::directory_iterator(root)) on_disk += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(on_disk, directories.size());
    std::filesystem::remove_all(root);
  }
}

}  // namespace
