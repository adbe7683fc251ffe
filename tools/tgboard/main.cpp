// tgboard: the command line of the board builder.
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tgboard/board.h"

namespace {

// Printed as it stands, line breaks included. The defaults it quotes are not read from
// SyntheticPlan, so a changed default must be changed here too.
constexpr const char* kUsage = R"(usage: tgboard build BOARD.TXT OUTDIR [--today=YYYY-MM-DD]
       tgboard synth OUTDIR [--areas N] [--files N] [--ext-share X] [--ext-records N[-M]]
                     [--ext-order mixed|forward|reverse|shuffle|heads-first]
                     [--fbe written|empty|missing] [--seed N] [--uploaders | --no-uploaders]
                     [--base-prefix TEXT] [--base-digits N] [--dir-prefix TEXT] [--shared-dir DIR]
                     [--host-case asis|lower] [--today=YYYY-MM-DD]

build  writes the board that the text description BOARD.TXT describes
synth  writes a generated benchmark board (defaults: 500 areas, 1000000 files,
       ext share 0.3 with 1 to 10 lines, mixed ext order, seed 1, uploaders on,
       base names A0001...)
"today" is 00:00:00 UTC of --today, else of $TGBOARD_TODAY, else of the clock.
)";

// A command-line mistake: reported together with the usage text.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits "--key=value" or "--key value" into the option's value.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, const std::string& key, std::string& value) {
  // With the two-word form, i moves on to the value, so the caller's own ++i then steps past both
  // words. The match is on the whole key or on the key plus "=", which keeps "--ext-share" and
  // "--ext-records" apart. The next word is taken as the value even if it starts with "--".
  const std::string& arg = args[i];
  if (arg == key) {
    if (i + 1 >= args.size()) throw Failure(key + " needs a value");
    value = args[++i];
    return true;
  }
  if (arg.rfind(key + "=", 0) == 0) {
    value = arg.substr(key.size() + 1);
    return true;
  }
  return false;
}

// The eof test demands that the number uses up the whole text: "12x" and "12 " are refused, and so
// is "1.5" for an int, because reading stops at the point. An empty text fails at the extraction.
template <typename T>
T NumberOption(const std::string& key, const std::string& text) {
  std::istringstream in(text);
  T value{};
  if (!(in >> value) || !in.eof()) throw Failure("bad value \"" + text + "\" for " + key);
  return value;
}

// One of the names, in the order of the values.
template <typename T>
T ChoiceOption(const std::string& key, const std::string& text, std::initializer_list<const char*> names,
               std::initializer_list<T> values) {
  // Walks both lists in step, so there must be at least as many values as names; a shorter list
  // would be read past its end.
  auto value = values.begin();
  for (const char* name : names) {
    if (text == name) return *value;
    ++value;
  }
  throw Failure("bad value \"" + text + "\" for " + key);
}

// "N" or "N-M": the range of extended records per file, from 1 up.
void RecordRange(const std::string& text, tgboard::SyntheticPlan& plan) {
  // "3" gives 3 to 3 and "2-4" gives 2 to 4. A leading dash leaves an empty first number, so "-3"
  // is refused by NumberOption before the range test.
  const std::size_t dash = text.find('-');
  plan.ext_records_min = NumberOption<int>("--ext-records", text.substr(0, dash));
  plan.ext_records_max =
      dash == std::string::npos ? plan.ext_records_min : NumberOption<int>("--ext-records", text.substr(dash + 1));
  if (plan.ext_records_min < 1 || plan.ext_records_max < plan.ext_records_min)
    throw Failure("bad value \"" + text + "\" for --ext-records (N or N-M, from 1 up)");
}

// Usage mistakes throw Failure, while a bad input file throws a plain runtime_error, so main
// repeats the usage text for the former alone.
int Build(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string today;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeOption(args, i, "--today", today)) continue;
    // Must follow TakeOption, which has by then consumed the option that is known here.
    if (args[i].rfind("--", 0) == 0) throw Failure("unknown option " + args[i]);
    positional.push_back(args[i]);
  }
  if (positional.size() != 2) throw Failure("build needs BOARD.TXT and OUTDIR");
  std::ifstream in(positional[0], std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + positional[0]);
  // An empty file makes the insertion set an error flag on the text stream, but str() still
  // returns an empty text, which parses to a board without areas.
  std::ostringstream text;
  text << in.rdbuf();
  tgboard::BoardDef board;
  try {
    board = tgboard::ParseBoardText(text.str(), tgboard::ResolveToday(today));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(positional[0] + ": " + e.what());
  }
  tgboard::WriteBoard(board, positional[1]);
  return 0;
}

