// The area pass. For each area record of FAREAS.DAT, in file order: the
// selection by the avoid or include list, the .FB file's boxed title and
// column header, every file record offered to the top-downloads table and
// then written as an entry, and the area's total. Areas left out still add
// their (zero) counts to the grand totals.
#include "listing/listing.h"

#include <algorithm>

#include "base/exit_status.h"
#include "console/console.h"
#include "console/text.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "listing/columns.h"
#include "listing/json.h"
#include "listing/output.h"
#include "listing/toplist.h"
#include "lists/lists.h"

namespace listing {

namespace {

enum class Selection { kProcess, kAvoid, kPassOver };

Selection SelectArea(const Pass& pass, const hostdata::AreaRecord& area) {
  const options::Options& options = pass.options;
  if (options.AvoidActive && lists::AreaInList(pass.avoid_list, area.BaseName())) return Selection::kAvoid;
  if (options.IncludeActive && !lists::AreaInList(pass.include_list, area.BaseName())) return Selection::kPassOver;
  return Selection::kProcess;
}

// The box is as wide as a rule: its corners and two bars frame the name,
// which a space and at least 36 spaces of padding set off.
void WriteAreaTitle(Output& out, const hostdata::AreaRecord& area) {
  const console::Text255 name = console::StripCodes(area.Name());
  out.Put("\xDA");
  out.PutRepeated('\xC4', columns::kRule - 2);
  out.Put("\xBF");
  out.EndLine();
  out.BeginAreaTitle(name.View(), area.BaseName());
  out.Put("\xB3 ");
  out.PutLeft(name.View(), columns::kRule - 3);
  out.Put("\xB3");
  out.EndAreaTitle();
  out.EndLine();
  out.Put("\xC0");
  out.PutRepeated('\xC4', columns::kRule - 2);
  out.Put("\xD9");
  out.EndLine();
  out.EndLine();
}

void WriteAreaTotal(Output& out, const AreaPassState& state) {
  out.Put("Total Online Files: ");
  out.PutNumber(state.AreaFileCount, false);
  out.Put(state.AreaFileCount > 1 ? " files / " : " file / ");
  out.PutNumber(state.AreaByteCount, true);
  out.Put(" bytes");
  out.EndLine();
  out.EndLine();
}

// The console's message for an area whose .FB cannot be opened, with its
// colour codes or as plain text.
std::string SkippingArea(const std::string& fb_path, bool codes) {
  return (codes ? "|04Error accessing |12" : "Error accessing ") + fb_path +
         (codes ? "|04 - skipping area." : " - skipping area.");
}

bool IsRelative(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') return false;
  return dos_path.empty() || (dos_path[0] != '\\' && dos_path[0] != '/');
}

// One area record's turn, from the .FB open to the total line.
void ProcessArea(const Pass& pass, const hostdata::AreaRecord& area, AreaPassState& state, AreaPassSummary& summary) {
  const options::Options& options = pass.options;
  PassState& s = pass.state;
  Output& out = pass.out;
  ++summary.Selected;
  // A turn of lookups of its own for the area's files.
  dospath::StartLookupTurn();
  const std::string fb_path = hostdata::AreaFilePath(area, ".FB");
  const int fb_error = s.fb_file.Open(fb_path, fb_path, hostdata::kFileRecordSize);
  if (fb_error != 0) {
    console::WritePipe(SkippingArea(fb_path, true), true);
    platform::WarnFailure(s.fb_file.file.failure);
    out.AreaUnreadable(console::StripCodes(area.Name()).View(), area.BaseName(), SkippingArea(fb_path, false));
    ++summary.Unreadable;
    if (summary.RelativeFbPath.empty() && IsRelative(area.Directory())) {
      summary.RelativeDirectory = std::string(area.Directory());
      summary.RelativeFbPath = fb_path;
    }
    return;
  }
  RefuseListingAsInput(options, s.fb_file.file, "the board's " + fb_path);
  if (options.IncludeActive) {
    console::WriteProgress("|05Including area: |13" + std::string(area.BaseName()) + ".FB", true);
  }
  int32_t file_index = 0;
  WriteAreaTitle(out, area);

  if (s.fb_file.TryReadAt(0, s.file.bytes) != 0) {
    out.Put("No files found in this area.");
    out.EndLine();
    state.HasRecords = false;
  } else if (!options.NewOnly) {
    WriteColumnHeader(out);
  }

  // The loop reads the same file again from record 0, from what the probe
  // left in the read buffer.
  s.fb_file.Rewind();
  while (!s.fb_file.AtEnd()) {
    s.fb_file.ReadAt(file_index, s.file.bytes);
    PrefetchEntry(pass, file_index + 1);
    if (options.TopList)
      OfferTopEntry(s.summaries, options.TopCount, s.file.FileName(), s.file.Downloads(), area.Name());
    WriteFileEntry(pass, area, s.file, state);
    ++file_index;
  }
  s.fb_file.Close();
  CloseExtFile(s.ext);

  if (options.NewOnly && state.AreaFileCount == 0 && state.HasRecords) {
    out.Put("No new files found in this area.");
    out.EndLine();
  }
  out.EndLine();
  if (options.AreaTotals && state.HasRecords && (!options.NewOnly || state.AreaFileCount > 0) &&
      out.Form() != Encoding::kJson) {
    WriteAreaTotal(out, state);
  }
  out.EndArea(state.EntriesListed, options.AreaTotals, state.AreaFileCount, state.AreaByteCount);
}

}  // namespace

void WriteColumnHeader(Output& out) {
  using namespace columns;
  out.PutLeft("Filename.Ext", kName + kGapAfterName);
  out.PutRight("Bytes", kSize);
  out.PutSpaces(kGapAfterSize);
  out.PutLeft("Date", kDate + kGapAfterDate);
  out.Put("Description");
  out.EndLine();
  out.PutRepeated('\xC4', kName);
  out.PutSpaces(kGapAfterName);
  out.PutRepeated('\xC4', kSize);
  out.PutSpaces(kGapAfterSize);
  out.PutRepeated('\xC4', kDate);
  out.PutSpaces(kGapAfterDate);
  out.PutRepeated('\xC4', kDescription);
  out.EndLine();
}

void RefuseListingAsInput(const options::Options& options, const platform::InputFile& input, std::string_view what) {
  if (!platform::SameFile(input.id, platform::ListingFileId())) return;
  console::FailStartup("Error creating " + options.OutputFile.shown, exitstatus::kListingNotCreated,
                       platform::FailureLine(platform::Failure{input.failure.host_path,
                                                               "the listing " + options.OutputFile.shown + " is " +
                                                                   std::string(what) + "; choose another name"}));
}

AreaPassSummary GenerateListing(const Pass& pass) {
  PassState& s = pass.state;
  AreaPassSummary summary;
  ResetTopTable(s.summaries);
  const options::FileName fareas = options::AreaFileName(pass.options);
  const int error = s.area_file.Open(fareas.typed, fareas.shown, hostdata::kAreaRecordSize);
  if (error != 0) platform::RuntimeError(error, "opening " + fareas.shown, s.area_file.file.failure);

  int32_t area_index = 0;
  AreaPassState state;
  while (!s.area_file.AtEnd()) {
    state = AreaPassState{};
    s.area_file.ReadAt(area_index, s.area.bytes);
    switch (SelectArea(pass, s.area)) {
      case Selection::kAvoid:
        console::WriteProgress("|05Avoiding area: |13" + std::string(s.area.BaseName()) + ".FB", true);
        break;
      case Selection::kPassOver: break;
      case Selection::kProcess: ProcessArea(pass, s.area, state, summary); break;
    }
    ++area_index;
    AddToGrandTotals(s.summaries, state.AreaFileCount, state.AreaByteCount);
  }
  s.area_file.Close();
  if (pass.out.Form() == Encoding::kJson) {
    json::WriteSummaries(pass.out, pass.options, s.summaries);
  } else {
    WriteGrandTotal(pass.options, s.summaries, pass.out);
    WriteTopList(pass.options, s.summaries, pass.out);
  }
  return summary;
}

}  // namespace listing
