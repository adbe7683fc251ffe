// Generated benchmark boards: many areas and files with the mix of features a
// real board has (codes in names, extended descriptions, offline files, big
// sizes, old and new dates), and the layouts that stress a reader: long
// chains, .FBE files that are missing, lower-case directories on disk, every
// area's files in one shared directory. The
// same parameters always give the same bytes.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "tgboard/board.h"
#include "tgboard/internal.h"

namespace tgboard {
namespace {

// Chosen by area number, not by the generator. For the lists that Pick draws from, adding,
// removing or moving an entry changes the boards that existing seeds produce.
constexpr const char* kTopics[] = {"Utilities", "Games",       "ANSI Art",     "Text Files", "Windows 3.1",
                                   "OS/2",      "Programming", "Music & MODs", "Graphics",   "Communications",
                                   "BBS Doors", "Shareware",   "Pictures",     "Hamradio",   "Fidonet Lists"};
// Each code is three characters long and counts towards the length of the text it precedes.
constexpr const char* kColours[] = {"|09", "|10", "|11", "|12", "|13", "|14", "|15", "`0F", "`0B"};
constexpr const char* kStems[] = {"PKZ",  "ARJ",  "LHA",   "DOOM", "WOLF", "TDRAW",  "QMODEM", "TELIX",
                                  "ACID", "ICE",  "FIDO",  "NODE", "DSZ",  "HSLINK", "LIST",   "VPIC",
                                  "MOD",  "SCRM", "DESQV", "4DOS", "QEMM", "NORTON", "PCB",    "TG"};
constexpr const char* kExts[] = {".ZIP", ".ARJ", ".LZH", ".EXE", ".TXT", ".ANS",
                                 ".GIF", ".MOD", ".RAR", ".COM", ".DOC", ".ISO"};
constexpr const char* kWords[] = {"shareware",     "utility", "registered", "version", "fast",    "new",    "update",
                                  "for",           "DOS",     "BBS",        "door",    "game",    "ANSI",   "VGA",
                                  "modem",         "archive", "editor",     "viewer",  "with",    "source", "fixes",
                                  "Sound Blaster", "support", "the",        "best",    "classic", "demo"};
constexpr const char* kUploaders[] = {"Sysop",      "Dark Angel",       "Captain Crunch", "|14The Byte Baron",
                                      "Modem Mike", "Phreak Phil",      "Lady Lazarus",   "Zero Cool",
                                      "Acid Burn",  "Norton Commander", "Joe Q. User",    "`0FNightHawk"};

// Draws 2 to 7 words and stops early at the first that might not fit. The extra 1 stands for the
// space and is counted for the first word too, so the result stays within limit.
std::string Sentence(Random& rng, std::size_t limit) {
  std::string text;
  const int words = 2 + static_cast<int>(rng.Below(6));
  for (int w = 0; w < words; ++w) {
    const std::string word = rng.Pick(kWords);
    if (text.size() + word.size() + 1 > limit) break;
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string Decorated(Random& rng, std::size_t limit) {
  if (!rng.Chance(0.15)) return Sentence(rng, limit);
  const std::string code = rng.Pick(kColours);
  // The code's length is taken off the limit, leaving 42 of 45 characters for the words.
  return code + Sentence(rng, limit - code.size());
}

std::int32_t Size(Random& rng) {
  const double r = rng.Unit();
  const auto span = [&](double low, double high) {
    return static_cast<std::int32_t>(std::exp(std::log(low) + rng.Unit() * (std::log(high) - std::log(low))));
  };
  // Mostly small files, as on a real board, so most area totals stay within
  // 32 bits; a few over a billion bytes.
  if (r < 0.50) return span(200, 100e3);
  // The bounds are cumulative: 50% small, 48.99% medium, 1% large and 0.01% huge, about 100 files
  // in a million.
  if (r < 0.9899) return span(100e3, 3e6);
  if (r < 0.9999) return span(3e6, 50e6);
  return span(1e9, 2147483647.0);
}

// The order and number of draws are part of the result: an added draw shifts everything generated
// after it. Switching uploaders off skips a draw, so it changes later files as well.
FileDef MakeFile(Random& rng, const SyntheticPlan& plan, std::int64_t today) {
  FileDef file;
  std::string stem = rng.Pick(kStems);
  // Six-letter stems get at most two digits, so they fit in 8 characters. Shorter ones may reach
  // 10 and are cut below; with a four-character extension the name then fits the 12 of the record.
  stem += std::to_string(rng.Below(stem.size() >= 6 ? 100 : 100000));
  file.file_name = stem.substr(0, 8) + rng.Pick(kExts);
  file.description = Decorated(rng, 45);
  file.size = Size(rng);
  constexpr std::int64_t kFirst = 473385600;  // 1985-01-01
  if (rng.Chance(0.03)) {
    // About 3% of the files are uploaded within the 14 days up to today.
    file.upload_date = static_cast<std::int32_t>(today - rng.Below(14 * 86400));
    file.file_date = static_cast<std::int32_t>(file.upload_date - rng.Below(30 * 86400));
  } else {
    file.file_date = static_cast<std::int32_t>(kFirst + rng.Below(today - kFirst));
    // The cap of 15 days before today keeps these uploads out of the recent span used in the
    // branch above.
    file.upload_date =
        static_cast<std::int32_t>(std::min<std::int64_t>(today - 15 * 86400, file.file_date + rng.Below(300 * 86400)));
  }
  const double d = rng.Unit();
  // The fourth power favours low counts: a draw of 0.5 gives 4095, so about half the files stay
  // below 4096. A further tenth are set to zero.
  file.downloads = rng.Chance(0.1) ? 0 : static_cast<std::uint16_t>(d * d * d * d * 65535.0);
  if (rng.Chance(0.02)) file.flags |= kOfflineFlag;
  if (rng.Chance(0.05)) file.flags |= 0x01;  // a host bit the listing ignores
  if (plan.uploaders) file.uploader = rng.Pick(kUploaders);
  if (rng.Chance(plan.ext_share)) {
    int lines;
    // A maximum of 0 selects the default mix: 70% get 1 to 5 lines, one record, and 30% get 6 to
    // 10 lines, two records.
    if (plan.ext_records_max == 0) {
      lines = rng.Chance(0.7) ? 1 + static_cast<int>(rng.Below(5)) : 6 + static_cast<int>(rng.Below(5));
    } else {
      const int records =
          plan.ext_records_min + static_cast<int>(rng.Below(plan.ext_records_max - plan.ext_records_min + 1));
      // Full records only, so 3 records mean 15 lines and the chain is exactly as long as
      // requested.
      lines = records * static_cast<int>(kExtLinesPerRecord);
    }
    for (int k = 0; k < lines; ++k) file.ext_lines.push_back(Decorated(rng, 45));
  }
  return file;
}

}  // namespace

void WriteSynthetic(const SyntheticPlan& plan, const std::string& out_dir) {
  // No areas and no files is accepted and yields an empty FAREAS.DAT; files without an area would
  // lead to a division by zero below.
  if (plan.areas < 0 || plan.files < 0 || (plan.areas == 0 && plan.files > 0))
    throw std::invalid_argument("a synthetic board needs at least one area for its files");
  // 0 to 0 is allowed as the request for the default mix, but 0 to 5 is refused.
  if (plan.ext_records_min < 0 || plan.ext_records_max < plan.ext_records_min ||
      (plan.ext_records_min == 0 && plan.ext_records_max != 0))
    throw std::invalid_argument("extended records per file must be a range from 1 up");
  if (plan.base_digits < 1 || plan.base_digits > 8) throw std::invalid_argument("base digits must be 1 to 8");
  std::int64_t today = plan.today != 0 ? plan.today : ResolveToday("");
  // The lower bound lies after kFirst, so the range passed to Below in MakeFile is positive; the
  // upper one keeps the dates within a signed 32-bit number.
  today = std::min<std::int64_t>(std::max<std::int64_t>(today, 946684800), 2145916800);
  // One generator runs through all areas, so the content of an area depends on those before it.
  Random rng{plan.seed};

  const std::filesystem::path root(out_dir);
  std::filesystem::create_directories(root);
  std::vector<std::uint8_t> fareas;
  fareas.reserve(static_cast<std::size_t>(plan.areas) * kAreaRecordSize);
  for (int a = 0; a < plan.areas; ++a) {
    AreaDef area;
    std::string number = std::to_string(a + 1);
    const auto digits = static_cast<std::size_t>(plan.base_digits);
    // Pads without cutting: with 4 digits, area 12 is 0012 and area 10000 keeps its five. A base
    // name that grows beyond 8 characters makes EncodeArea throw.
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    area.base_name = plan.base_prefix + number;
    area.directory = plan.dir_prefix + (plan.shared_dir.empty() ? area.base_name + "\\" : plan.shared_dir);
    const std::string title = std::string(kTopics[a % std::size(kTopics)]) + " #" + number;
    area.name = a % 3 == 0 ? rng.Pick(kColours) + title : title;
    // Without an explicit order, even area indexes are forward and odd ones alternate between
    // reverse and shuffle; heads-first appears on request only.
    area.ext_order = plan.ext_order ? *plan.ext_order
                     : a % 4 == 1   ? ExtOrder::Reverse
                     : a % 4 == 3   ? ExtOrder::Shuffle
                                    : ExtOrder::Forward;
    area.fbe = plan.fbe;
    area.host_case = plan.host_case;
    // The first areas take the remainder: 10 files over 4 areas give 3, 3, 2 and 2.
    const std::int64_t count = plan.files / plan.areas + (a < plan.files % plan.areas ? 1 : 0);
    area.files.reserve(static_cast<std::size_t>(count));
    for (std::int64_t f = 0; f < count; ++f) area.files.push_back(MakeFile(rng, plan, today));

    const AreaBytes record = EncodeArea(area);
    fareas.insert(fareas.end(), record.begin(), record.end());
    // Written at once, so memory holds the files of one area at a time. An error in a later area
    // therefore leaves the earlier ones on disk, without a new FAREAS.DAT.
    WriteAreaFiles(area, EncodeAreaFiles(area), root);
  }
  WriteBytes(root / "FAREAS.DAT", fareas);
}

}  // namespace tgboard
