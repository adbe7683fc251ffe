// The colour-code console writer: what reaches the screen, and which colour
// each code leaves in force.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_end.h"
#include "platform/platform.h"

namespace {

struct Capture {
  std::string out;
  explicit Capture(bool colour) {
    // Start from the start-up colours, whatever an earlier test left.
    platform::SetConsoleCaptureForTesting(&out, false);
    console::SetForeground(7);
    console::SetBackground(0);
    platform::SetConsoleCaptureForTesting(&out, colour);
  }
  ~Capture() { platform::SetConsoleCaptureForTesting(nullptr, false); }
};

std::string Shown(const std::string& text) {
  Capture c(false);
  console::WritePipe(text, true);
  return c.out.substr(0, c.out.size() - 1);
}

TEST(WritePipe, CodesNeverReachTheScreen) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain", "plain"},    {"", ""},        {"abc|", "abc"}, {"abc|1", "abc"}, {"abc|1x", "abc"}, {"|99text", "text"},
      {"50|% off", "50off"}, {"||05x", "5x"}, {"|1505", "05"}, {"a|17b", "ab"},  {"|05|13", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shown(c.text), c.shown);
  }
}

TEST(WritePipe, ColoursChangeWhereTheCodeStandsAndStayAfterTheCall) {
  Capture c(true);
  console::WritePipe("a|05b|17c", false);
  console::WritePipe("d", true);
  console::WritePipe("|07e", true);
  // Magenta is SGR 35, a blue background SGR 44; light grey is the terminal's default.
  EXPECT_EQ(c.out, "a\x1b[35mb\x1b[44mcd\n\x1b[39me\n");
}

TEST(WritePipe, BrightColoursUseTheBrightSgrRange) {
  Capture c(true);
  console::WritePipe("|13x|12y|09z", true);
  EXPECT_EQ(c.out, "\x1b[95mx\x1b[91my\x1b[94mz\n");
}

TEST(Console, ControlBytesShowAsGlyphsNeverAsControls) {
  Capture c(false);
  console::WritePlain(std::string("\x1b[2J\x07\x00\xFE", 7));
  console::EndLine();
  EXPECT_EQ(c.out, "\u2190[2J\u2022 \u25A0\n");
}

// Quiet leaves a problem to its line on standard error, which the caller
// writes; only the start-up form that ends the run still shows.
TEST(Console, QuietHidesProgressAndProblemsButNotTheStartUpForm) {
  Capture c(false);
  std::string errors;
  platform::SetErrorCaptureForTesting(&errors);
  console::SetQuiet(true);
  console::WriteProgress("|05Generating file list", true);
  console::WriteProgressPlain(" ");
  console::EndProgressLine();
  console::WritePipe("|04Error accessing |12X.FB|04 - skipping area.", true);
  EXPECT_EQ(c.out, "");
  int status = -1;
  try {
    console::FailStartup("Error accessing FAREAS.DAT", 2, "veskarin: /b/FAREAS.DAT: No such file or directory");
  } catch (const base::RunEnd& end) {
    status = end.status;
  }
  console::SetQuiet(false);
  platform::SetErrorCaptureForTesting(nullptr);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(c.out, "\nVESKARIN v1.02 - Error\nError accessing FAREAS.DAT\n");
  EXPECT_EQ(errors, "veskarin: /b/FAREAS.DAT: No such file or directory\n");
}

}  // namespace
