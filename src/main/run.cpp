#include "main/run.h"

#include "console/console.h"
#include "console/text.h"
#include "hostdata/records.h"
#include "hostdata/textfile.h"
#include "listing/listing.h"
#include "listing/output.h"
#include "lists/lists.h"
#include "main/options.h"
#include "platform/platform.h"

namespace run {

namespace {

enum class TextKind { kHeader, kFooter };

// Not one selected area could be read: the old listing is kept. Outside
// the DOS run-time error numbers.
constexpr int kStatusNothingRead = 66;

hostdata::TextFile g_text_file;

void CheckAreaFile() {
  hostdata::RecordFile fareas;
  if (fareas.Open(RunOptions.TypedDataPath + "FAREAS.DAT", hostdata::kAreaRecordSize) != 0) {
    FailStartup("Error accessing FAREAS.DAT", 2);
  }
  fareas.path = RunOptions.DataPath + "FAREAS.DAT";
  fareas.Close();
}

void IncludeTextFile(const std::string& name, const std::string& typed_name, TextKind kind) {
  const bool header = kind == TextKind::kHeader;
  if (g_text_file.Open(typed_name) != 0) {
    console::WritePipe(
        "|10" + name + (header ? " |02not found - skipping header file" : " |02not found - skipping footer file"),
        true);
    return;
  }
  g_text_file.path = name;
  console::WriteProgress((header ? "|02Including header file |10" : "|02Including footer file |10") + name, true);
  std::string line;
  while (!g_text_file.AtEnd()) {
    g_text_file.ReadLine(line, 255);
    listing::Put(line);
    listing::EndLine();
  }
  if (header) listing::EndLine();
  g_text_file.Close();
}

// A ticked box is "■" in colour 13; an unticked one a plain space.
void WriteBox(bool on) {
  if (on) {
    console::WriteProgress("|13\xFE", false);
  } else {
    console::WriteProgressPlain(" ");
  }
}

void ShowOptionSummary() {
  const Options& o = RunOptions;
  console::WriteProgress("|05Generating file list", true);
  console::WriteProgress("|05[", false);
  WriteBox(o.ExtendedDescs);
  console::WriteProgress("|05] |13Extended Descriptions  |05[", false);
  WriteBox(o.UploadInfo);
  console::WriteProgress("|05] |13Upload Info    |05[", false);
  WriteBox(o.DownloadInfo);
  console::WriteProgress("|05] |13Download Info", false);
  if (o.RawText) {
    console::WriteProgress("  |05[|13\xFE|05] |13Kupo!", true);
  } else {
    console::EndProgressLine();
  }
  console::WriteProgress("|05[", false);
  WriteBox(o.NewOnly);
  console::WriteProgress("|05] |13New Files Only         |05[", false);
  WriteBox(o.TopList);
  console::WriteProgress("|05] |13Top File List  |05[", false);
  WriteBox(o.AreaTotals);
  console::WriteProgress("|05] |13Area Totals", true);
  if (o.NewOnly) {
    console::WriteProgress(std::string("|05Files are considered |13new|05 if uploaded within the past |13") +
                               std::string(console::IntText(o.NewDays).View()) + "|05 days.",
                           true);
  }
  if (o.TopList) {
    console::WriteProgress(
        "|05Including top |13" + std::string(console::IntText(o.TopCount).View()) + "|05 files downloaded.", true);
  }
}

void WriteClosingLines() {
  listing::EndLine();
  listing::PutRepeated('\xC4', 79);
  listing::EndLine();
  listing::Put(std::string("-- Created by VESKARIN v") + kVersion + " / " + kCreditLine);
  listing::EndLine();
}

// No input of the run may be the file the listing replaces: the listing
// would destroy it. Those known before the pass are checked before the
// listing is created, so that nothing is created or changed.
void RefuseInputsAsListing() {
  const platform::FileId listing = platform::IdentityOf(RunOptions.TypedOutputFile);
  if (!listing.known) return;
  struct Input {
    bool used;
    std::string typed;
    std::string what;
  };
  const Options& o = RunOptions;
  const Input inputs[] = {
      {true, o.TypedDataPath + "FAREAS.DAT", "the board's FAREAS.DAT"},
      {!o.HeaderFile.empty(), o.TypedHeaderFile, "the header file " + o.HeaderFile},
      {!o.FooterFile.empty(), o.TypedFooterFile, "the footer file " + o.FooterFile},
      {o.AvoidActive && !o.AvoidFile.empty(), o.TypedAvoidFile, "the avoid list " + o.AvoidFile},
      {o.IncludeActive && !o.IncludeFile.empty(), o.TypedIncludeFile, "the include list " + o.IncludeFile},
  };
  for (const Input& input : inputs) {
    if (input.used && platform::SameFile(platform::IdentityOf(input.typed), listing)) {
      platform::WarnLine("veskarin: the listing " + o.OutputFile + " is " + input.what + "; choose another name");
      FailStartup("Error creating " + o.OutputFile, 3);
    }
  }
}

// Areas whose .FB could not be opened are named on the console as they
// come; standard error sums them up. When not one could be read, the run
// found nothing to list (most often it was started in the wrong directory
// or without the --drive the area records need): it ends without putting
// the empty listing in place.
void ReportUnreadAreas(const listing::AreaPassSummary& summary) {
  if (summary.Unreadable == 0) return;
  const std::string selected = std::to_string(summary.Selected);
  if (summary.Unreadable < summary.Selected) {
    platform::WarnLine("veskarin: " + std::to_string(summary.Unreadable) + " of " + selected +
                       " selected areas could not be read");
    return;
  }
  const char* kept = platform::ListingFileId().known ? "the old listing is kept" : "no listing was written";
  platform::WarnLine(summary.Selected == 1
                         ? std::string("veskarin: the one selected area could not be read; ") + kept
                         : "veskarin: none of the " + selected + " selected areas could be read; " + kept);
  if (!summary.RelativeFbPath.empty()) {
    const std::string example = summary.RelativeDirectory.empty()
                                    ? "area files such as " + summary.RelativeFbPath + " are"
                                    : "area directories such as " + summary.RelativeDirectory + " are";
    platform::WarnLine("veskarin: " + example + " looked up from " + platform::CurrentDirectory() +
                       "; run veskarin from the board's directory");
  }
  platform::EndRun(kStatusNothingRead);
}

// An HTML listing's title: the listing's file name as typed, without its
// directory, as a browser's tab would show it.
std::string_view PageTitle(std::string_view typed_name) {
  const size_t slash = typed_name.find_last_of("/\\");
  return slash == std::string_view::npos ? typed_name : typed_name.substr(slash + 1);
}

void Run(const std::vector<std::string>& args) {
  ParseCommandLine(args);
  console::SetQuiet(RunOptions.Quiet);
  CheckAreaFile();

  RefuseInputsAsListing();
  if (platform::CreateListing(RunOptions.TypedOutputFile) != 0) {
    FailStartup("Error creating " + RunOptions.OutputFile, 3);
  }
  platform::SetListingDisplayName(RunOptions.OutputFile);
  listing::BeginOutput(RunOptions.Html   ? listing::Encoding::kHtml
                       : RunOptions.Utf8 ? listing::Encoding::kUtf8
                                         : listing::Encoding::kCp437,
                       PageTitle(RunOptions.TypedOutputFile));

  if (!RunOptions.Quiet) console::ClearScreen();
  console::WriteProgress("|09VESKARIN v1.02 / Released 01/09/97", true);
  console::WriteProgress("|09All Files List Creator for Telegard 3.0x", true);
  console::WriteProgress(kCreditLine, true);
  console::EndProgressLine();

  if (!RunOptions.HeaderFile.empty()) {
    IncludeTextFile(RunOptions.HeaderFile, RunOptions.TypedHeaderFile, TextKind::kHeader);
  }
  if (RunOptions.AvoidActive && !RunOptions.AvoidFile.empty()) {
    lists::LoadAreaList(lists::AvoidList, RunOptions.AvoidFile, RunOptions.TypedAvoidFile, RunOptions.AvoidActive);
  } else {
    RunOptions.AvoidActive = false;
  }
  if (RunOptions.IncludeActive && !RunOptions.IncludeFile.empty()) {
    lists::LoadAreaList(lists::IncludeList, RunOptions.IncludeFile, RunOptions.TypedIncludeFile,
                        RunOptions.IncludeActive);
  } else {
    RunOptions.IncludeActive = false;
  }
  ShowOptionSummary();

  ReportUnreadAreas(listing::GenerateListing());

  if (!RunOptions.FooterFile.empty()) {
    IncludeTextFile(RunOptions.FooterFile, RunOptions.TypedFooterFile, TextKind::kFooter);
  }
  // The closing lines come before the console's last two lines so that the
  // listing is in place (and a failure to get it there reported) before
  // "Done!" says so.
  WriteClosingLines();
  listing::EndOutput();
  platform::CloseListing();

  console::WriteProgress("|15Outputting to |07" + RunOptions.OutputFile, true);
  console::WriteProgress("|12Done!", true);
  console::SetForeground(7);
  platform::EndRun(0);
}

// A DOS path on a drive that no --drive option maps cannot be opened; the
// existing messages say so, and this one line says how to map it.
void HintUnmappedDrive() {
  char letter = platform::FirstUnmappedDrive();
  if (letter == 0) return;
  platform::WarnLine(std::string("veskarin: drive ") + letter + ": is not mapped; --drive=" + letter +
                     ":DIR reads it from the host directory DIR");
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  RunOptions = Options{};
  lists::ResetLists();
  console::SetQuiet(false);
  platform::ConsoleStart();
  int status = 0;
  try {
    Run(args);
  } catch (const platform::RunEnd& end) {
    listing::DiscardOutput();
    listing::AbandonFiles();
    status = end.status;
  }
  HintUnmappedDrive();
  return status;
}

}  // namespace run