int Synth(const std::vector<std::string>& args) {
  using tgboard::ExtOrder, tgboard::FileMode, tgboard::HostCase;
  // Options overwrite the plan's defaults one by one, so a repeated option counts with its last
  // value.
  tgboard::SyntheticPlan plan;
  std::string out_dir, value, today;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The known options come first in this chain, the catch-all for "--" next and the positional
    // OUTDIR last; an option added below the catch-all would be reported as unknown.
    if (TakeOption(args, i, "--areas", value))
      plan.areas = NumberOption<int>("--areas", value);
    else if (TakeOption(args, i, "--files", value))
      plan.files = NumberOption<std::int64_t>("--files", value);
    else if (TakeOption(args, i, "--ext-share", value))
      plan.ext_share = NumberOption<double>("--ext-share", value);
    else if (TakeOption(args, i, "--ext-records", value))
      RecordRange(value, plan);
    else if (TakeOption(args, i, "--ext-order", value))
      plan.ext_order = ChoiceOption<std::optional<ExtOrder>>(
          "--ext-order", value, {"mixed", "forward", "reverse", "shuffle", "heads-first"},
          {std::nullopt, ExtOrder::Forward, ExtOrder::Reverse, ExtOrder::Shuffle, ExtOrder::HeadsFirst});
    else if (TakeOption(args, i, "--fbe", value))
      plan.fbe = ChoiceOption("--fbe", value, {"written", "empty", "missing"},
                              {FileMode::Written, FileMode::Empty, FileMode::Missing});
    else if (TakeOption(args, i, "--seed", value))
      plan.seed = NumberOption<std::uint64_t>("--seed", value);
    else if (TakeOption(args, i, "--base-prefix", value))
      plan.base_prefix = value;
    else if (TakeOption(args, i, "--base-digits", value))
      plan.base_digits = NumberOption<int>("--base-digits", value);
    else if (TakeOption(args, i, "--dir-prefix", value))
      plan.dir_prefix = value;
    else if (TakeOption(args, i, "--shared-dir", value))
      plan.shared_dir = value;
    else if (TakeOption(args, i, "--host-case", value))
      plan.host_case = ChoiceOption("--host-case", value, {"asis", "lower"}, {HostCase::AsGiven, HostCase::Lower});
    else if (TakeOption(args, i, "--today", today))
      continue;
    else if (args[i] == "--uploaders")
      plan.uploaders = true;
    else if (args[i] == "--no-uploaders")
      plan.uploaders = false;
    else if (args[i].rfind("--", 0) == 0)
      throw Failure("unknown option " + args[i]);
    else if (out_dir.empty())
      out_dir = args[i];
    else
      throw Failure("synth takes one OUTDIR");
  }
  if (out_dir.empty()) throw Failure("synth needs OUTDIR");
  // Resolved before WriteSynthetic runs, so a malformed date stops the command before any
  // directory is created.
  plan.today = tgboard::ResolveToday(today);
  tgboard::WriteSynthetic(plan, out_dir);
  return 0;
}

}  // namespace

// Exit status is 0 on success or for requested help, and 1 for an error or an empty command line.
// Help is recognised as the first argument only; after a command, "--help" is an unknown option.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 1 : 0;
  }
  try {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "build") return Build(rest);
    if (args[0] == "synth") return Synth(rest);
    throw Failure("unknown command " + args[0]);
  } catch (const Failure& e) {
    // This handler must stand before the one for std::exception, which would otherwise catch
    // Failure too and drop the usage text.
    std::cerr << "tgboard: error: " << e.what() << "\n" << kUsage;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tgboard: error: " << e.what() << "\n";
    return 1;
  }
}
