// Encoding of the three host records and the layout of an area's .FB and
// .FBE files. Records are little-endian with length-prefixed strings; every
// byte that carries no field is filler, never zero.
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "tgboard/board.h"
#include "tgboard/internal.h"

namespace tgboard {
namespace {

namespace fs = std::filesystem;

// Room left for the two strings that run to the end of their record.
constexpr std::size_t kDirectoryRoom = kAreaRecordSize - 329;  // 82
// 85 is the offset of the uploader's length byte, 84, plus one, just as 329 is 328 plus one for
// the directory. Both texts can therefore fill their record to its last byte. The parser in
// text.cpp repeats 82 and 60 as numbers, so the two places must agree.
constexpr std::size_t kUploaderRoom = kFileRecordSize - 85;    // 60

// Writes the length byte at offset and the text behind it; the rest of the field keeps its filler.
// "AB" at offset 0 gives 02 41 42 and then the filler from index 3. capacity excludes the length
// byte, so offset + 1 + capacity must not exceed N.
template <std::size_t N>
void PutString(std::array<std::uint8_t, N>& rec, std::size_t offset, std::size_t capacity, const std::string& text,
               const std::optional<int>& length_byte, const char* what) {
  if (text.size() > capacity)
    throw std::invalid_argument(std::string(what) + " \"" + text + "\" is longer than " + std::to_string(capacity) +
                                " characters");
  // An explicit length byte replaces the real length without changing the text, so a record can
  // claim more or fewer characters than were written.
  const int length = length_byte.value_or(static_cast<int>(text.size()));
  if (length < 0 || length > 255)
    throw std::invalid_argument(std::string(what) + " length byte " + std::to_string(length) + " is not 0 to 255");
  rec[offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < text.size(); ++i) rec[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// Lowest byte first: 0x12345678 with width 4 is stored as 78 56 34 12. width must not exceed 4,
// since a shift by 32 bits is undefined for this type.
template <std::size_t N>
void PutLE(std::array<std::uint8_t, N>& rec, std::size_t offset, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) rec[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The pattern restarts with each record. The encoders begin here and overwrite their fields, which
// leaves the filler in the gaps between them.
template <std::size_t N>
std::array<std::uint8_t, N> Filled() {
  std::array<std::uint8_t, N> rec;
  for (std::size_t i = 0; i < N; ++i) rec[i] = FillerByte(i);
  return rec;
}

template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& rec) {
  out.insert(out.end(), rec.begin(), rec.end());
}

// Leaves a file whose size need not be a multiple of the record size. The pattern starts at index
// 0 here, whatever was appended before.
void AppendFiller(std::vector<std::uint8_t>& out, int count, const char* what) {
  if (count < 0) throw std::invalid_argument(std::string(what) + " must not be negative");
  for (int i = 0; i < count; ++i) out.push_back(FillerByte(static_cast<std::size_t>(i)));
}

// Changes ASCII letters alone, independent of the locale; code page 437 bytes from 0x80 up pass
// through as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The bytes are encoded by the caller in all three modes, so a text that does not fit is an error
// even for a file that ends up empty or missing.
void PlaceFile(const fs::path& path, FileMode mode, const std::vector<std::uint8_t>& bytes) {
  switch (mode) {
    case FileMode::Written: WriteBytes(path, bytes); break;
    case FileMode::Empty: WriteBytes(path, {}); break;
    case FileMode::Missing: {
      std::error_code ignored;  // a file left by an earlier build must go
      fs::remove(path, ignored);
      break;
    }
  }
}

}  // namespace

// One test after close covers a failed open, a failed write and a failed final flush; testing
// before close could miss the last.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::uint8_t FillerByte(std::size_t i) { return (i % 2 == 0) ? 'Z' : 0xA5; }

// The name takes bytes 0 to 40 and the base name 41 to 49; 50 to 327 stay filler up to the
// directory's length byte.
AreaBytes EncodeArea(const AreaDef& area) {
  auto rec = Filled<kAreaRecordSize>();
  PutString(rec, 0, 40, area.name, area.name_len, "area name");
  PutString(rec, 41, 8, area.base_name, area.base_len, "base name");
  PutString(rec, 328, kDirectoryRoom, area.directory, area.dir_len, "directory");
  return rec;
}

// chain_index is the .FBE index of the file's first extended record, or -1, stored as FF FF FF FF.
// An ext_index in the definition wins over it, which allows a file to point anywhere. Bytes 75 to
// 78, 80 and 81 remain filler.
FileBytes EncodeFile(const FileDef& file, std::int32_t chain_index) {
  auto rec = Filled<kFileRecordSize>();
  PutString(rec, 0, 12, file.file_name, file.name_len, "file name");
  PutString(rec, 13, 45, file.description, file.desc_len, "description");
  PutLE(rec, 59, static_cast<std::uint32_t>(file.ext_index.value_or(chain_index)), 4);
  PutLE(rec, 63, static_cast<std::uint32_t>(file.size), 4);
  PutLE(rec, 67, static_cast<std::uint32_t>(file.upload_date), 4);
  PutLE(rec, 71, static_cast<std::uint32_t>(file.file_date), 4);
  rec[79] = file.flags;
  PutLE(rec, 82, file.downloads, 2);
  PutString(rec, 84, kUploaderRoom, file.uploader, file.uploader_len, "uploader");
  return rec;
}

// Line k starts at 13 + 46 * k, one length byte plus 45 characters, so five lines end exactly at
// 243, where the next index begins. An unused line gets length 0, and its text bytes keep the
// filler.
ExtBytes EncodeExt(const ExtDef& ext) {
  if (ext.lines.size() > kExtLinesPerRecord)
    throw std::invalid_argument("an extended description record holds at most 5 lines");
  auto rec = Filled<kExtRecordSize>();
  PutString(rec, 0, 12, ext.file_name, ext.name_len, "extended record file name");
  for (std::size_t k = 0; k < kExtLinesPerRecord; ++k) {
    const std::string empty;
    PutString(rec, 13 + 46 * k, 45, k < ext.lines.size() ? ext.lines[k] : empty, std::nullopt, "extended line");
  }
  PutLE(rec, 243, static_cast<std::uint32_t>(ext.next_index), 4);
  return rec;
}

// Works in two steps: first each chain record gets its place in the .FBE, then the records are
// encoded with links to those places. The links need the place of a later record, so the layout
// must be complete before the first one is written. Raw records occupy the indexes before the
// chains. A file with 7 lines followed by one with 3 gives the chain (0,0), (0,5), (1,0).
AreaFiles EncodeAreaFiles(const AreaDef& area) {
  // Every chain record in reading order: (file, first line of the record).
  std::vector<std::pair<std::size_t, std::size_t>> chain;
  for (std::size_t f = 0; f < area.files.size(); ++f)
    for (std::size_t line = 0; line < area.files[f].ext_lines.size(); line += kExtLinesPerRecord)
      chain.emplace_back(f, line);

  // slot[k] is the .FBE index that chain record k is written at.
  const std::size_t first = area.raw_ext.size();
  // Reverse with two raw records and three chain records gives the slots 4, 3, 2. HeadsFirst and
  // Shuffle start from the forward numbering.
  std::vector<std::size_t> slot(chain.size());
  for (std::size_t k = 0; k < chain.size(); ++k) {
    slot[k] = area.ext_order == ExtOrder::Reverse ? first + chain.size() - 1 - k : first + k;
  }
  if (area.ext_order == ExtOrder::HeadsFirst) {
    const auto heads = static_cast<std::size_t>(
        std::count_if(chain.begin(), chain.end(), [](const auto& record) { return record.second == 0; }));
    // Two counters fill two regions: for the chain (0,0), (0,5), (1,0) without raw records the
    // slots become 0, 2, 1.
    std::size_t head = first, continuation = first + heads;
    for (std::size_t k = 0; k < chain.size(); ++k) slot[k] = chain[k].second == 0 ? head++ : continuation++;
  }
  if (area.ext_order == ExtOrder::Shuffle) {
    // The seed depends on the number of records alone, so areas with equally many records are
    // shuffled alike. Swapping entries keeps the slots a permutation, so no record overwrites
    // another.
    Random rng{0x7467626F617264ULL ^ chain.size()};
    for (std::size_t k = chain.size(); k > 1; --k) std::swap(slot[k - 1], slot[rng.Next() % k]);
  }

  std::vector<ExtBytes> fbe(first + chain.size());
  for (std::size_t r = 0; r < first; ++r) fbe[r] = EncodeExt(area.raw_ext[r]);
  std::vector<std::int32_t> head(area.files.size(), -1);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const auto [f, line] = chain[k];
    const FileDef& file = area.files[f];
    ExtDef ext;
    ext.file_name = file.file_name;
    ext.name_len = file.name_len;
    const std::size_t end = std::min(line + kExtLinesPerRecord, file.ext_lines.size());
    ext.lines.assign(file.ext_lines.begin() + static_cast<std::ptrdiff_t>(line),
                     file.ext_lines.begin() + static_cast<std::ptrdiff_t>(end));
    const bool last = end == file.ext_lines.size();
    // While lines remain, record k + 1 belongs to the same file, because the chain is in reading
    // order; the index is therefore in range.
    ext.next_index = last ? -1 : static_cast<std::int32_t>(slot[k + 1]);
    if (line == 0) head[f] = static_cast<std::int32_t>(slot[k]);
    fbe[slot[k]] = EncodeExt(ext);
  }

  AreaFiles out;
  out.fb.reserve(area.files.size() * kFileRecordSize);
  // File records come after the loop above because they store its head indexes; a file without
  // extended lines still has -1.
  for (std::size_t f = 0; f < area.files.size(); ++f) Append(out.fb, EncodeFile(area.files[f], head[f]));
  AppendFiller(out.fb, area.fb_trailing_bytes, "fb-trailing");
  out.fbe.reserve(fbe.size() * kExtRecordSize);
  for (const ExtBytes& rec : fbe) Append(out.fbe, rec);
  AppendFiller(out.fbe, area.fbe_trailing_bytes, "fbe-trailing");
  return out;
}

// An explicit host_dir replaces the whole mapping, host_case included, and is used as is when
// absolute. Otherwise the drive letter becomes a directory of its own: "c:\FILES\UTIL\" ends up in
// C/FILES/UTIL below out_dir.
fs::path HostDir(const AreaDef& area, const fs::path& out_dir) {
  if (!area.host_dir.empty()) {
    std::string dir = area.host_dir;
    for (char& c : dir)
      if (c == '\\') c = '/';
    const fs::path path(dir);
    return path.is_absolute() ? path : out_dir / path;
  }
  const std::string& dir = area.directory;
  fs::path result = out_dir;
  std::size_t i = 0;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (dir.size() >= 2 && letter(dir[0]) && dir[1] == ':') {
    // The drive directory is upper case even with HostCase::Lower, which affects the parts after
    // it.
    const char drive = dir[0] >= 'a' ? static_cast<char>(dir[0] - 'a' + 'A') : dir[0];
    result /= std::string(1, drive);
    i = 2;
  }
  while (i < dir.size()) {
    const std::size_t end = dir.find_first_of("\\/", i);
    std::string part = dir.substr(i, end == std::string::npos ? std::string::npos : end - i);
    // Skips the empty parts that a leading, doubled or trailing separator produces.
    if (!part.empty()) result /= area.host_case == HostCase::Lower ? Lower(part) : part;
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return result;
}

// The extension is lowered along with the name. An overridden base_len has no influence on the
// name on disk.
std::string HostFileName(const AreaDef& area, std::string_view extension) {
  std::string name = area.base_name + std::string(extension);
  return area.host_case == HostCase::Lower ? Lower(name) : name;
}

void WriteBoard(const BoardDef& board, const std::string& out_dir) {
  // Encode everything first, so a text that does not fit leaves no half board.
  std::vector<std::uint8_t> fareas;
  fareas.reserve(board.areas.size() * kAreaRecordSize);
  std::vector<AreaFiles> contents;
  for (const AreaDef& area : board.areas) {
    Append(fareas, EncodeArea(area));
    contents.push_back(EncodeAreaFiles(area));
  }
  AppendFiller(fareas, board.fareas_trailing_bytes, "fareas-trailing");

  const fs::path root(out_dir);
  fs::create_directories(root);
  WriteBytes(root / "FAREAS.DAT", fareas);
  // contents holds one entry per area in the same order, so the index pairs them.
  for (std::size_t a = 0; a < board.areas.size(); ++a) WriteAreaFiles(board.areas[a], contents[a], root);
}

// An existing directory is no error, so areas can share one. Two areas with the same directory and
// base name would overwrite each other's files.
void WriteAreaFiles(const AreaDef& area, const AreaFiles& files, const fs::path& out_dir) {
  const fs::path dir = HostDir(area, out_dir);
  fs::create_directories(dir);
  PlaceFile(dir / HostFileName(area, ".FB"), area.fb, files.fb);
  PlaceFile(dir / HostFileName(area, ".FBE"), area.fbe, files.fbe);
}

}  // namespace tgboard
