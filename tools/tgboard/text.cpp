// The line-based text description of a board (format summary in board.h and
// README.md): tokenising, values, dates and the statements.
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "tgboard/board.h"

namespace tgboard {
namespace {

// The key is kept as typed, without conversion. An empty value is legal, both as "" and as a key
// with nothing behind its "=".
struct Token {
  std::string key;    // empty for a positional token
  std::string value;  // already in code page 437
};

// A separate type lets ParseBoardText add the line number to errors in the text and leave other
// exceptions alone.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The noreturn mark allows callers such as ToCp437 to end without a return statement.
[[noreturn]] void Fail(const std::string& message) { throw LineError(message); }

// Turns the converter's invalid_argument into a LineError; otherwise the message would reach the
// user without a line number.
std::string ToCp437(std::string_view utf8) {
  try {
    return Cp437FromUtf8(utf8);
  } catch (const std::invalid_argument& e) {
    Fail(e.what());
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Counting the carriage return as blank makes files with CR LF line ends work, since lines are
// split at the line feed alone.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a quoted text starting at the opening quote; i ends after the closing one.
std::string ReadQuoted(std::string_view line, std::size_t& i) {
  // Two buffers are needed because \xHH names a code page 437 byte directly and must bypass the
  // UTF-8 conversion. The waiting run is converted before such a byte is appended, which keeps the
  // order.
  std::string out;
  std::string plain;  // UTF-8 run waiting for conversion
  for (++i; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      out += ToCp437(plain);
      ++i;
      return out;
    }
    // Any other backslash is an ordinary character, so "C:\FILES" needs no doubling. At the end of
    // a text it does, because \" is read as a quote and the text then runs on.
    if (c == '\\' && i + 1 < line.size()) {
      const char e = line[i + 1];
      if (e == '\\' || e == '"') {
        out += ToCp437(plain), plain.clear();
        out += e;
        ++i;
        continue;
      }
      if (e == 'x' && i + 3 < line.size() && HexDigit(line[i + 2]) >= 0 && HexDigit(line[i + 3]) >= 0) {
        out += ToCp437(plain), plain.clear();
        out += static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
        // Skips three of the four characters; the loop's own increment takes the last.
        i += 3;
        continue;
      }
    }
    plain += c;
  }
  Fail("unterminated quoted text (a closing backslash is written \\\\)");
}

// Splits a line into positional tokens and key=value pairs. A blank or comment line gives an empty
// list.
std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // A # starts a comment only where a token could start; "A#1" keeps it.
    if (i == line.size() || line[i] == '#') break;
    Token token;
    if (line[i] == '"') {
      token.value = ReadQuoted(line, i);
    } else {
      const std::size_t start = i;
      while (i < line.size() && !IsBlank(line[i]) && line[i] != '=' && line[i] != '"') ++i;
      if (i < line.size() && line[i] == '"')
        Fail("unexpected quote in \"" + std::string(line.substr(start, i - start + 1)) + "\"");
      // The first "=" separates key and value, and later ones belong to the value: a=b=c gives the
      // key a and the value b=c.
      if (i < line.size() && line[i] == '=') {
        token.key = std::string(line.substr(start, i - start));
        if (token.key.empty()) Fail("\"=\" without a key");
        ++i;
        if (i < line.size() && line[i] == '"') {
          token.value = ReadQuoted(line, i);
        } else {
          const std::size_t value_start = i;
          while (i < line.size() && !IsBlank(line[i])) {
            if (line[i] == '"') Fail("unexpected quote in the value of " + token.key);
            ++i;
          }
          token.value = ToCp437(line.substr(value_start, i - value_start));
        }
      } else {
        token.value = ToCp437(line.substr(start, i - start));
      }
    }
    // Both unquoted forms stop at a blank or at the end, so this catches text glued to a closing
    // quote, as in "A"B.
    if (i < line.size() && !IsBlank(line[i])) Fail("expected a space after a quoted text");
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Decimal or 0x hex, optionally signed, within [low, high].
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t low, std::int64_t high) {
  // A sign may precede the hex prefix, so "-0x10" is -16. A bare "0x" is not taken as hex and then
  // fails on the x.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // At most 12 digits, leading zeros included, keep the value below 2^48 even in hex, so the loop
  // cannot overflow 64 bits.
  if (i == text.size() || text.size() - i > 12) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    // HexDigit accepts letters for decimal numbers too; the comparison with base rejects them.
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
  }
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Together these bounds admit both the signed and the unsigned reading of a 32-bit field.
constexpr std::int64_t kLow32 = -2147483648LL;
constexpr std::int64_t kHigh32 = 4294967295LL;

std::int64_t Number(const Token& t, std::int64_t low, std::int64_t high) {
  const auto value = ParseInteger(t.value, low, high);
  if (!value)
    Fail("bad value \"" + t.value + "\" for " + t.key + " (a number from " + std::to_string(low) + " to " +
         std::to_string(high) + ")");
  return *value;
}

// Going through uint32_t keeps the low 32 bits: 4294967295 and -1 both become -1, and both are
// stored as FF FF FF FF.
std::int32_t Bits32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// Accepts exactly 10 or 19 characters and sets seconds on success only. The fields are read as
// UTC: 1970-01-02T01:00:00 gives 90000.
bool ParseCivil(std::string_view text, std::int64_t& seconds) {
  const auto digits = [&](std::size_t at, std::size_t n, unsigned& out) {
    out = 0;
    for (std::size_t k = at; k < at + n; ++k) {
      if (k >= text.size() || text[k] < '0' || text[k] > '9') return false;
      out = out * 10 + static_cast<unsigned>(text[k] - '0');
    }
    return true;
  };
  unsigned y, m, d, hh = 0, mm = 0, ss = 0;
  if (text.size() < 10 || !digits(0, 4, y) || text[4] != '-' || !digits(5, 2, m) || text[7] != '-' || !digits(8, 2, d))
    return false;
  if (text.size() > 10) {
    if (text.size() != 19 || text[10] != 'T' || !digits(11, 2, hh) || text[13] != ':' || !digits(14, 2, mm) ||
        text[16] != ':' || !digits(17, 2, ss))
      return false;
  }
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested first, since it indexes kDays. February gains a day in leap years: 2000 is
  // one, 1900 is not.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  if (hh > 23 || mm > 59 || ss > 59) return false;
  seconds = DaysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
  return true;
}

// DATE: a base (today, YYYY-MM-DD[THH:MM:SS] or a number) and offsets.
std::int32_t ParseDate(const Token& t, std::int64_t today) {
  const std::string_view text = t.value;
  // Fail does not return; the declared return type is there so that the callers below can write
  // return bad().
  const auto bad = [&]() -> std::int32_t {
    Fail("bad date \"" + t.value + "\" for " + t.key +
         " (YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS, today or a number, then offsets such as -7d)");
  };
  std::int64_t value = 0;
  std::size_t i = 0;
  if (text.starts_with("today")) {
    value = today, i = 5;
  } else if (text.size() >= 10 && text[4] == '-') {
    // Searching from position 10 skips the two dashes of the date itself, so the first sign found
    // starts an offset.
    i = text.find_first_of("+-", 10);
    if (i == std::string_view::npos) i = text.size();
    if (!ParseCivil(text.substr(0, i), value)) return bad();
  } else {
    // Searching from 1 leaves a leading sign to the number: "-5+1d" is the base -5 plus one day,
    // 86395.
    i = text.find_first_of("+-", 1);
    if (i == std::string_view::npos) i = text.size();
    const auto number = ParseInteger(text.substr(0, i), kLow32, kHigh32);
    if (!number) return bad();
    value = *number;
  }
  // Takes one offset per pass, a sign, an amount and a unit, from left to right, so "today-7d+2h"
  // needs two passes. A missing unit or sign makes the whole date bad.
  while (i < text.size()) {
    const bool minus = text[i] == '-';
    const std::size_t unit = text.find_first_of("dhms", i + 1);
    if (unit == std::string_view::npos) return bad();
    const auto amount = ParseInteger(text.substr(i + 1, unit - i - 1), 0, 1LL << 32);
    if (!amount || (text[i] != '+' && !minus)) return bad();
    const std::int64_t scale = text[unit] == 'd' ? 86400 : text[unit] == 'h' ? 3600 : text[unit] == 'm' ? 60 : 1;
    value += (minus ? -1 : 1) * *amount * scale;
    i = unit + 1;
  }
  // The range applies to the final sum, so a step in between may lie outside it. 64 bits hold the
  // largest single offset, 2^32 days, with ample room.
  if (value < kLow32 || value > kHigh32) Fail("date \"" + t.value + "\" lies outside the 32-bit range of host dates");
  return Bits32(value);
}

// Returns an optional because 0 is a real override; an absent value means the true length is used.
std::optional<int> LengthByte(const Token& t) { return static_cast<int>(Number(t, 0, 255)); }

// PutString enforces the same limits later, but without knowing the line. The text is already
// converted, so one byte is one character.
void CheckFits(const std::string& text, std::size_t capacity, const char* what) {
  if (text.size() > capacity)
    Fail(std::string(what) + " \"" + text + "\" is longer than " + std::to_string(capacity) + " characters");
}

// Starts at token 1, as token 0 is the statement word. A repeated option overwrites the earlier
// one. A known option with an unknown choice, such as ext-order=x, falls through to the last
// branch and is reported there.
AreaDef ParseArea(const std::vector<Token>& tokens) {
  AreaDef area;
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    const std::string& v = t.value;
    if (t.key == "name")
      area.name = v;
    else if (t.key == "base")
      area.base_name = v;
    else if (t.key == "dir")
      area.directory = v;
    else if (t.key == "name-len")
      area.name_len = LengthByte(t);
    else if (t.key == "base-len")
      area.base_len = LengthByte(t);
    else if (t.key == "dir-len")
      area.dir_len = LengthByte(t);
    else if (t.key == "fb-trailing")
      area.fb_trailing_bytes = static_cast<int>(Number(t, 0, 1 << 20));
    else if (t.key == "fbe-trailing")
      area.fbe_trailing_bytes = static_cast<int>(Number(t, 0, 1 << 20));
    else if (t.key == "hostdir")
      area.host_dir = v;
    else if (t.key == "ext-order" && v == "forward")
      area.ext_order = ExtOrder::Forward;
    else if (t.key == "ext-order" && v == "reverse")
      area.ext_order = ExtOrder::Reverse;
    else if (t.key == "ext-order" && v == "shuffle")
      area.ext_order = ExtOrder::Shuffle;
    else if (t.key == "ext-order" && v == "heads-first")
      area.ext_order = ExtOrder::HeadsFirst;
    else if (t.key == "host-case" && v == "asis")
      area.host_case = HostCase::AsGiven;
    else if (t.key == "host-case" && v == "lower")
      area.host_case = HostCase::Lower;
    else if ((t.key == "fb" || t.key == "fbe") && (v == "written" || v == "empty" || v == "missing")) {
      const FileMode mode = v == "written" ? FileMode::Written : v == "empty" ? FileMode::Empty : FileMode::Missing;
      (t.key == "fb" ? area.fb : area.fbe) = mode;
    } else if (t.key.empty())
      Fail("unexpected \"" + v + "\" in an area line");
    else
      Fail("unknown area option " + t.key + "=" + v);
  }
  // Checked once all options are read, so only the final values count.
  CheckFits(area.name, 40, "area name");
  CheckFits(area.base_name, 8, "base name");
  CheckFits(area.directory, 82, "directory");
  return area;
}

FileDef ParseFile(const std::vector<Token>& tokens, std::int64_t today) {
  FileDef file;
  // The first positional token is the file name unless name= came earlier; a further one is an
  // error. The word offline is tested before that, quoted or not, so a file of that name needs
  // name=offline.
  bool named = false;
  // Held back until the loop ends, because a flags= after the word offline would otherwise erase
  // the bit.
  bool offline = false;
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.key.empty() && t.value == "offline")
      offline = true;
    else if ((t.key.empty() && !named) || t.key == "name")
      file.file_name = t.value, named = true;
    else if (t.key == "desc")
      file.description = t.value;
    else if (t.key == "uploader")
      file.uploader = t.value;
    else if (t.key == "size")
      file.size = Bits32(Number(t, kLow32, kHigh32));
    else if (t.key == "date")
      file.file_date = ParseDate(t, today);
    else if (t.key == "upload")
      file.upload_date = ParseDate(t, today);
    else if (t.key == "downloads")
      file.downloads = static_cast<std::uint16_t>(Number(t, 0, 65535));
    else if (t.key == "flags")
      file.flags = static_cast<std::uint8_t>(Number(t, 0, 255));
    else if (t.key == "ext-index")
      file.ext_index = Bits32(Number(t, kLow32, kHigh32));
    else if (t.key == "name-len")
      file.name_len = LengthByte(t);
    else if (t.key == "desc-len")
      file.desc_len = LengthByte(t);
    else if (t.key == "uploader-len")
      file.uploader_len = LengthByte(t);
    else if (t.key.empty())
      Fail("unexpected \"" + t.value + "\" in a file line");
    else
      Fail("unknown file option " + t.key);
  }
  if (offline) file.flags |= kOfflineFlag;
  CheckFits(file.file_name, 12, "file name");
  CheckFits(file.description, 45, "description");
  CheckFits(file.uploader, 60, "uploader");
  return file;
}

