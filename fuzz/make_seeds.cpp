// Writes the seed corpora of the fuzz targets, built with the board
// builder so that the seeds are well-formed boards and records:
//   OUTDIR/records/  one record's bytes per file (fuzz_records_text)
//   OUTDIR/board/    boards in the format of board_input.h (fuzz_board)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_input.h"
#include "tgboard/board.h"

namespace fs = std::filesystem;
using namespace fuzzboard;

namespace {

// 1997-01-09, the program's release date, as "today" for the dates below.
constexpr std::int64_t kToday = 852768000;

const char* const kBoards[] = {
    // Codes, extended lines, offline files, uploaders.
    R"(area name="|09Utilities `0F" base=AREA dir=FILES\UTILS\
file PKZ204G.EXE size=202574 date=1993-02-01 upload=today-2d downloads=12 uploader="|14Sysop" desc="PKZip |052.04g"
ext "first extended line" "second `1Fline" "3" "4" "5" "6"
file OFF.ZIP size=10 date=1996-01-01 upload=today offline uploader="x"
file BIG.ZIP size=2147483647 date=2038-01-19T03:14:07 downloads=65535
area name="Second" base=OTHER dir=FILES\OTHER\
)",
    // An extended chain that loops, and one that points at another file.
    R"(area name="Loops" base=AREA dir=FILES\LOOP\
ext-raw name="A.ZIP" next=1 "one"
ext-raw name="A.ZIP" next=0 "two"
ext-raw name="OTHER" next=-1 "other"
file A.ZIP size=1 date=1990-01-01 ext-index=0
file B.ZIP size=2 date=1990-01-01 ext-index=2
)",
    // Damaged lengths and an index that is not -1 but negative.
    R"(area name="Damaged" base=AREA dir=FILES\DMG\ name-len=255 dir-len=200
file X.ZIP size=-5 date=-1 name-len=200 desc-len=255 uploader-len=255 ext-index=-2
)",
    // Control bytes in every host text.
    R"(area name="\x1b[31mRed\x07" base="A\x1bREA" dir="FILES\\\x1b\x0d\\"
file "E\x1bX.ZIP" size=3 date=1996-01-01 uploader="\x1b[2J\x08" desc="\x1b]0;title\x07"
ext "\x1b[5m\x00\x0a\x0d"
)",
    // An empty area and a partial record.
    R"(board fareas-trailing=7
area name="Empty" base=AREA dir=FILES\EMPTY\ fb=empty
area name="Partial" base=PART dir=FILES\PART\ fb-trailing=50
file ONE.ZIP size=1 date=1996-01-01
)",
};

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

template <typename Bytes>
std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
    return 2;
  }
  try {
    const fs::path records = fs::path(argv[1]) / "records";
    const fs::path boards = fs::path(argv[1]) / "board";
    fs::create_directories(records);
    fs::create_directories(boards);
    int record_count = 0;
    int board_count = 0;
    const uint8_t switch_sets[] = {0, kUploadInfo | kDownloadInfo | kTopList | kHeaderFooter,
                                   kNewOnly | kRawText | kNoAreaTotals, kNoExtended | kTopList};
    const uint8_t extra_sets[] = {kForceFirstDir, kForceEveryDir | 1 | kTopCount | (1 << kEncodingShift),
                                  kForceFirstDir | 2 | kNewDays | (2 << kEncodingShift),
                                  kForceEveryDir | 3 | (3 << kEncodingShift)};
    for (const char* text : kBoards) {
      const tgboard::BoardDef board = tgboard::ParseBoardText(text, kToday);
      BoardInput in;
      for (const tgboard::AreaDef& area : board.areas) {
        const std::string bytes = Text(tgboard::EncodeArea(area));
        in.pieces[kFareas] += bytes;
        Write(records / ("area-" + std::to_string(record_count++)), bytes);
        for (const tgboard::FileDef& file : area.files) {
          Write(records / ("file-" + std::to_string(record_count++)), Text(tgboard::EncodeFile(file)));
        }
      }
      in.pieces[kFareas] += std::string(static_cast<size_t>(board.fareas_trailing_bytes), 'Z');
      if (!board.areas.empty()) {
        const tgboard::AreaFiles files = tgboard::EncodeAreaFiles(board.areas[0]);
        in.pieces[kFb] = Text(files.fb);
        in.pieces[kFbe] = Text(files.fbe);
        for (size_t at = 0; at + tgboard::kExtRecordSize <= files.fbe.size(); at += tgboard::kExtRecordSize) {
          Write(records / ("ext-" + std::to_string(record_count++)),
                in.pieces[kFbe].substr(at, tgboard::kExtRecordSize));
        }
      }
      in.pieces[kList] = "; areas\r\nAREA\r\nother\r\nLONGNAME99\r\n";
      in.pieces[kHeader] = "|09Header line\r\n\x1b[31m\r\n\x1a after the end";
      for (size_t i = 0; i < sizeof switch_sets; ++i) {
        in.switches = switch_sets[i];
        in.extras = extra_sets[i];
        in.number = static_cast<uint8_t>(i * 7);
        Write(boards / ("board-" + std::to_string(board_count++)), SerializeBoardInput(in));
      }
      // The same board with the .FBE and the list missing.
      in.present[kFbe] = false;
      in.present[kList] = false;
      in.switches = kUploadInfo;
      in.extras = kForceFirstDir | 1;
      Write(boards / ("board-" + std::to_string(board_count++)), SerializeBoardInput(in));
    }
    std::printf("fuzz_seeds: %d record seeds, %d board seeds in %s\n", record_count, board_count, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
