// The input format of fuzz_board, shared with the seed writer: three bytes
// that choose the switches, then the board's files as pieces, each a 16-bit
// little-endian length followed by that many bytes. A length of 0xFFFF
// leaves the file out altogether (a missing file rather than an empty one);
// a length that runs past the end of the input takes what is left, and
// pieces after the end of the input are empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzboard {

// Bits of BoardInput::switches.
constexpr uint8_t kUploadInfo = 1 << 0;    // /U
constexpr uint8_t kDownloadInfo = 1 << 1;  // /D
constexpr uint8_t kTopList = 1 << 2;       // /T
constexpr uint8_t kNoExtended = 1 << 3;    // /E
constexpr uint8_t kNewOnly = 1 << 4;       // /N
constexpr uint8_t kNoAreaTotals = 1 << 5;  // /A
constexpr uint8_t kRawText = 1 << 6;       // /K
constexpr uint8_t kHeaderFooter = 1 << 7;  // /H and /F, both naming the header piece

// Bits of BoardInput::extras.
constexpr uint8_t kListMask = 0x03;         // 0 none, 1 /X, 2 /I, 3 "/X:" without a name
constexpr uint8_t kEncodingShift = 2;       // 0 code page 437, 1 --utf8, 2 --html, 3 --json --quiet
constexpr uint8_t kForceFirstDir = 1 << 4;  // the first area's files are the .FB and .FBE pieces
constexpr uint8_t kForceEveryDir = 1 << 5;  // every area's files are those pieces
constexpr uint8_t kTopCount = 1 << 6;       // /Y with `number`
constexpr uint8_t kNewDays = 1 << 7;        // /Z with `number`

constexpr uint16_t kAbsent = 0xFFFF;

enum Piece { kFareas, kFb, kFbe, kList, kHeader, kPieceCount };

struct BoardInput {
  uint8_t switches = 0;
  uint8_t extras = 0;
  uint8_t number = 0;  // taken as a signed byte
  std::string pieces[kPieceCount];
  bool present[kPieceCount] = {true, true, true, true, true};
};

inline BoardInput ParseBoardInput(const uint8_t* data, size_t size) {
  BoardInput in;
  size_t at = 0;
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  in.switches = byte();
  in.extras = byte();
  in.number = byte();
  for (int p = 0; p < kPieceCount; ++p) {
    if (size - at < 2) {
      at = size;
      continue;
    }
    const uint16_t length = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    at += 2;
    if (length == kAbsent) {
      in.present[p] = false;
      continue;
    }
    const size_t take = length < size - at ? length : size - at;
    in.pieces[p].assign(reinterpret_cast<const char*>(data + at), take);
    at += take;
  }
  return in;
}

inline std::string SerializeBoardInput(const BoardInput& in) {
  std::string out;
  out += static_cast<char>(in.switches);
  out += static_cast<char>(in.extras);
  out += static_cast<char>(in.number);
  for (int p = 0; p < kPieceCount; ++p) {
    const size_t length = in.present[p] ? in.pieces[p].size() : kAbsent;
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    if (in.present[p]) out += in.pieces[p];
  }
  return out;
}

}  // namespace fuzzboard
