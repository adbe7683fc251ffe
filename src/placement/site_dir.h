// The site's placement: a site is a directory of files (pages, their gzip
// copies, JSON files, a search index) that goes into place as a whole. A
// run builds it in a hidden directory beside the one it replaces and swaps
// the two once every file is written and on the disk, so that a run that
// ends early (a run-time error, Ctrl-C, a signal, a console that cannot be
// written) leaves the old site exactly as it was, and a reader never finds
// half of one site and half of another.
//
// The site's directory may be missing (in a directory that exists), an
// empty directory, or a site that an earlier run made: one that holds the
// marker file ".veskarin-site". Anything else is refused untouched: the
// whole directory is replaced, and files that a run did not write would be
// lost with it.
//
// Names beside the site "<name>" are the run's own, and begin with
// ".<name>.veskarin-" and six random characters: the build directory
// itself, its lock file (".lock", held for the whole run) and, where the
// host cannot swap two names in one step, the old site moved aside
// (".old"). A new run removes those of killed runs, whose locks went with
// them.
//
// Where a signal can strike, and what it leaves:
//  - While the site is written (CommitSite not yet swapping), SIGTERM and
//    SIGHUP end the run at once, and Ctrl-C at the next console operation:
//    the old site is as it was; the build directory and its lock file stay
//    for the next run to remove (its lock went with the process).
//  - From the swap on, the run counts as finished (as a listing going into
//    place does): SIGTERM, SIGHUP and Ctrl-C no longer stop it, and it
//    ends with status 0 once the new site is in.
//  - Only a signal that cannot be caught (SIGKILL) or a power cut can
//    strike the swap itself. Swapped in one step (Linux), the name holds
//    the old site or the new one, never neither; the old tree left under
//    the build directory's name is removed by the next run. Where the old
//    site is moved aside first, one moment between the two moves leaves the
//    name missing: the next run that places this site finds the old one
//    moved aside by a dead run and moves it back before anything else, so
//    the name is not missing for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace placement {

/// The marker file of a site directory that a run made.
inline constexpr std::string_view kSiteMarker = ".veskarin-site";
/// The most files of a site that may be open at once; CreateSiteFile
/// refuses more (kTooManyOpenFiles). The site itself keeps one more file
/// open for the whole run: its lock file, beside the build directory.
inline constexpr size_t kMostOpenSiteFiles = 8;

/// A file of the site that is open, and its name in the site.
struct SiteFile {
  intptr_t handle = -1;
  std::string relative;
};

/// One site on its way into place; a run owns one.
struct Site {
  bool open = false;
  std::string shown_name;    ///< the site's directory as typed: what console messages call it
  std::string message_path;  ///< what standard error calls it: absolute, in its real case
  std::string target;        ///< the directory the site makes or replaces (links followed)
  std::string build;         ///< the hidden directory the site is built in
  std::string lock_path;     ///< the build directory's lock file, beside it
  platform::OutputFile lock;
  std::set<std::string> directories;  ///< the subdirectories made so far (names in the site)
  std::vector<std::string> written;   ///< every file made so far (names in the site)
  std::vector<SiteFile> open_files;
  /// The regular files the old site holds, sorted: none of them may be an
  /// input of the run (SiteHolds).
  std::vector<platform::FileId> held;
};

/// Gets the site's directory ready: `typed_dir` as typed (a DOS path, as
/// placement::Begin takes the listing's name), `shown_name` for messages.
/// Leftovers of killed runs beside it are removed first. Returns 0 or a DOS
/// error number, with `failure` saying where and why: a directory that
/// holds files but no marker, anything that is no directory, a missing
/// parent directory, a parent directory that takes no new entry (the site
/// is built there). The caller then ends the run with status 3; nothing in
/// the site's directory has changed.
int BeginSite(Site& site, std::string_view typed_dir, std::string_view shown_name, platform::Failure* failure);
/// Creates the file `relative` of the site ("index.html",
/// "areas/GAMES.html"), with the directories it is in, and opens it in
/// `file`. Names are made of components joined by "/"; an empty component,
/// "." or "..", a "\" or a ":", a name that begins with "/" and the
/// marker's name are refused, as is a file more than kMostOpenSiteFiles.
/// Returns 0 or a DOS error number, with `failure` (when given) saying
/// where and why.
int CreateSiteFile(Site& site, std::string_view relative, platform::OutputFile& file,
                   platform::Failure* failure = nullptr);
/// Writes bytes to a file of the site; a failed write ends the run with
/// "Runtime error 101 writing <site>/<name>".
void WriteSiteFile(Site& site, platform::OutputFile& file, std::string_view bytes);
/// Closes a file of the site; a failure (a write the host reports only
/// now) ends the run as WriteSiteFile does. A file the site closed already
/// (AbandonSite) is only forgotten.
void CloseSiteFile(Site& site, platform::OutputFile& file);
/// CreateSiteFile, ending the run as WriteSiteFile does when the file cannot be made.
void CreateSiteFileOrEnd(Site& site, std::string_view relative, platform::OutputFile& file);
/// Creates the file `relative` of the site, writes `bytes` to it whole and
/// starts the disk on them; a file that cannot be made ends the run as
/// WriteSiteFile does.
void WriteWholeSiteFile(Site& site, std::string_view relative, std::string_view bytes);
/// Appends up to `length` bytes of the site's file `relative` from
/// `offset` on to `into` (a file the run wrote and reads back: the search
/// index's runs of sorted names); returns how many. A read that fails ends
/// the run as run-time error 100 reading it.
size_t ReadSiteFile(Site& site, std::string_view relative, int64_t offset, size_t length, std::string& into);
/// Removes the site's file `relative` (one it wrote and no longer needs).
void RemoveSiteFile(Site& site, std::string_view relative);
/// True when the input file `input` lies inside the site's directory as
/// the run found it: replacing the site would remove it. Compared by the
/// files' identities (links inside are not followed, so a file a link
/// leads to does not count; a hard link does).
bool SiteHolds(const Site& site, const platform::FileId& input);
/// Puts the site in place: closes what is still open, writes the marker
/// file, gets every file onto the disk, swaps the build directory in and
/// then removes the old site. A failure before the new site is in ends the
/// run as a run-time error (101 writing the site) with the old site as it
/// was. From the swap on the run counts as finished (placement::Finished).
void CommitSite(Site& site);
/// Gives up an unfinished site: closes its open files (an OutputFile the
/// caller still holds is then closed; CloseSiteFile only forgets it) and
/// removes the build directory and its lock file; the old site stays as it
/// was. Does nothing when none is open.
void AbandonSite(Site& site) noexcept;

/// Tests make CommitSite take the steps of a host without a swap in one
/// step and without a flush of the whole file system (true): the old site
/// moved aside, the files flushed one by one, as on Windows; false restores
/// the host's own.
void UsePortableSiteStepsForTesting(bool portable);

}  // namespace placement