// Positional tokens become the lines in order. The next index is taken as given, with no check
// that such a record exists, which makes broken or circular chains possible.
ExtDef ParseRawExt(const std::vector<Token>& tokens) {
  ExtDef ext;
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.key.empty())
      ext.lines.push_back(t.value);
    else if (t.key == "name")
      ext.file_name = t.value;
    else if (t.key == "next")
      ext.next_index = Bits32(Number(t, kLow32, kHigh32));
    else if (t.key == "name-len")
      ext.name_len = LengthByte(t);
    else
      Fail("unknown ext-raw option " + t.key);
  }
  if (ext.lines.size() > kExtLinesPerRecord) Fail("an ext-raw record holds at most 5 lines");
  CheckFits(ext.file_name, 12, "file name");
  for (const std::string& line : ext.lines) CheckFits(line, 45, "extended line");
  return ext;
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Counts March-based years so that the leap day falls at the end of a year.
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years too, so the year within the 400-year era stays between 0 and
  // 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  // March counts as month 0 and February as 11. The formula gives the days before a month: 0 for
  // March, 31 for April, 306 for January.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves the origin to 1970-01-01. That date counts as 1
  // January of year 1969 here: era 4, day 135080, and 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

// The argument wins over the environment variable, and that over the clock. An empty variable
// counts as unset.
std::int64_t ResolveToday(std::string_view date_text) {
  std::string text(date_text);
  if (text.empty()) {
    if (const char* env = std::getenv("TGBOARD_TODAY")) text = env;
  }
  if (text.empty()) {
    const auto now = std::chrono::system_clock::now();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Rounds down to midnight; the second modulo keeps the remainder positive for times before
    // 1970. 90000 becomes 86400.
    return seconds - ((seconds % 86400) + 86400) % 86400;
  }
  std::int64_t seconds = 0;
  // ParseCivil would also accept a time of day, so the length is limited to the plain date.
  if (text.size() != 10 || !ParseCivil(text, seconds))
    throw std::runtime_error("bad date \"" + text + "\" for today (YYYY-MM-DD)");
  return seconds;
}

