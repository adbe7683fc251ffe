#include "main/board_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/strings.h"
#include "console/console.h"
#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "platform/platform.h"

namespace run {
namespace {

using options::Options;

// A file the run writes: the listing, or its archive.
struct Target {
  const options::FileName& name;
  const char* noun;
};

// `holds`: the target is a site's directory, which holds the input.
[[noreturn]] void Refuse(const Target& target, const std::string& typed, const std::string& what, bool holds = false) {
  console::FailStartup(
      "Error creating " + target.name.shown, exitstatus::kListingNotCreated,
      platform::FailureLine(platform::Failure{dospath::HostPathForMessages(typed),
                                              std::string(target.noun) + " " + target.name.shown +
                                                  (holds ? " holds " : " is ") + what + "; choose another name"}));
}

// A path on a drive that no --drive maps and that the host has no drive
// for stands for no file: it is not looked up, so that the hint about
// unmapped drives stays for the drives the run itself tries.
bool NamesNoFile(const Options& o, const std::string& dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return false;
  const char letter = base::AsciiUpper(dos_path[0]);
  if (letter < 'A' || letter > 'Z') return false;
  const bool mapped = std::any_of(o.Drives.begin(), o.Drives.end(),
                                  [letter](const options::DriveMapping& drive) { return drive.letter == letter; });
  return !mapped && !platform::HostHasDrive(letter);
}

// The .FB and .FBE of every whole area record of FAREAS.DAT. A file that
// cannot be read, or a damaged last record, is left to the area pass,
// which reports it as it always has.
template <typename Refused>
void RefuseAreaFiles(const Options& o, const Target& target, const Refused& refused) {
  const options::FileName fareas = options::AreaFileName(o);
  hostdata::RecordFile file;
  if (file.Open(fareas.typed, fareas.shown, hostdata::kAreaRecordSize) != 0) return;
  const int64_t records = file.file.size / hostdata::kAreaRecordSize;
  hostdata::AreaRecord area;
  for (int64_t index = 0; index < records; ++index) {
    if (file.TryReadAt(static_cast<int32_t>(index), area.bytes) != 0) break;
    for (const char* extension : {".FB", ".FBE"}) {
      const std::string path = hostdata::AreaFilePath(area, extension);
      if (NamesNoFile(o, path)) continue;
      if (refused(path)) {
        file.Abandon();
        Refuse(target, path, "the board's " + path, o.Site);
      }
    }
  }
  file.Abandon();
}

// Refuses `target` when its name leads to one of the board's files.
// True when the file a DOS path names lies in the directory `dir` or
// below it: a site replaces that directory as a whole.
bool InDirectory(const std::string& dos_path, const platform::FileId& dir) {
  std::string current;
  std::string path = platform::AbsoluteHostPath(dospath::HostPath(dos_path), current);
  for (;;) {
    const std::string parent = platform::HostDirectoryOf(path);
    if (parent.empty() || parent == path) return false;
    if (platform::SameFile(platform::DirectoryIdentityOf(parent), dir)) return true;
    path = parent;
  }
}

void RefuseBoardFileAs(const Options& o, const Target& target) {
  // A site's directory is replaced as a whole: no input may lie inside it.
  const platform::FileId listing = o.Site ? platform::DirectoryIdentityOf(dospath::HostPath(target.name.typed))
                                          : dospath::ListingTargetId(target.name.typed);
  if (!listing.known) return;
  const auto refused = [&](const std::string& typed) {
    return o.Site ? InDirectory(typed, listing) : platform::SameFile(dospath::IdentityOf(typed), listing);
  };
  struct Input {
    bool used;
    std::string typed;
    std::string what;
  };
  const Input inputs[] = {
      {true, options::AreaFileName(o).typed, "the board's FAREAS.DAT"},
      {!o.HeaderFile.empty(), o.HeaderFile.typed, "the header file " + o.HeaderFile.shown},
      {!o.FooterFile.empty(), o.FooterFile.typed, "the footer file " + o.FooterFile.shown},
      {o.AvoidActive && !o.AvoidFile.empty(), o.AvoidFile.typed, "the avoid list " + o.AvoidFile.shown},
      {o.IncludeActive && !o.IncludeFile.empty(), o.IncludeFile.typed, "the include list " + o.IncludeFile.shown},
  };
  for (const Input& input : inputs) {
    if (input.used && refused(input.typed)) Refuse(target, input.typed, input.what, o.Site);
  }
  RefuseAreaFiles(o, target, refused);
}

// The archive's name is the listing's with another extension; a listing
// named like an archive would be written over by its own archive, on a
// file system that tells case from case or not.
void RefuseArchiveAsListing(const Options& o) {
  const Target archive{o.ZipFile, "the archive"};
  if (base::AsciiUpper(o.ZipFile.typed) == base::AsciiUpper(o.OutputFile.typed)) {
    console::FailStartup("Error creating " + o.ZipFile.shown, exitstatus::kListingNotCreated,
                         platform::FailureLine(platform::Failure{dospath::HostPathForMessages(o.ZipFile.typed),
                                                                 "the archive " + o.ZipFile.shown +
                                                                     " would be the listing itself; give the listing "
                                                                     "another extension than .ZIP"}));
  }
  const platform::FileId zip = dospath::ListingTargetId(o.ZipFile.typed);
  if (platform::SameFile(zip, dospath::ListingTargetId(o.OutputFile.typed))) {
    Refuse(archive, o.OutputFile.typed, "the listing " + o.OutputFile.shown);
  }
  RefuseBoardFileAs(o, archive);
}

}  // namespace

void RefuseBoardFileAsListing(const Options& o) {
  RefuseBoardFileAs(o, Target{o.OutputFile, o.Site ? "the site" : "the listing"});
  if (o.Zip) RefuseArchiveAsListing(o);
}

}  // namespace run
