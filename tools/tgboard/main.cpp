// tgboard: the command line of the board builder.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "tgboard/board.h"

namespace {

constexpr const char* kUsage = R"(usage: tgboard build BOARD.TXT OUTDIR [--today=YYYY-MM-DD]
       tgboard synth OUTDIR [--areas N] [--files N] [--ext-share X] [--seed N]
                     [--uploaders | --no-uploaders] [--dir-prefix TEXT]
                     [--today=YYYY-MM-DD]

build  writes the board that the text description BOARD.TXT describes
synth  writes a generated benchmark board (defaults: 500 areas, 1000000 files,
       ext share 0.3, seed 1, uploaders on)
"today" is 00:00:00 UTC of --today, else of $TGBOARD_TODAY, else of the clock.
)";

// A command-line mistake: reported together with the usage text.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits "--key=value" or "--key value" into the option's value.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, const std::string& key, std::string& value) {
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

template <typename T>
T NumberOption(const std::string& key, const std::string& text) {
  std::istringstream in(text);
  T value{};
  if (!(in >> value) || !in.eof()) throw Failure("bad value \"" + text + "\" for " + key);
  return value;
}

int Build(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string today;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeOption(args, i, "--today", today)) continue;
    if (args[i].rfind("--", 0) == 0) throw Failure("unknown option " + args[i]);
    positional.push_back(args[i]);
  }
  if (positional.size() != 2) throw Failure("build needs BOARD.TXT and OUTDIR");
  std::ifstream in(positional[0], std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + positional[0]);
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
  tgboard::SyntheticPlan plan;
  std::string out_dir, value, today;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (TakeOption(args, i, "--areas", value))
      plan.areas = NumberOption<int>("--areas", value);
    else if (TakeOption(args, i, "--files", value))
      plan.files = NumberOption<std::int64_t>("--files", value);
    else if (TakeOption(args, i, "--ext-share", value))
      plan.ext_share = NumberOption<double>("--ext-share", value);
    else if (TakeOption(args, i, "--seed", value))
      plan.seed = NumberOption<std::uint64_t>("--seed", value);
    else if (TakeOption(args, i, "--dir-prefix", value))
      plan.dir_prefix = value;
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
  plan.today = tgboard::ResolveToday(today);
  tgboard::WriteSynthetic(plan, out_dir);
  return 0;
}

}  // namespace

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
    std::cerr << "tgboard: error: " << e.what() << "\n" << kUsage;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tgboard: error: " << e.what() << "\n";
    return 1;
  }
}
