// The console side of the platform layer: code page 437 on a UTF-8 host,
// the PC palette as ANSI colours, Ctrl-C and the run-time error line.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "base/run_end.h"
#include "main/run_end.h"
#include "placement/placement.h"

namespace {

// Console output for one test, captured as the terminal would get it.
class PlatformConsole : public testing::Test {
 protected:
  void Start(bool colour) {
    captured.clear();
    platform::SetConsoleCaptureForTesting(&captured, colour);
    platform::ResetForNextRun();
    platform::ConsoleStart();
  }
  // Ends the run as the program does: what is pending goes out, and the
  // terminal's attributes are reset when colours were set.
  static void Finish() {
    placement::Listing none;
    try {
      base::EndRun(0);
    } catch (const base::RunEnd& end) {
      run::EndTheRun(end, none);
    }
  }
  void TearDown() override {
    platform::SetConsoleCaptureForTesting(nullptr, false);
    platform::ResetForNextRun();
  }
  std::string captured;
};

// A byte from a host string must show as its PC glyph, and never reach the
// terminal as a control character; in listing text bytes below 128 are left
// alone.
TEST_F(PlatformConsole, BytesShowAsTheirPcGlyphs) {
  struct Case {
    const char* note;
    unsigned char byte;
    std::string console;
    std::string text;
  };
  const Case cases[] = {
      {"NUL shows blank", 0, " ", std::string(1, '\0')},
      {"bell is a bullet, not a beep", 7, "\u2022", "\x07"},
      {"escape is an arrow, not a control sequence", 27, "\u2190", "\x1b"},
      {"DEL is the house", 127, "\u2302", "\x7f"},
      {"plain letter", 'A', "A", "A"},
      {"first of the upper half", 128, "\u00c7", "\u00c7"},
      {"single horizontal line", 196, "\u2500", "\u2500"},
      {"bullet operator", 249, "\u2219", "\u2219"},
      {"middle dot", 250, "\u00b7", "\u00b7"},
      {"black square", 254, "\u25a0", "\u25a0"},
      {"no-break space", 255, "\u00a0", "\u00a0"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    Start(false);
    platform::ConsoleWrite(std::string(1, static_cast<char>(row.byte)));
    Finish();
    EXPECT_EQ(captured, row.console);
    EXPECT_EQ(std::string(platform::Cp437Utf8(row.byte)), row.text);
    std::string appended = "x";
    platform::AppendCp437AsUtf8(appended, std::string(1, static_cast<char>(row.byte)));
    EXPECT_EQ(appended, "x" + row.text);
  }
}

TEST_F(PlatformConsole, NoByteReachesTheTerminalAsAControlCharacter) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  Start(false);
  platform::ConsoleWrite(all);
  Finish();
  for (const char c : captured) {
    const auto u = static_cast<unsigned char>(c);
    ASSERT_TRUE(u >= 0x20 && u != 0x7f) << "byte " << int{u} << " in console output";
  }
}

TEST_F(PlatformConsole, PcColoursBecomeAnsiSequences) {
  struct Case {
    const char* note;
    bool colour;
    void (*run)();
    std::string expected;
  };
  const Case cases[] = {
      {"PC order blue green cyan red magenta brown", true,
       [] {
         for (int c = 1; c <= 6; ++c) platform::ConsoleSetForeground(c);
       },
       "\x1b[34m\x1b[32m\x1b[36m\x1b[31m\x1b[35m\x1b[33m\x1b[0m"},
      {"bright colours", true,
       [] {
         platform::ConsoleSetForeground(8);
         platform::ConsoleSetForeground(14);
         platform::ConsoleSetForeground(15);
       },
       "\x1b[90m\x1b[93m\x1b[97m\x1b[0m"},
      {"grey on black is the terminal's own colours", true,
       [] {
         platform::ConsoleSetForeground(4);
         platform::ConsoleSetBackground(1);
         platform::ConsoleWrite("x");
         platform::ConsoleSetForeground(7);
         platform::ConsoleSetBackground(0);
       },
       "\x1b[31m\x1b[44mx\x1b[39m\x1b[49m\x1b[0m"},
      {"start-up colours set again emit nothing and need no reset", true,
       [] {
         platform::ConsoleSetForeground(7);
         platform::ConsoleSetBackground(0);
         platform::ConsoleWrite("x");
       },
       "x"},
      {"clear screen", true, [] { platform::ConsoleClearScreen(); }, "\x1b[2J\x1b[H"},
      {"not a terminal: the text alone", false,
       [] {
         platform::ConsoleClearScreen();
         platform::ConsoleSetForeground(12);
         platform::ConsoleSetBackground(3);
         platform::ConsoleWrite("x");
         platform::ConsoleEndLine();
       },
       "x\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    Start(row.colour);
    row.run();
    Finish();
    EXPECT_EQ(captured, row.expected);
  }
}

// Ctrl-C only records the key; whatever console output comes next shows
// "^C" and ends the run with 255, even output that shows nothing.
TEST_F(PlatformConsole, PendingBreakEndsRunAtNextConsoleOutput) {
  struct Case {
    const char* note;
    void (*output)();
  };
  const Case cases[] = {
      {"empty write", [] { platform::ConsoleWrite(""); }},
      {"line end", [] { platform::ConsoleEndLine(); }},
      {"unchanged foreground", [] { platform::ConsoleSetForeground(7); }},
      {"unchanged background", [] { platform::ConsoleSetBackground(0); }},
      {"clear screen off a terminal", [] { platform::ConsoleClearScreen(); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    Start(false);
    platform::ConsoleWrite("Area 1");
    std::raise(SIGINT);
    int status = -1;
    try {
      row.output();
    } catch (const base::RunEnd& end) {
      placement::Listing none;
      status = run::EndTheRun(end, none);
    }
    EXPECT_EQ(status, 255);
    EXPECT_EQ(captured, "Area 1^C\n");
  }
  // The next run in the same process starts clean.
  Start(false);
  platform::ConsoleWrite("again");
  platform::ConsoleEndLine();
  EXPECT_EQ(captured, "again\n");
}

TEST_F(PlatformConsole, RuntimeErrorIsOneLineAndItsNumberIsTheStatus) {
  Start(true);
  platform::ConsoleSetForeground(11);
  platform::ConsoleWrite("Scanning ");
  int status = -1;
  try {
    platform::RuntimeError(100,
                           "reading C:\\BBS\\\x9a"
                           "BER.FB record 12");
  } catch (const base::RunEnd& end) {
    placement::Listing none;
    status = run::EndTheRun(end, none);
  }
  EXPECT_EQ(status, 100);
  EXPECT_EQ(captured,
            "\x1b[96mScanning Runtime error 100 reading C:\\BBS\\\u00dc"
            "BER.FB record 12\n\x1b[0m");
}

}  // namespace