BoardDef ParseBoardText(std::string_view text) { return ParseBoardText(text, ResolveToday("")); }

// Reads one statement per line; file and ext-raw lines belong to the latest area, and ext lines to
// the latest file in it. The first error ends the parse.
BoardDef ParseBoardText(std::string_view text, std::int64_t today) {
  BoardDef board;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // Steps over the line feed. For a last line without one, pos moves past the end and the loop
    // stops.
    pos = end + 1;
    // Counted before parsing, so blank and comment lines are included and the number matches an
    // editor's.
    ++line_no;
    try {
      const std::vector<Token> tokens = Tokenize(line);
      if (tokens.empty()) continue;
      const Token& head = tokens[0];
      if (!head.key.empty()) Fail("a line starts with board, area, file, ext or ext-raw");
      // Fetched anew for each line, because adding an area can move the vector's elements.
      AreaDef* area = board.areas.empty() ? nullptr : &board.areas.back();
      if (head.value == "board") {
        for (std::size_t k = 1; k < tokens.size(); ++k) {
          if (tokens[k].key != "fareas-trailing") Fail("unknown board option " + tokens[k].key);
          board.fareas_trailing_bytes = static_cast<int>(Number(tokens[k], 0, 1 << 20));
        }
      } else if (head.value == "area") {
        board.areas.push_back(ParseArea(tokens));
      } else if (head.value == "file") {
        if (!area) Fail("a file line comes before the first area line");
        area->files.push_back(ParseFile(tokens, today));
      } else if (head.value == "ext") {
        if (!area || area->files.empty()) Fail("an ext line comes before the first file line");
        for (std::size_t k = 1; k < tokens.size(); ++k) {
          if (!tokens[k].key.empty()) Fail("ext takes quoted lines, not " + tokens[k].key + "=");
          CheckFits(tokens[k].value, 45, "extended line");
          // Lines accumulate over several ext statements without a limit of five; EncodeAreaFiles
          // later splits them into chained records.
          area->files.back().ext_lines.push_back(tokens[k].value);
        }
      } else if (head.value == "ext-raw") {
        if (!area) Fail("an ext-raw line comes before the first area line");
        area->raw_ext.push_back(ParseRawExt(tokens));
      } else {
        Fail("unknown statement \"" + head.value + "\"");
      }
    } catch (const LineError& e) {
      throw std::runtime_error("line " + std::to_string(line_no) + ": " + e.what());
    }
  }
  return board;
}

}  // namespace tgboard
