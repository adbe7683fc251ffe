// The command line: the two positional names, the switches with their value
// rules, and the ways parsing ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "main/command_line.h"
#include "platform/platform.h"

namespace {

// What the last Parse call filled.
options::Options RunOptions;

// Parses `args` from the defaults; returns the status when parsing ended
// the run, else -1. `console` and `errors` get what the console and
// standard error showed.
int Parse(std::vector<std::string> args, std::string* console = nullptr, std::string* errors = nullptr) {
  // The captures write to these locals even when the caller asks for no text, so a test prints
  // nothing of the parser's. They are taken back below before the strings go out of scope.
  std::string sink;
  std::string error_sink;
  platform::SetConsoleCaptureForTesting(&sink, false);
  platform::SetErrorCaptureForTesting(&error_sink);
  // Starting from the defaults keeps the switches of an earlier call from showing in this one.
  RunOptions = options::Options{};
  int status = -1;
  try {
    run::ParseCommandLine(args, RunOptions);
  } catch (const base::RunEnd& end) {
    status = end.status;
  }
  platform::SetConsoleCaptureForTesting(nullptr, false);
  platform::SetErrorCaptureForTesting(nullptr);
  // The caller's strings are replaced, not appended to, so one string can serve several calls in a
  // test.
  if (console) *console = sink;
  if (errors) *errors = error_sink;
  return status;
}

// Each name is kept in two spellings: `typed` as given and `shown` in upper case. The defaults are
// checked here as well, since no switch is passed.
TEST(ParseCommandLine, PositionalNamesAreUpperCasedAndThePathEndsWithABackslash) {
  ASSERT_EQ(Parse({"list.txt", "c:\\bbs"}), -1);
  EXPECT_EQ(RunOptions.OutputFile.shown, "LIST.TXT");
  EXPECT_EQ(RunOptions.OutputFile.typed, "list.txt");
  EXPECT_EQ(RunOptions.DataPath.shown, "C:\\BBS\\");
  EXPECT_TRUE(RunOptions.ExtendedDescs);
  EXPECT_TRUE(RunOptions.AreaTotals);
  EXPECT_FALSE(RunOptions.UploadInfo);
  EXPECT_EQ(RunOptions.NewDays, 7);
  EXPECT_EQ(RunOptions.TopCount, 10);

  ASSERT_EQ(Parse({"/x", "c:\\bbs\\"}), -1);
  EXPECT_EQ(RunOptions.OutputFile.shown, "/X") << "argument 1 is a name, not a switch";
  EXPECT_EQ(RunOptions.DataPath.shown, "C:\\BBS\\") << "no second backslash";
  EXPECT_FALSE(RunOptions.AvoidActive);

  // An empty path still gets its backslash, so it becomes "\" and is not refused.
  ASSERT_EQ(Parse({"a", ""}), -1);
  EXPECT_EQ(RunOptions.DataPath.shown, "\\");
}

// A value starts at the fourth character, whatever the third one is. "/x:avoid.lst" loses its
// colon and gives AVOID.LST, while "/Xavoid.lst" loses the "a" and gives VOID.LST.
TEST(ParseCommandLine, SwitchesTakeEitherPrefixAndDropTheThirdCharacter) {
  ASSERT_EQ(Parse({"o", "d", "/x:avoid.lst"}), -1);
  EXPECT_TRUE(RunOptions.AvoidActive);
  EXPECT_EQ(RunOptions.AvoidFile.shown, "AVOID.LST");
  ASSERT_EQ(Parse({"o", "d", "-X:AVOID.LST"}), -1);
  EXPECT_EQ(RunOptions.AvoidFile.shown, "AVOID.LST");
  ASSERT_EQ(Parse({"o", "d", "/Xavoid.lst"}), -1);
  EXPECT_EQ(RunOptions.AvoidFile.shown, "VOID.LST");
  // A repeated switch with a value keeps the last one, so OTHER.TXT replaces HDR.TXT. A flag is
  // read by its letter alone, which makes /Extended the same as /E.
  ASSERT_EQ(Parse({"o", "d", "/H:hdr.txt", "/H:other.txt", "/Extended", "-u", "/D", "/k", "/n", "/t", "/a"}), -1);
  EXPECT_EQ(RunOptions.HeaderFile.shown, "OTHER.TXT");
  // /E and /A turn off options that are on by default; the other flags here turn on options that
  // are off.
  EXPECT_FALSE(RunOptions.ExtendedDescs);
  EXPECT_TRUE(RunOptions.UploadInfo && RunOptions.DownloadInfo && RunOptions.RawText && RunOptions.NewOnly &&
              RunOptions.TopList);
  EXPECT_FALSE(RunOptions.AreaTotals);
  // Each of these fails in its own way: Q is no switch, "X:FILE" and "E" lack the prefix, and "/"
  // and "-" have no letter after it. None of them ends the run.
  ASSERT_EQ(Parse({"o", "d", "/Q", "X:FILE", "/", "-", "E"}), -1);
  EXPECT_TRUE(RunOptions.ExtendedDescs) << "ignored arguments change nothing";
  EXPECT_FALSE(RunOptions.AvoidActive);
}

// Every argument the command line passes over gets its line on standard
// error, with the spelling meant where it is plain; arguments that act,
// however oddly spelled, get none. What each argument does is unchanged.
TEST(ParseCommandLine, EveryIgnoredArgumentIsNamedOnStandardError) {
  struct Case {
    std::vector<std::string> switches;  // after the two file names
    const char* errors;
  };
  // `errors` is the whole text expected, one line per ignored argument in the order given, so a
  // surplus line fails the test as much as a missing one. The advice depends on the rest of the
  // command line: a bare /X is told that no area is avoided unless a later /X names a file.
  const Case cases[] = {
      // The space for the colon: the switch and its name are both dropped.
      {{"/U", "/X", "avoid.lst"},
       "veskarin: /X: argument ignored; it names no file, so no area is avoided\n"
       "veskarin: avoid.lst: argument ignored; /X takes its file as /X:avoid.lst\n"},
      {{"-i:", "/U"},
       "veskarin: -i:: argument ignored; it names no file, so no include list is read and every area is listed "
       "(-i:<file>)\n"},
      {{"/h"}, "veskarin: /h: argument ignored; it names no file, so no header file is copied (/h:<file>)\n"},
      {{"-F", "foot.txt"},
       "veskarin: -F: argument ignored; it names no file, so no footer file is copied\n"
       "veskarin: foot.txt: argument ignored; -F takes its file as -F:foot.txt\n"},
      // A later /X names the file: the empty one only is passed over.
      {{"/X", "/X:A.LST"}, "veskarin: /X: argument ignored; it names no file\n"},
      {{"/Y", "20"}, "veskarin: 20: argument ignored; /Y takes its number as /Y:20\n"},
      {{"/Q", "/?"},
       "veskarin: /Q: argument ignored; Q names no switch (veskarin --help lists them)\n"
       "veskarin: /?: argument ignored; ? names no switch (veskarin --help lists them)\n"},
      {{"X:FILE", "e"},
       "veskarin: X:FILE: argument ignored; a switch begins with / or - (/X:FILE)\n"
       "veskarin: e: argument ignored; a switch begins with / or - (/e)\n"},
      {{"/", "-", ""},
       "veskarin: /: argument ignored; a switch is / or - and a letter, such as /U\n"
       "veskarin: -: argument ignored; a switch is / or - and a letter, such as /U\n"
       "veskarin: an empty argument is ignored\n"},
      {{"extra.txt"},
       "veskarin: extra.txt: argument ignored; the listing and the board's directory are named already, and a "
       "switch begins with / or -\n"},
      {{"--", "--html"}, "veskarin: --html: argument ignored; after -- no long option is read\n"},
      // Arguments that act: a flag read by its letter, a value by its fourth
      // character on, a number that is no number as the default.
      {{"/Extended", "/Xavoid.lst", "/Y:abc", "/Z", "-h:x"}, ""},
  };
  for (const Case& c : cases) {
    // The two names come first because the first two arguments left after the long options are
    // taken as names, even when they look like switches.
    std::vector<std::string> args = {"o", "d"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    std::string console;
    std::string errors;
    SCOPED_TRACE(::testing::PrintToString(c.switches));
    // An ignored argument is a warning: the status stays -1, and the console, checked next, stays
    // empty.
    ASSERT_EQ(Parse(args, &console, &errors), -1);
    EXPECT_EQ(console, "");
    EXPECT_EQ(errors, c.errors);
  }
}

// /Y takes 2 to 50 and falls back to 10. A "$" starts a hexadecimal number, so $14 is 20 and $1e
// is 30. Leading spaces and a plus sign are accepted, a trailing space is not. 65538 would be 2 if
// cut to 16 bits, which is in range, so that row shows that the full number is tested.
TEST(ParseCommandLine, NumbersOutsideTheirRangeOrMalformedGiveTheDefault) {
  struct Case {
    const char* arg;
    int top;
  } top_cases[] = {
      {"/Y:1", 10},  {"/Y:51", 10}, {"/Y:5x", 10}, {"/Y:", 10},    {"/Y:65538", 10},
      {"/Y:2", 2},   {"/Y:50", 50}, {"/Y:+5", 5},  {"/Y:$14", 20}, {"/Y:  7", 7},
      {"/Y:7 ", 10}, {"/Y:$", 10},  {"/Y:-", 10},  {"/Y:$1e", 30}, {"/Y:99999999999999999999", 10},
  };
  for (const Case& c : top_cases) {
    SCOPED_TRACE(c.arg);
    // The /Y:20 in front tells a reset from a value left alone: a bad number after it must give
    // the default 10, not keep 20.
    ASSERT_EQ(Parse({"o", "d", "/Y:20", c.arg}), -1);
    EXPECT_EQ(RunOptions.TopCount, c.top);
  }
  struct DaysCase {
    const char* arg;
    // /Z takes 0 to 32767 and falls back to 7. "-0" is read as 0 and so is in range, while -1 and
    // 32768 lie just outside.
    int days;
  } day_cases[] = {{"/Z:0", 0}, {"/Z:32767", 32767}, {"/Z:-1", 7}, {"/Z:32768", 7}, {"/Z:", 7}, {"-z:-0", 0}};
  for (const DaysCase& c : day_cases) {
    SCOPED_TRACE(c.arg);
    ASSERT_EQ(Parse({"o", "d", c.arg}), -1);
    EXPECT_EQ(RunOptions.NewDays, c.days);
  }
}

// No argument and one argument give the same screen, on the console and with status 1.
TEST(ParseCommandLine, FewerThanTwoArgumentsShowTheUsageScreen) {
  std::string console;
  EXPECT_EQ(Parse({}, &console), 1);
  // 36 is the length of the opening line feed, the 34 characters of the title and its line feed.
  EXPECT_EQ(console.substr(0, 36), "\nVESKARIN v1.02 / Released 01/09/97\n");
  EXPECT_NE(console.find("\nUsage: VESKARIN <output file> <path to FAREAS.DAT> [options]\n"), std::string::npos);
  const std::string last = "\n/A         : Do not include file area totals\n";
  // The last switch line is compared at the very end of the text, so nothing may follow it. With
  // the count of 20 line feeds below, a line added to the screen or lost from it is noticed; a
  // change to the screen has to change both checks.
  EXPECT_EQ(console.substr(console.size() - last.size()), last);
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 20);
  std::string one;
  EXPECT_EQ(Parse({"out.txt"}, &one), 1);
  EXPECT_EQ(one, console);
}

TEST(ParseCommandLine, AvoidAndIncludeTogetherFailEvenWithEmptyNames) {
  std::string console;
  std::string errors;
  // A bare /X names no file and would be ignored by itself, but it still counts as given when /I
  // is present. The conflict is reported twice: in general words on the console, and with the
  // arguments themselves on standard error.
  EXPECT_EQ(Parse({"o", "d", "/X", "/I:INC.LST"}, &console, &errors), 1);
  EXPECT_EQ(console, "\nVESKARIN v1.02 - Error\nYou may only use /X or /I, not both.\n");
  EXPECT_EQ(errors,
            "veskarin: /X and /I:INC.LST: an avoid list and an include list exclude one another; give one of them\n");
  // Standard error names the last of each, as typed.
  EXPECT_EQ(Parse({"o", "d", "-i:a.lst", "/Xone", "/U", "-x:two.lst"}, &console, &errors), 1);
  EXPECT_EQ(errors,
            "veskarin: -x:two.lst and -i:a.lst: an avoid list and an include list exclude one another; give one "
            "of them\n");
}

TEST(ParseCommandLine, LongOptionsStandAnywhereAndDoubleDashEndsThem) {
  // Long options are taken out before the names are counted, so "o" and "d" are still the first
  // two arguments. The typed path gets a backslash but keeps its case; the drive letter is
  // upper-cased while its host directory stays as written.
  ASSERT_EQ(Parse({"--utf8", "o", "--quiet", "d", "/U", "--drive=c:/x"}), -1);
  EXPECT_EQ(RunOptions.OutputFile.typed, "o");
  EXPECT_EQ(RunOptions.DataPath.typed, "d\\");
  EXPECT_TRUE(RunOptions.Utf8 && RunOptions.Quiet && RunOptions.UploadInfo);
  ASSERT_EQ(RunOptions.Drives.size(), 1u);
  EXPECT_EQ(RunOptions.Drives[0].letter, 'C');
  EXPECT_EQ(RunOptions.Drives[0].host_dir, "/x");
  // The first "--" is dropped and makes "--utf8" an ordinary first argument, hence the output
  // file. "--html" after the two names is then merely an ignored argument.
  ASSERT_EQ(Parse({"--", "--utf8", "d", "--html"}), -1);
  EXPECT_EQ(RunOptions.OutputFile.typed, "--utf8") << "after -- nothing is a long option";
  EXPECT_FALSE(RunOptions.Utf8 || RunOptions.Html);
  EXPECT_EQ(Parse({"--utf8", "d"}), 1) << "one file name is not enough";
  std::string console;
  // --version and --help end the run with status 0 and need no file names; --help does so even
  // when it stands between two of them.
  EXPECT_EQ(Parse({"--version"}, &console), 0);
  EXPECT_EQ(console, "VESKARIN v1.02\n");
  EXPECT_EQ(Parse({"o", "--help", "d"}, &console), 0);
  EXPECT_NE(console.find("--drive=C:DIR"), std::string::npos);
}

// Giving the same form twice is no conflict; two different forms are one, even with a switch
// between them. The message is the same whichever forms clash, and it goes to standard error with
// nothing on the console.
TEST(ParseCommandLine, OneListingFormAtMost) {
  struct Case {
    std::vector<std::string> forms;
    int status;
  };
  const Case cases[] = {
      {{"--utf8"}, -1},
      {{"--html"}, -1},
      {{"--json"}, -1},
      {{"--utf8", "--utf8"}, -1},
      {{"--utf8", "--html"}, 1},
      {{"--html", "--json"}, 1},
      {{"--json", "/U", "--utf8"}, 1},
      {{"--utf8", "--html", "--json"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"o", "d"};
    args.insert(args.end(), c.forms.begin(), c.forms.end());
    std::string console;
    std::string errors;
    SCOPED_TRACE(::testing::PrintToString(c.forms));
    EXPECT_EQ(Parse(args, &console, &errors), c.status);
    if (c.status == 1) {
      EXPECT_EQ(console, "");
      EXPECT_EQ(errors, "veskarin: --utf8, --html, --json and --site exclude one another: give one of them\n");
    }
  }
  ASSERT_EQ(Parse({"o", "d", "--json"}), -1);
  EXPECT_TRUE(RunOptions.Json);
}

}  // namespace
