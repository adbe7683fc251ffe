#include "main/run.h"

#include <new>

#include "archive/archive.h"
#include "base/exit_status.h"
#include "base/run_end.h"
#include "base/strings.h"
#include "base/version.h"
#include "console/console.h"
#include "console/text.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "hostdata/textfile.h"
#include "listing/listing.h"
#include "lists/lists.h"
#include "main/board_files.h"
#include "main/command_line.h"
#include "main/run_end.h"
#include "main/strict.h"
#include "placement/placement.h"
#include "platform/platform.h"
#include "render/render.h"
#include "work/work.h"

namespace run {

namespace {

using options::FileName;
using options::Options;

enum class TextKind { kHeader, kFooter };

// The data path as typed, without the separators that end it: what names
// the board's directory itself.
std::string_view DataDirectory(const Options& options) {
  std::string_view path = options.DataPath.typed;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return path;
}

void CheckAreaFile(Options& options) {
  const FileName fareas = options::AreaFileName(options);
  hostdata::RecordFile file;
  if (file.Open(fareas.typed, fareas.shown, hostdata::kAreaRecordSize) != 0) {
    platform::Failure failure = file.file.failure;
    // A data path that names a file (FAREAS.DAT itself, or the listing's
    // name when the two were swapped) is the mistake to name, rather than
    // the path below it that cannot exist.
    const std::string_view directory = DataDirectory(options);
    if (!directory.empty() && dospath::IdentityOf(directory).known) {
      failure = platform::Failure{dospath::HostPathForMessages(directory),
                                  "a file, not a directory; give the directory that holds FAREAS.DAT"};
    }
    console::FailStartup("Error accessing FAREAS.DAT", exitstatus::kNoAreaFile, platform::FailureLine(failure));
  }
  file.Close();
}

void IncludeTextFile(const FileName& name, TextKind kind, render::Output& out) {
  const bool header = kind == TextKind::kHeader;
  hostdata::TextFile text;
  if (text.Open(name.typed, name.shown) != 0) {
    console::WritePipe(
        "|10" + name.shown + (header ? " |02not found - skipping header file" : " |02not found - skipping footer file"),
        true);
    platform::WarnFailure(text.file.failure);
    return;
  }
  console::WriteProgress((header ? "|02Including header file |10" : "|02Including footer file |10") + name.shown, true);
  std::string line;
  const render::TextFile which = header ? render::TextFile::kHeader : render::TextFile::kFooter;
  render::BeginTextFile(out, which);
  while (!text.AtEnd()) {
    text.ReadLine(line, base::kMaxText);
    render::TextFileLine(out, line);
  }
  render::EndTextFile(out, which);
  text.Close();
}

// A list switch with no file name is dropped without a message, one whose
// list cannot be read with the list's own message: either way the area pass
// then treats every area as if the switch had not been given. The only
// place, after the command line, where an option changes.
void LoadAreaLists(RunState& state) {
  Options& o = state.options;
  o.AvoidActive = o.AvoidActive && !o.AvoidFile.empty() && lists::LoadAreaList(state.avoid_list, o.AvoidFile);
  o.IncludeActive = o.IncludeActive && !o.IncludeFile.empty() && lists::LoadAreaList(state.include_list, o.IncludeFile);
}

// A ticked box is "■" in colour 13; an unticked one a plain space.
void WriteBox(bool on) {
  if (on) {
    console::WriteProgress("|13\xFE", false);
  } else {
    console::WriteProgressPlain(" ");
  }
}

void ShowOptionSummary(const Options& o) {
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

// True when the file a DOS path names is not there (its directory perhaps
// not either), rather than there and not to be opened (permission, too many
// open files, not a regular file).
bool IsMissing(std::string_view dos_path) {
  platform::InputFile probe;
  const int error = dospath::OpenRead(probe, dos_path);
  platform::CloseRead(probe);
  return error == dos::kFileNotFound || error == dos::kPathNotFound;
}

// Areas whose .FB could not be opened are named on the console as they
// come; standard error sums them up. When not one could be read, the run
// found nothing to list (most often it was started in the wrong directory
// or without the --drive the area records need): it ends without putting
// the empty listing in place. Only when the first relative area file is
// missing does the hint point at the directory the run was started in.
void ReportUnreadAreas(const Options& options, const placement::Listing& listing,
                       const listing::AreaPassSummary& summary) {
  if (summary.Unreadable == 0) return;
  const std::string selected = std::to_string(summary.Selected);
  const std::string board = dospath::HostPathForMessages(options::AreaFileName(options).typed);
  if (summary.Unreadable < summary.Selected) {
    platform::WarnFailure(platform::Failure{
        board, std::to_string(summary.Unreadable) + " of " + selected + " selected areas could not be read"});
    return;
  }
  const std::string kept = UnplacedListing(options, listing);
  platform::WarnFailure(platform::Failure{
      board, summary.Selected == 1 ? "the one selected area could not be read; " + kept
                                   : "none of the " + selected + " selected areas could be read; " + kept});
  if (!summary.RelativeFbPath.empty() && IsMissing(summary.RelativeFbPath)) {
    const std::string example = summary.RelativeDirectory.empty()
                                    ? "area files such as " + summary.RelativeFbPath + " are"
                                    : "area directories such as " + summary.RelativeDirectory + " are";
    platform::WarnFailure(platform::Failure{platform::CurrentDirectory(),
                                            example + " looked up here; run veskarin from the board's directory"});
  }
  base::EndRun(exitstatus::kNothingRead);
}

void Run(const std::vector<std::string>& args, RunState& state) {
  Options& options = state.options;
  ParseCommandLine(args, options);
  if (!options.ChangeDirectory.empty()) {
    platform::Failure failure;
    if (dospath::ChangeDirectory(options.ChangeDirectory, failure) != 0) {
      platform::WarnLine("veskarin: --chdir=" + options.ChangeDirectory + ": " + failure.reason);
      base::EndRun(exitstatus::kUsage);
    }
  }
  for (const options::DriveMapping& drive : options.Drives) dospath::MapDrive(drive.letter, drive.host_dir);
  // A listing on standard output leaves the console standard error.
  if (dospath::IsStandardOutput(options.OutputFile.typed)) platform::ConsoleToStandardError();
  console::SetQuiet(options.Quiet);
  CheckAreaFile(options);

  // No file of the board may be the file the listing replaces: the listing
  // would destroy it. Checked before the listing is created, so that
  // nothing is created or changed.
  RefuseBoardFileAsListing(options);
  platform::Failure failure;
  if (options.Site) {
    if (placement::BeginSite(state.site_dir, options.OutputFile.typed, options.OutputFile.shown, &failure) != 0) {
      console::FailStartup("Error creating " + options.OutputFile.shown, exitstatus::kListingNotCreated,
                           platform::FailureLine(failure));
    }
  } else if (placement::Begin(state.listing, options.OutputFile.typed, options.OutputFile.shown, &failure) != 0) {
    console::FailStartup("Error creating " + options.OutputFile.shown, exitstatus::kListingNotCreated,
                         platform::FailureLine(failure));
  }
  // The archive is created beside the listing in the same way, and takes
  // every byte the listing file takes; its member is named as the listing's
  // file, without its directory.
  if (options.Zip && archive::Begin(state.zip, options.ZipFile.typed, options.ZipFile.shown,
                                    base::PathName(options.OutputFile.typed, "/\\"), &failure) != 0) {
    console::FailStartup("Error creating " + options.ZipFile.shown, exitstatus::kListingNotCreated,
                         platform::FailureLine(failure));
  }
  render::Output& out = state.out;
  if (options.Zip) out.CopyTo(&state.zip);
  const std::string_view title =
      options.Title.empty() ? std::string_view("File areas") : std::string_view(options.Title);
  // The run's workers, for the pass and the site alike.
  const int workers = work::WorkersFor(options.Jobs);
  if (options.Site) {
    render::site::Begin(state.site, out, state.site_dir, title, options.NewDays, options.ExtendedDescs, state.pool,
                        workers);
  } else {
    out.Begin(options.Html   ? render::Encoding::kHtml
              : options.Json ? render::Encoding::kJson
              : options.Utf8 ? render::Encoding::kUtf8
                             : render::Encoding::kCp437,
              title, state.listing);
  }

  if (!options.Quiet) console::ClearScreen();
  const std::string version(base::kVersion);
  console::WriteProgress("|09VESKARIN v" + version + " / Released " + std::string(base::kReleaseDate), true);
  console::WriteProgress("|09All Files List Creator for Telegard 3.0x", true);
  console::WriteProgress(base::kCreditLine, true);
  console::EndProgressLine();

  if (!options.HeaderFile.empty()) IncludeTextFile(options.HeaderFile, TextKind::kHeader, out);
  LoadAreaLists(state);
  ShowOptionSummary(options);

  const listing::Pass pass{options, state.avoid_list, state.include_list, state.pass,
                           out,     state.listing,    state.pool,         workers};
  ReportUnreadAreas(options, state.listing, listing::GenerateListing(pass));

  if (!options.FooterFile.empty()) IncludeTextFile(options.FooterFile, TextKind::kFooter, out);
  // The closing lines come before the console's last two lines so that the
  // listing is in place (and a failure to get it there reported) before
  // "Done!" says so.
  render::ClosingLines(out, base::kVersion, base::kCreditLine);
  if (options.Site) render::site::Finish(state.site);
  out.End();
  // With --strict a run that reported a problem ends here: its listing is
  // complete (on standard output too) but not put in place.
  EndIfStrictAndReported(options, state.listing);
  // The archive goes into place just before the listing: a failure to place
  // it keeps the old archive and the old listing.
  if (options.Zip) {
    archive::Finish(state.zip);
    archive::Place(state.zip);
  }
  if (options.Site) {
    placement::CommitSite(state.site_dir);
  } else {
    placement::Commit(state.listing);
  }

  console::WriteProgress("|15Outputting to |07" + options.OutputFile.shown, true);
  console::WriteProgress("|12Done!", true);
  console::SetForeground(7);
  base::EndRun(exitstatus::kComplete);
}

// A DOS path on a drive that no --drive option maps cannot be opened; the
// existing messages say so, and this one line says how to map it.
void HintUnmappedDrive() {
  const std::string hint = dospath::UnmappedDriveHint();
  if (!hint.empty()) platform::WarnLine(hint);
}

}  // namespace

void ResetRun(std::unique_ptr<RunState>& state) {
  if (state != nullptr) {
    placement::Abandon(state->listing);
    archive::Abandon(state->zip);
    placement::AbandonSite(state->site_dir);
  }
  state.reset();
  state = std::make_unique<RunState>();
  platform::ResetForNextRun();
  dospath::Reset();
  console::SetQuiet(false);
  console::ForgetProblems();
}

int RunProgram(const std::vector<std::string>& args) {
  std::unique_ptr<RunState> state;
  placement::Listing none;  // the listing to give up when not even the run state could be made
  int status = exitstatus::kComplete;
  try {
    ResetRun(state);
    platform::ConsoleStart();
    Run(args, *state);
  } catch (const base::RunEnd& end) {
    status = EndTheRun(end, state != nullptr ? state->listing : none);
  } catch (const std::bad_alloc&) {
    // The heap is full: the run-time error of a full heap, the old listing kept.
    status = EndTheRun(base::RunEnd{dos::kHeapOverflow, true, "allocating memory", {"veskarin: out of memory"}},
                       state != nullptr ? state->listing : none);
  }
  // An archive that did not go into place is given up with its listing,
  // and so is a site.
  if (state != nullptr) {
    archive::Abandon(state->zip);
    placement::AbandonSite(state->site_dir);
  }
  HintUnmappedDrive();
  return status;
}

}  // namespace run
