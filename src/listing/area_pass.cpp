// The area pass. For each area record of FAREAS.DAT, in file order: the
// selection by the avoid or include list, the .FB file's boxed title and
// column header, every file record offered to the top-downloads table and
// then written as an entry, and the area's total. Areas left out still add
// their (zero) counts to the grand totals.
//
// The run reads the records in pieces of a few hundred; each piece's
// entries are formatted by a worker beside the run (--jobs) or by the run
// itself, and the pieces are taken into the listing strictly in order, an
// area's box with its first piece and its end with its last. Whatever the
// run shows on the console or ends the run for comes after every piece
// before it is in the listing, so that the listing, the console and the
// status are those of one thread formatting every entry as it comes.
#include <algorithm>
#include <exception>

#include "base/exit_status.h"
#include "console/console.h"
#include "console/text.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "listing/listing.h"
#include "listing/toplist.h"
#include "lists/lists.h"
#include "render/render.h"

namespace listing {

// A piece's records are read in one block.
static_assert(sizeof(hostdata::FileRecord) == hostdata::kFileRecordSize);

Selection SelectArea(const Pass& pass, const hostdata::AreaRecord& area) {
  const options::Options& options = pass.options;
  if (options.AvoidActive && lists::AreaInList(pass.avoid_list, area.BaseName())) return Selection::kAvoid;
  if (options.IncludeActive && !lists::AreaInList(pass.include_list, area.BaseName())) return Selection::kPassOver;
  return Selection::kProcess;
}

namespace {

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

// --- Pieces of file entries ---

// The pieces out at most: as many records as a few full pieces, so that
// the run fills the next while the last ones are formatted, in as many
// pieces as small areas take; a worker is woken for every two full
// pieces' worth of records queued, or half the pieces. A site's pieces,
// which the run takes slower than they are formatted as it places their
// entries, are fewer: each holds its entries' lines and JSON objects.
constexpr size_t kRecordsOut = 8 * Piece::kRecords;
constexpr size_t kSiteRecordsOut = 3 * Piece::kRecords;

// The pieces: enough for the records out with workers; one, formatted by
// the run as it takes it, without them. The run's workers start when the
// first piece is handed out, unless a site started them before.
void StartPieces(const Pass& pass) {
  PassState& s = pass.state;
  s.workers = pass.workers;
  s.piece_limit = s.workers > 1 ? PassState::kPiecesOut : 1;
  s.records_limit = pass.out.site != nullptr ? kSiteRecordsOut : kRecordsOut;
  s.free_pieces.clear();
  s.free_pieces.reserve(PassState::kPiecesOut);
  for (const std::unique_ptr<Piece>& piece : s.pieces) s.free_pieces.push_back(piece.get());
  s.oldest_out = 0;
  s.pieces_out = 0;
  s.records_out = 0;
  pass.pool.weight_per_wake = 2 * Piece::kRecords;
  pass.pool.tasks_per_wake = PassState::kPiecesOut / 2;
}

void CloseAreaFiles(AreaFiles& files) {
  files.fb.Close();
  CloseExtFile(files.ext);
}

// The piece's chains are walked in its area's .FBE as it stands now.
void TakeAreaExt(Piece& piece) {
  const ExtChains& ext = piece.files->ext;
  piece.ext_whole = ext.whole;
  piece.ext_size = ext.file.file.size;
  piece.ext_records = ext.records;
}

// Shows the piece's console line, when an entry of it gave rise to one.
void ShowNote(Piece& piece) {
  if (!piece.noted) return;
  piece.noted = false;
  console::WritePipe(piece.note, true);
  platform::WarnFailure(piece.note_failure);
}

// Aims the piece's entries at its own output when a worker formats them
// (`apart`), and always on a site, whose entries are placed on their pages
// as the piece is taken; else straight at the listing.
void AimPiece(const Pass& pass, Piece& piece, bool apart) {
  if (!apart && pass.out.site == nullptr) {
    piece.target = &pass.out;
    return;
  }
  piece.target = &piece.out;
  render::BeginPiece(piece.out, pass.out, piece.site_parts);
  piece.out.json.first_file = piece.first_file;
}

// Takes the oldest piece handed out into the listing: its console line;
// the area's box before it when it starts an area; its entries (waited
// for, or formatted now when it was not handed to a worker; the run ends
// there if a chain led out of the .FBE); the area's end after it when it
// ends one. The piece is free again then.
void TakeOldestPiece(const Pass& pass) {
  PassState& s = pass.state;
  render::Output& out = pass.out;
  Piece& piece = *s.out[s.oldest_out];
  s.oldest_out = (s.oldest_out + 1) % PassState::kPiecesOut;
  --s.pieces_out;
  s.records_out -= static_cast<size_t>(piece.count);
  ShowNote(piece);
  if (piece.starts_area) {
    render::AreaTitle(out, piece.area_name.View(), piece.area_stored, piece.area_base);
    if (piece.no_files) render::AreaNote(out, "No files found in this area.");
    if (piece.column_header) render::ColumnHeader(out);
  }
  if (!piece.task.handed_out) AimPiece(pass, piece, false);
  work::Take(pass.pool, piece.task);
  if (piece.target != &out) {
    render::TakePiece(out, piece.out);
    if (piece.listed > 0) out.json.first_file = false;
  }
  EndIfPieceFailed(piece);
  if (piece.ends_area) {
    if (!piece.let_go) {
      CloseAreaFiles(*piece.files);
    } else if (piece.close_error != 0) {
      platform::RuntimeError(piece.close_error, piece.close_what, piece.close_failure);
    }
    if (piece.no_new_files) render::AreaNote(out, "No new files found in this area.");
    render::EndArea(out, piece.area_end);
  }
  s.free_pieces.push_back(&piece);
}

// The piece to fill next: the oldest, once it is taken into the listing,
// when every piece is out or they hold as many records as may be out.
Piece& NextPiece(const Pass& pass, AreaFiles& files) {
  PassState& s = pass.state;
  while (s.pieces_out == s.piece_limit || (s.pieces_out > 0 && s.records_out >= s.records_limit)) {
    TakeOldestPiece(pass);
  }
  if (s.free_pieces.empty()) {
    // A piece's records take memory only as they are read into it.
    s.pieces.push_back(std::make_unique_for_overwrite<Piece>());
    s.free_pieces.push_back(s.pieces.back().get());
  }
  Piece& piece = *s.free_pieces.back();
  s.free_pieces.pop_back();
  piece.pass = &pass;
  piece.files = &files;
  piece.starts_area = false;
  piece.ends_area = false;
  piece.count = 0;
  piece.listed = 0;
  piece.first_file = true;
  piece.walks = false;
  piece.failed = false;
  piece.noted = false;
  piece.let_go = false;
  piece.close_error = 0;
  piece.target = &pass.out;
  piece.task.run = FormatPiece;
  piece.task.context = &piece;
  piece.task.handed_out = false;
  return piece;
}

// Hands the piece just filled to a worker when there are workers, the run
// goes on reading meanwhile (more of the area follows it, or another piece
// is out before it: an area's last piece alone is formatted by the run as
// soon as it takes it, since a worker would gain nothing), it holds more
// than a few records, and its chains, if it walks any, lie in the .FBE
// held whole; else the run formats it when it takes it.
void HandOut(const Pass& pass, Piece& piece, bool more_follows) {
  PassState& s = pass.state;
  if (!piece.let_go) TakeAreaExt(piece);
  s.out[(s.oldest_out + s.pieces_out) % PassState::kPiecesOut] = &piece;
  const bool alone = s.pieces_out == 0 && !more_follows;
  ++s.pieces_out;
  s.records_out += static_cast<size_t>(piece.count);
  // A small area let go of is worth a worker's time with the others queued.
  const bool few = piece.count < (piece.let_go ? Piece::kFewRecordsLetGo : Piece::kFewRecords);
  if (s.workers <= 1 || alone || few || (piece.walks && piece.ext_whole == nullptr)) return;
  if (!StartWorkers(pass)) return;
  AimPiece(pass, piece, true);
  piece.task.weight = static_cast<size_t>(piece.count);
  work::HandOut(pass.pool, piece.task);
}

// An area read whole into one piece lets go of its files at once, so that
// the areas after it can be read while the piece waits for a worker: its
// .FBE, when one is open, is copied into the piece when it is held whole
// and small; otherwise the files stay open until the piece is taken. A
// failure to close them is kept for then.
void LetGoOfArea(Piece& piece) {
  AreaFiles& files = *piece.files;
  ExtChains& ext = files.ext;
  piece.ext_whole = nullptr;
  piece.ext_size = 0;
  piece.ext_records = 0;
  if (ext.file.open) {
    if (ext.whole == nullptr || ext.file.file.size > Piece::kExtCopied) return;
    const auto size = static_cast<size_t>(ext.file.file.size);
    // One byte more, so that an empty file is held somewhere too.
    piece.ext_copy.resize(size + 1);
    std::copy(ext.whole, ext.whole + size, piece.ext_copy.begin());
    piece.ext_whole = piece.ext_copy.data();
    piece.ext_size = ext.file.file.size;
    piece.ext_records = ext.records;
    piece.ext_shown_path = ext.file.shown_path;
    piece.ext_host_path = ext.file.file.failure.host_path;
  }
  piece.let_go = true;
  // Both are closed either way; the run ends at the first failure.
  for (hostdata::RecordFile* file : {&files.fb, &ext.file}) {
    const int error = file->TryClose();
    if (error != 0 && piece.close_error == 0) {
      piece.close_error = error;
      piece.close_what = "closing " + file->shown_path;
      piece.close_failure = file->file.failure;
    }
  }
  ext.whole = nullptr;
}

// The area files for the next area: the pair the area before last had,
// once its last piece is in the listing.
AreaFiles& NextAreaFiles(const Pass& pass) {
  PassState& s = pass.state;
  s.area_slot = (s.area_slot + 1) % std::size(s.area_files);
  AreaFiles& files = s.area_files[s.area_slot];
  while (files.fb.open && s.pieces_out > 0) TakeOldestPiece(pass);
  return files;
}

// One area record's turn, from the .FB open to the total line.
void ProcessArea(const Pass& pass, const hostdata::AreaRecord& area, int32_t area_index, AreaPassState& state,
                 AreaPassSummary& summary) {
  const options::Options& options = pass.options;
  ++summary.Selected;
  state.AreaNumber = summary.Selected - 1;
  AreaFiles& files = NextAreaFiles(pass);
  hostdata::RecordFile& fb = files.fb;
  // A turn of lookups of its own for the area's files.
  dospath::StartLookupTurn();
  const std::string fb_path = hostdata::AreaFilePath(area, ".FB");
  const int fb_error =
      TakeLoad(pass, area, area_index, files, fb_path) ? 0 : fb.Open(fb_path, fb_path, hostdata::kFileRecordSize);
  LoadAhead(pass, area_index + 1);
  if (fb_error != 0) {
    TakeAllPieces(pass);
    console::WritePipe(SkippingArea(fb_path, true), true);
    platform::WarnFailure(fb.file.failure);
    render::AreaUnreadable(pass.out, console::StripCodes(area.Name()).View(), area.Name(), area.BaseName(),
                           SkippingArea(fb_path, false));
    ++summary.Unreadable;
    if (summary.RelativeFbPath.empty() && IsRelative(area.Directory())) {
      summary.RelativeDirectory = std::string(area.Directory());
      summary.RelativeFbPath = fb_path;
    }
    return;
  }
  if (platform::SameFile(fb.file.id, pass.listing.replaced)) {
    TakeAllPieces(pass);
    RefuseListingAsInput(pass, fb.file, "the board's " + fb_path);
  }
  if (options.IncludeActive) {
    TakeAllPieces(pass);
    console::WriteProgress("|05Including area: |13" + std::string(area.BaseName()) + ".FB", true);
  }
  Piece* piece = &NextPiece(pass, files);
  piece->starts_area = true;
  piece->area_name = console::StripCodes(area.Name());
  piece->area_stored.assign(area.Name());
  piece->area_base.assign(area.BaseName());
  // A file shorter than one record holds none; a first record that cannot
  // be read is a fault like any other read.
  piece->no_files = fb.file.size < hostdata::kFileRecordSize;
  piece->column_header = !piece->no_files && !options.NewOnly;
  state.HasRecords = !piece->no_files;
  if (state.HasRecords) {
    const int error = fb.TryReadAt(0, pass.state.file.bytes);
    if (error != 0) {
      piece->column_header = false;  // it follows a first record read
      SettleBeforeTheEnd(pass, *piece);
      fb.FailRead(0, error);
    }
  }

  // The records are read from record 0 again, from what the probe left in
  // the read buffer, a piece at a time; each piece's entries are formatted
  // beside the run when it can, and the area's end comes with its last.
  fb.Rewind();
  int32_t file_index = 0;
  for (;;) {
    while (piece->count < Piece::kRecords && !fb.AtEnd()) {
      // What the read buffer holds comes in one block; a record it does
      // not hold is read on its own, and so meets its failure.
      unsigned char* const into = piece->records[piece->count].bytes;
      int32_t read = fb.ReadHeldRecords(file_index, Piece::kRecords - piece->count, into);
      if (read == 0) {
        const int error = fb.TryReadAt(file_index, into);
        if (error != 0) {
          SettleBeforeTheEnd(pass, *piece);
          fb.FailRead(file_index, error);
        }
        read = 1;
      }
      for (; read > 0; --read, ++file_index) AddToPiece(pass, area, state, *piece);
    }
    if (fb.AtEnd()) break;
    HandOut(pass, *piece, true);
    piece = &NextPiece(pass, files);
  }
  piece->ends_area = true;
  piece->no_new_files = options.NewOnly && state.AreaFileCount == 0 && state.HasRecords;
  render::AreaEnd& end = piece->area_end;
  end.entries = state.EntriesListed;
  end.files = state.AreaFileCount;
  end.bytes = state.AreaByteCount;
  end.totals = options.AreaTotals;
  end.total_line = options.AreaTotals && state.HasRecords && (!options.NewOnly || state.AreaFileCount > 0);
  if (piece->starts_area && pass.state.workers > 1) LetGoOfArea(*piece);
  HandOut(pass, *piece, false);
}

}  // namespace

bool StartWorkers(const Pass& pass) {
  PassState& s = pass.state;
  work::Start(pass.pool, s.workers);
  if (work::HandsOut(pass.pool)) return true;
  s.workers = 1;
  s.loads_ahead = false;
  return false;
}

void TakeAllPieces(const Pass& pass) {
  while (pass.state.pieces_out > 0) TakeOldestPiece(pass);
}

void SettleBeforeTheEnd(const Pass& pass, Piece& piece) {
  // The piece being filled is not out yet: what is out comes first.
  TakeAllPieces(pass);
  TakeAreaExt(piece);
  ShowNote(piece);
  if (piece.starts_area) {
    render::AreaTitle(pass.out, piece.area_name.View(), piece.area_stored, piece.area_base);
    if (piece.column_header) render::ColumnHeader(pass.out);
    piece.starts_area = false;
  }
  AimPiece(pass, piece, false);
  FormatPiece(&piece);
  if (piece.target != &pass.out) render::TakePiece(pass.out, piece.out);
  EndIfPieceFailed(piece);
}

void RefuseListingAsInput(const Pass& pass, const platform::InputFile& input, std::string_view what) {
  if (!platform::SameFile(input.id, pass.listing.replaced)) return;
  const options::Options& options = pass.options;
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

  StartPieces(pass);
  StartLoads(pass);
  // A pass that ends the run stops the workers: nothing they were given is
  // taken any more. A pass that ends well has taken every piece back.
  struct StopWorkersOnEnd {
    work::Pool& pool;
    int ending = std::uncaught_exceptions();
    ~StopWorkersOnEnd() {
      if (std::uncaught_exceptions() > ending) work::Stop(pool);
    }
  } stop_workers{pass.pool};
  int32_t area_index = 0;
  AreaPassState state;
  while (!s.area_file.AtEnd()) {
    state = AreaPassState{};
    const int read_error = s.area_file.TryReadAt(area_index, s.area.bytes);
    if (read_error != 0) {
      TakeAllPieces(pass);
      s.area_file.FailRead(area_index, read_error);
    }
    switch (SelectArea(pass, s.area)) {
      case Selection::kAvoid:
        TakeAllPieces(pass);
        console::WriteProgress("|05Avoiding area: |13" + std::string(s.area.BaseName()) + ".FB", true);
        break;
      case Selection::kPassOver: break;
      case Selection::kProcess: ProcessArea(pass, s.area, area_index, state, summary); break;
    }
    ++area_index;
    AddToGrandTotals(s.summaries, state.AreaFileCount, state.AreaByteCount);
  }
  TakeAllPieces(pass);
  DropLoads(pass);
  s.area_file.Close();
  render::SummaryValues values;
  values.grand_total = pass.options.AreaTotals;
  values.files = s.summaries.grand_files;
  values.bytes = s.summaries.grand_bytes;
  values.top_table = pass.options.TopList;
  values.new_days = pass.options.NewDays;
  if (values.top_table) {
    FormTopRows(s.summaries, pass.options.TopCount, s.top_rows);
    values.rows = std::span<const render::TopRow>(s.top_rows.rows, static_cast<size_t>(pass.options.TopCount));
  }
  render::Summaries(pass.out, values);
  return summary;
}

}  // namespace listing
