// tgboard: writes Telegard 3.0x file-area boards (FAREAS.DAT and each area's
// .FB and .FBE files) for VESKARIN's tests, demo board and benchmarks.
//
// It is written independently of VESKARIN's reader, so that a board built here
// proves the reader against the record layouts rather than against itself.
// Every byte the reader must ignore (unused string tails, the host's own
// ranges, the bytes after AreaRecord.Directory and FileRecord.Uploader) is
// written as non-zero filler, so a reader that looks at them shows it.
//
// Text description format (one statement per line; see README.md):
//
//   # a comment: a line, or the rest of a line, from a "#" that starts a token
//   board fareas-trailing=N
//   area name=TEXT base=TEXT dir=TEXT [name-len=N] [base-len=N] [dir-len=N]
//        [ext-order=forward|reverse|shuffle|heads-first] [fb=written|empty|missing]
//        [fbe=written|empty|missing] [fb-trailing=N] [fbe-trailing=N]
//        [hostdir=TEXT] [host-case=asis|lower]
//   file NAME [desc=TEXT] [size=N] [date=DATE] [upload=DATE] [downloads=N]
//        [uploader=TEXT] [offline] [flags=N] [ext-index=N]
//        [name-len=N] [desc-len=N] [uploader-len=N]
//   ext TEXT [TEXT...]              extended lines of the file above
//   ext-raw [name=TEXT] [next=N] [name-len=N] [TEXT...]
//                                   a hand-made ExtDescRecord of the area above
//
// TEXT is a bare word (taken literally, backslashes included) or "quoted"
// (spaces allowed; \\ \" and \xNN are escapes, any other backslash is
// literal). UTF-8 characters that exist in code page 437 become their CP437
// byte. Numbers are decimal or 0x hex. A 32-bit field takes -2147483648 to
// 4294967295 and stores the low 32 bits. DATE is YYYY-MM-DD,
// YYYY-MM-DDTHH:MM:SS (UTC, no time zone), "today" (00:00:00 UTC of the
// current day) or a raw number, each optionally followed by offsets such as
// -7d, +3h, -1m, -1s.
//
// Host locations: a directory text "FILES\UTILS\" puts the area's files in
// OUT/FILES/UTILS/, "C:\TG\FILES\" in OUT/C/TG/FILES/, "\FILES\" in OUT/FILES/.
// hostdir=PATH (relative to OUT, "\" or "/") overrides that; host-case=lower
// writes the derived directories and the file names in lower case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tgboard {

inline constexpr std::size_t kAreaRecordSize = 411;
inline constexpr std::size_t kFileRecordSize = 145;
inline constexpr std::size_t kExtRecordSize = 257;
inline constexpr std::size_t kExtLinesPerRecord = 5;
inline constexpr std::uint8_t kOfflineFlag = 0x10;

using AreaBytes = std::array<std::uint8_t, kAreaRecordSize>;
using FileBytes = std::array<std::uint8_t, kFileRecordSize>;
using ExtBytes = std::array<std::uint8_t, kExtRecordSize>;

/// One ExtDescRecord written exactly as given (for chains that loop or carry
/// another file's name). The optional *_len fields replace the stored length
/// byte (0 to 255) whatever the text is.
struct ExtDef {
  std::string file_name;
  std::vector<std::string> lines;  // at most 5; missing lines have length 0
  std::int32_t next_index = -1;
  std::optional<int> name_len;
};

/// One FileRecord and the extended description that goes with it.
struct FileDef {
  std::string file_name;
  std::string description;
  std::string uploader;
  std::int32_t size = 0;
  std::int32_t upload_date = 0;
  std::int32_t file_date = 0;
  std::uint8_t flags = 0;
  std::uint16_t downloads = 0;
  std::vector<std::string> ext_lines;     // chained in records of 5 lines
  std::optional<std::int32_t> ext_index;  // stored instead of the chain's index
  std::optional<int> name_len, desc_len, uploader_len;
};

/// Where the chains go in the .FBE: in file order, in reverse (every chain
/// steps backwards), in a fixed pseudo-random order, or every chain's first
/// record in file order and all the continuations after them.
enum class ExtOrder { Forward, Reverse, Shuffle, HeadsFirst };
enum class FileMode { Written, Empty, Missing };
enum class HostCase { AsGiven, Lower };

