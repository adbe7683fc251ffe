// The area pass. For each area record of FAREAS.DAT, in file order: the
// selection by the avoid or include list, the .FB file's boxed title and
// column header, every file record offered to the top-downloads table and
// then written as an entry, and the area's total. Areas left out still add
// their (zero) counts to the grand totals.
#include "listing/listing.h"

#include "console/console.h"
#include "console/text.h"
#include "hostdata/records.h"
#include "listing/output.h"
#include "listing/toplist.h"
#include "lists/lists.h"
#include "main/options.h"

namespace listing {

namespace {

enum class Selection { kProcess, kAvoid, kPassOver };

hostdata::RecordFile g_area_file;
hostdata::RecordFile g_fb_file;
hostdata::AreaRecord g_area;
hostdata::FileRecord g_file;

Selection SelectArea(const hostdata::AreaRecord& area) {
  const run::Options& options = run::RunOptions;
  if (options.AvoidActive && lists::AreaInList(lists::AvoidList, area.BaseName())) return Selection::kAvoid;
  if (options.IncludeActive && !lists::AreaInList(lists::IncludeList, area.BaseName())) return Selection::kPassOver;
  return Selection::kProcess;
}

void WriteAreaTitle(const hostdata::AreaRecord& area) {
  console::Text255 name = console::StripCodes(area.Name());
  Put("\xDA");
  PutRepeated('\xC4', 77);
  Put("\xBF");
  EndLine();
  Put("\xB3 ");
  Put(name.View());
  PutRepeated(' ', 76 - name.length);
  Put("\xB3");
  EndLine();
  Put("\xC0");
  PutRepeated('\xC4', 77);
  Put("\xD9");
  EndLine();
  EndLine();
}

void WriteAreaTotal(const AreaPassState& state) {
  Put("Total Online Files: ");
  Put(console::IntText(state.AreaFileCount).View());
  Put(state.AreaFileCount > 1 ? " files / " : " file / ");
  Put(console::CommaNumber(state.AreaByteCount).View());
  Put(" bytes");
  EndLine();
  EndLine();
}

bool IsRelative(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') return false;
  return dos_path.empty() || (dos_path[0] != '\\' && dos_path[0] != '/');
}

// One area record's turn, from the .FB open to the total line.
void ProcessArea(const hostdata::AreaRecord& area, AreaPassState& state, AreaPassSummary& summary) {
  const run::Options& options = run::RunOptions;
  ++summary.Selected;
  std::string fb_path = hostdata::AreaFilePath(area, ".FB");
  if (g_fb_file.Open(fb_path, hostdata::kFileRecordSize) != 0) {
    console::WritePipe("|04Error accessing |12" + fb_path + "|04 - skipping area.", true);
    ++summary.Unreadable;
    if (summary.RelativeFbPath.empty() && IsRelative(area.Directory())) {
      summary.RelativeDirectory = std::string(area.Directory());
      summary.RelativeFbPath = fb_path;
    }
    return;
  }
  RefuseListingAsInput(g_fb_file.file.id, "the board's " + fb_path);
  if (options.IncludeActive) {
    console::WriteProgress("|05Including area: |13" + std::string(area.BaseName()) + ".FB", true);
  }
  int32_t file_index = 0;
  WriteAreaTitle(area);

  if (g_fb_file.TryReadAt(0, g_file.bytes) != 0) {
    Put("No files found in this area.");
    EndLine();
    state.HasRecords = false;
  } else if (!options.NewOnly) {
    WriteColumnHeader();
  }

  // The loop reads the file again from record 0.
  g_fb_file.Close();
  int error = g_fb_file.Open(fb_path, hostdata::kFileRecordSize);
  if (error != 0) platform::RuntimeError(error, "opening " + fb_path);
  while (!g_fb_file.AtEnd()) {
    g_fb_file.ReadAt(file_index, g_file.bytes);
    if (options.TopList) OfferTopEntry(g_file.FileName(), g_file.Downloads(), area.Name());
    WriteFileEntry(area, g_file, state);
    ++file_index;
  }
  g_fb_file.Close();
  CloseExtFile();

  if (options.NewOnly && state.AreaFileCount == 0 && state.HasRecords) {
    Put("No new files found in this area.");
    EndLine();
  }
  EndLine();
  if (options.AreaTotals && state.HasRecords && (!options.NewOnly || state.AreaFileCount > 0)) {
    WriteAreaTotal(state);
  }
}

}  // namespace

void AbandonFiles() {
  g_area_file.Abandon();
  g_fb_file.Abandon();
  AbandonExtFile();
}

void WriteColumnHeader() {
  Put("Filename.Ext      Bytes Date      Description");
  EndLine();
  PutRepeated('\xC4', 12);
  Put(" ");
  PutRepeated('\xC4', 10);
  Put(" ");
  PutRepeated('\xC4', 8);
  Put("  ");
  PutRepeated('\xC4', 45);
  EndLine();
}

void RefuseListingAsInput(const platform::FileId& input, std::string_view what) {
  if (!platform::SameFile(input, platform::ListingFileId())) return;
  platform::WarnLine("veskarin: the listing " + run::RunOptions.OutputFile + " is " + std::string(what) +
                     "; choose another name");
  run::FailStartup("Error creating " + run::RunOptions.OutputFile, 3);
}

AreaPassSummary GenerateListing() {
  AreaPassSummary summary;
  ResetTopTable();
  // Opened by the name as typed; messages show the upper-cased one.
  const int error = g_area_file.Open(run::RunOptions.TypedDataPath + "FAREAS.DAT", hostdata::kAreaRecordSize);
  g_area_file.path = run::RunOptions.DataPath + "FAREAS.DAT";
  if (error != 0) platform::RuntimeError(error, "opening " + g_area_file.path);

  int32_t area_index = 0;
  AreaPassState state;
  while (!g_area_file.AtEnd()) {
    state = AreaPassState{};
    g_area_file.ReadAt(area_index, g_area.bytes);
    switch (SelectArea(g_area)) {
      case Selection::kAvoid:
        console::WriteProgress("|05Avoiding area: |13" + std::string(g_area.BaseName()) + ".FB", true);
        break;
      case Selection::kPassOver: break;
      case Selection::kProcess: ProcessArea(g_area, state, summary); break;
    }
    ++area_index;
    AddToGrandTotals(state.AreaFileCount, state.AreaByteCount);
  }
  g_area_file.Close();
  WriteGrandTotal();
  WriteTopList();
  return summary;
}

}  // namespace listing
