#include "render/render.h"

#include <initializer_list>

#include "datetime/datetime.h"
#include "render/columns.h"
#include "render/html.h"
#include "render/json.h"
#include "render/site.h"

namespace render {

namespace {

using namespace columns;

bool IsJson(const Output& out) { return out.Form() == Encoding::kJson; }

// A site's area pages mark the parts of the listing, so that the style
// sheet can lay them out anew on a narrow screen: each field of an entry,
// the indent of its further lines, the box and the column header, the
// notes and totals.
void Mark(Output& out, std::string_view markup) {
  if (out.site != nullptr || out.site_entries != nullptr) out.Gather(markup);
}

// Host text as the entry shows it: as stored with /K, where its "|" codes
// act on an HTML page, else as text (its codes are taken out already).
void PutShown(Output& out, std::string_view text, bool raw) {
  if (raw) {
    out.PutStored(text);
  } else {
    out.Put(text);
  }
}

void PutShortDate(Output& out, int32_t t) {
  char date[datetime::kShortDateLength];
  datetime::ShortDate(t, date);
  out.PutPlain(std::string_view(date, sizeof date));
}

void Rule(Output& out) {
  out.PutRepeated('\xC4', kRule);
  out.EndLine();
}

// The line of rules under a column header: each column's width of rule,
// then its gap to the next one.
struct Ruled {
  int width;
  int gap;
};

void RuleColumns(Output& out, std::initializer_list<Ruled> columns) {
  for (const Ruled& column : columns) {
    out.PutRepeated('\xC4', column.width);
    out.PutSpaces(column.gap);
  }
  out.EndLine();
}

// What starts the uploader and the download lines: their text starts where
// the description does.
constexpr std::string_view kUploadedBy = "                                   \xF9 Uploaded by ";
constexpr std::string_view kDownloaded = "                                   \xF9 Downloaded ";
static_assert(kUploadedBy.size() == kIndent + 15 && kDownloaded.size() == kIndent + 14);

}  // namespace

void BeginEntry(Output& out, const Entry& entry) {
  if (IsJson(out)) {
    json::BeginFile(out, entry);
    return;
  }
  if (out.site_entries != nullptr) site::BeginEntry(out, entry);
  // The name as stored: a shorter one shifts the rest of the line left.
  out.Put(entry.name);
  out.PutSpaces(kGapAfterName);
  if (entry.offline) {
    out.PutSpaces(kSize - 7);
    out.PutPlain("Offline");
  } else {
    out.PutNumber(entry.size, true, kSize);
  }
  out.PutSpaces(kGapAfterSize);
  PutShortDate(out, entry.date);
  out.PutSpaces(kGapAfterDate);
  // On a site page the description is the only part of an entry that is
  // marked, so that a phone can show it below the name, size and date; its
  // line ends inside the mark, so the lines after it start anew there. Each
  // further element would slow a browser down on a page of 1,000 entries.
  Mark(out, "<span class=\"t\">");
  PutShown(out, entry.description, entry.raw);
  out.EndLine();
  Mark(out, "</span>");
}

void ExtendedLine(Output& out, const Entry& entry, std::string_view line) {
  if (IsJson(out)) {
    json::ExtendedLine(out, line);
    return;
  }
  if (out.site_entries != nullptr) site::ExtendedLine(out, line);
  out.PutSpaces(kIndent);
  PutShown(out, line, entry.raw);
  out.EndLine();
}

void EndEntry(Output& out, const Entry& entry) {
  if (IsJson(out)) {
    json::EndFile(out, entry);
    return;
  }
  if (entry.upload_line) {
    out.PutSpaces(kIndent);
    out.PutOwn(kUploadedBy.substr(kIndent));
    // The uploader's name as stored: colour codes are never removed from it.
    out.PutStored(entry.uploader);
    out.PutPlain(" on ");
    PutShortDate(out, entry.upload_date);
    out.PutPlain(".");
    out.EndLine();
  }
  if (entry.download_line) {
    out.PutSpaces(kIndent);
    out.PutOwn(kDownloaded.substr(kIndent));
    out.PutNumber(static_cast<uint32_t>(entry.downloads), false);
    out.PutPlain(entry.downloads == 1 ? " time." : " times.");
    out.EndLine();
  }
  if (out.site_entries != nullptr) site::EndEntry(out, entry);
}

void BeginPiece(Output& piece, const Output& main, site::EntryParts& parts) {
  piece.BeginPiece(main);
  piece.site_entries = nullptr;
  if (main.site != nullptr) site::BeginEntries(piece, parts);
}

void TakePiece(Output& out, Output& piece) {
  if (piece.site_entries != nullptr) {
    site::TakeEntries(out, piece);
  } else {
    out.TakePiece(piece);
  }
}

void AreaTitle(Output& out, std::string_view name, std::string_view stored, std::string_view base) {
  if (IsJson(out)) {
    json::BeginArea(out, stored, base);
    return;
  }
  if (out.site != nullptr) site::BeginArea(out, name, stored, base);
  Mark(out, "<span class=\"r\">");
  // The box is as wide as a rule: its corners and two bars frame the name,
  // which a space and at least 36 spaces of padding set off.
  out.Put("\xDA");
  out.PutRepeated('\xC4', kRule - 2);
  out.Put("\xBF");
  out.EndLine();
  const bool page = out.Form() == Encoding::kHtml && out.site == nullptr;
  if (page) html::BeginAreaTitle(out, name, base);
  out.Put("\xB3 ");
  out.PutLeft(name, kRule - 3);
  out.Put("\xB3");
  if (page) html::EndAreaTitle(out);
  out.EndLine();
  out.Put("\xC0");
  out.PutRepeated('\xC4', kRule - 2);
  out.Put("\xD9");
  out.EndLine();
  out.EndLine();
  Mark(out, "</span>");
}

void ColumnHeader(Output& out) {
  if (IsJson(out)) return;
  Mark(out, "<span class=\"h\">");
  out.PutLeft("Filename.Ext", kName + kGapAfterName);
  out.PutRight("Bytes", kSize);
  out.PutSpaces(kGapAfterSize);
  out.PutLeft("Date", kDate + kGapAfterDate);
  out.Put("Description");
  out.EndLine();
  RuleColumns(out, {{kName, kGapAfterName}, {kSize, kGapAfterSize}, {kDate, kGapAfterDate}, {kDescription, 0}});
  Mark(out, "</span>");
}

void AreaNote(Output& out, std::string_view note) {
  if (IsJson(out)) return;
  Mark(out, "<span class=\"o\">");
  out.Put(note);
  Mark(out, "</span>");
  out.EndLine();
}

void AreaUnreadable(Output& out, std::string_view name, std::string_view stored, std::string_view base,
                    std::string_view message) {
  if (IsJson(out)) json::UnreadableArea(out, stored, base, message);
  if (out.site != nullptr) {
    site::UnreadableArea(out, name, stored, base, message);
  } else if (out.Form() == Encoding::kHtml) {
    html::UnreadableArea(out, name, base, message);
  }
}

void EndArea(Output& out, const AreaEnd& end) {
  if (IsJson(out)) {
    json::EndArea(out, end.totals, end.files, end.bytes);
    return;
  }
  out.EndLine();
  if (end.total_line) {
    Mark(out, "<span class=\"o\">");
    out.Put("Total Online Files: ");
    out.PutNumber(end.files, false);
    out.Put(end.files > 1 ? " files / " : " file / ");
    out.PutNumber(end.bytes, true);
    out.Put(" bytes");
    Mark(out, "</span>");
    out.EndLine();
    out.EndLine();
  }
  if (out.site != nullptr) {
    site::EndArea(out, end);
  } else if (out.Form() == Encoding::kHtml) {
    html::EndArea(out, end.entries);
  }
}

void Summaries(Output& out, const SummaryValues& values) {
  if (IsJson(out)) {
    json::Summaries(out, values);
    return;
  }
  if (out.site != nullptr) {
    site::Summaries(out, values);
    return;
  }
  if (values.grand_total) {
    Rule(out);
    out.Put("Total Online Files: ");
    out.PutNumber(values.files, false);
    out.Put(" files / ");
    out.PutNumber(values.bytes, true);
    out.Put(" bytes");
    out.EndLine();
  }
  if (!values.top_table) return;
  if (values.grand_total) out.EndLine();
  Rule(out);
  out.Put("Top ");
  out.PutNumber(static_cast<int64_t>(values.rows.size()), false);
  out.Put(" Downloaded Files:");
  out.EndLine();
  out.PutLeft("Rank", kRank + kTopGap);
  out.PutLeft("Filename.Ext", kTopName + kTopGap);
  out.PutLeft("Area", kTopArea + kTopGap);
  out.Put("Downloads");
  out.EndLine();
  RuleColumns(out, {{kRank, kTopGap}, {kTopName, kTopGap}, {kTopArea, kTopGap}, {kDownloads, 0}});
  for (const TopRow& row : values.rows) {
    out.PutNumber(row.rank, false, kRank);
    out.PutSpaces(kTopGap);
    out.PutRight(row.name, kTopName);
    out.PutSpaces(kTopGap);
    out.Put(row.area);
    // The count's last digit stands under the last letter of "Downloads".
    out.PutNumber(row.downloads, false, kTopArea + kTopGap + kDownloads - static_cast<int>(row.area.size()));
    out.EndLine();
  }
}

void BeginTextFile(Output& out, TextFile which) {
  if (out.site != nullptr) {
    site::BeginTextFile(out, which);
  } else if (IsJson(out)) {
    json::BeginTextFile(out, which);
  } else if (out.Form() == Encoding::kHtml) {
    html::BeginTextFile(out, which);
  }
}

void TextFileLine(Output& out, std::string_view line) {
  if (IsJson(out)) {
    json::TextFileLine(out, line);
    return;
  }
  // A site shows the header and footer files on its index page.
  if (out.site != nullptr) site::TextFileLine(out, line);
  Output& shown = out.site != nullptr ? site::IndexOutput(out) : out;
  shown.PutStored(line);
  shown.EndLine();
}

void EndTextFile(Output& out, TextFile which) {
  if (IsJson(out)) {
    json::EndTextFile(out);
    return;
  }
  if (out.site != nullptr) {
    site::EndTextFile(out, which);
    return;
  }
  if (out.Form() == Encoding::kHtml) html::EndTextFile(out);
  // The header is set off from the first area by an empty line.
  if (which == TextFile::kHeader) out.EndLine();
}

void ClosingLines(Output& out, std::string_view version, std::string_view credit) {
  if (IsJson(out)) return;
  if (out.site != nullptr) {
    site::ClosingLines(out, version, credit);
    return;
  }
  out.EndLine();
  Rule(out);
  out.Put("-- Created by VESKARIN v");
  out.Put(version);
  out.Put(" / ");
  out.Put(credit);
  out.EndLine();
}

}  // namespace render