/// One AreaRecord and the contents of its .FB and .FBE files.
struct AreaDef {
  std::string name;
  std::string base_name;
  std::string directory;
  std::optional<int> name_len, base_len, dir_len;
  std::vector<FileDef> files;
  std::vector<ExtDef> raw_ext;  // at .FBE indexes 0..n-1, before all chains
  ExtOrder ext_order = ExtOrder::Forward;
  FileMode fb = FileMode::Written;
  FileMode fbe = FileMode::Written;
  int fb_trailing_bytes = 0;  // a partial record after the last whole one
  int fbe_trailing_bytes = 0;
  std::string host_dir;  // overrides the location derived from directory
  HostCase host_case = HostCase::AsGiven;
};

struct BoardDef {
  std::vector<AreaDef> areas;
  int fareas_trailing_bytes = 0;
};

/// The bytes of one area's .FB and .FBE files.
struct AreaFiles {
  std::vector<std::uint8_t> fb;
  std::vector<std::uint8_t> fbe;
};

/// Parameters of a generated benchmark board.
struct SyntheticPlan {
  int areas = 500;
  std::int64_t files = 1000000;  // spread evenly over the areas
  double ext_share = 0.3;        // share of files with an extended description
  // 0: 1 to 10 lines (1 or 2 records); else this many records of 5 lines each
  int ext_records_min = 0, ext_records_max = 0;
  std::optional<ExtOrder> ext_order;  // every area's; unset: a mix of forward, reverse, shuffle
  FileMode fbe = FileMode::Written;   // Missing: the records point into .FBE files that are not there
  std::uint64_t seed = 1;
  bool uploaders = true;
  std::string base_prefix = "A";  // base name: this and the area's number (from 1)
  int base_digits = 4;            // the number padded with zeros to this width
  std::string dir_prefix;         // put before "A0001\" in AreaRecord.Directory
  // When set, every area's AreaRecord.Directory (after dir_prefix), so that
  // the files of all areas share one directory, told apart by base name.
  std::string shared_dir;
  HostCase host_case = HostCase::AsGiven;
  std::int64_t today = 0;  // 00:00:00 UTC that dates lead up to; 0: ResolveToday("")
};

// --- Records ---

/// Encoders throw std::invalid_argument when a text does not fit its field.
AreaBytes EncodeArea(const AreaDef& area);
/// Stores chain_index as FileRecord.ExtIndex unless file.ext_index is set.
FileBytes EncodeFile(const FileDef& file, std::int32_t chain_index = -1);
ExtBytes EncodeExt(const ExtDef& ext);
/// Filler byte at offset i of a record: non-zero, never a code marker.
std::uint8_t FillerByte(std::size_t i);

/// Lays out the area's .FB and .FBE: raw records first, then every file's
/// chain of 5-line records in the area's ext order, NextIndex linking them.
AreaFiles EncodeAreaFiles(const AreaDef& area);

// --- Writing ---

/// Directory under out_dir that receives the area's .FB and .FBE files.
std::filesystem::path HostDir(const AreaDef& area, const std::filesystem::path& out_dir);
/// BaseName plus extension (".FB" or ".FBE"), in the area's host case.
std::string HostFileName(const AreaDef& area, std::string_view extension);
/// Writes (or, as the area's modes ask, empties or removes) the area's .FB
/// and .FBE in its host directory, creating directories as needed.
void WriteAreaFiles(const AreaDef& area, const AreaFiles& files, const std::filesystem::path& out_dir);
/// Writes FAREAS.DAT into out_dir and every area's files; throws
/// std::runtime_error on a write failure.
void WriteBoard(const BoardDef& board, const std::string& out_dir);
/// Writes a generated board (one buffer per file) into out_dir.
void WriteSynthetic(const SyntheticPlan& plan, const std::string& out_dir);

// --- Text description ---

/// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
/// 00:00:00 UTC of the given YYYY-MM-DD; an empty text takes the environment
/// variable TGBOARD_TODAY, then the system clock. Throws on a bad date.
std::int64_t ResolveToday(std::string_view date_text);
/// Parses the text description; throws std::runtime_error("line N: ...").
BoardDef ParseBoardText(std::string_view text, std::int64_t today);
BoardDef ParseBoardText(std::string_view text);

/// Converts UTF-8 to code page 437 bytes (ASCII as is, the CP437 glyphs of
/// bytes 1-31 and 127 such as "☺" to those bytes); throws
/// std::invalid_argument for a character without a CP437 byte or bad UTF-8.
std::string Cp437FromUtf8(std::string_view utf8);
/// Converts code page 437 bytes to UTF-8; bytes below 128 stay as they are.
std::string Utf8FromCp437(std::string_view cp437);

}  // namespace tgboard
