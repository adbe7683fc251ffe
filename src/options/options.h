// The run's options: the command line is the program's only configuration.
// The command-line parser fills an Options once; afterwards the run
// sequence alone may turn a list switch off (when its file name is empty or
// the list cannot be read), and everything else only reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace options {

/// A file name from the command line, in the two forms the run needs. The
/// host path in its real case, which standard error names, depends on the
/// current directory and the drive mappings when the file is opened; the
/// platform layer works it out then, and the open file keeps it.
struct FileName {
  std::string typed;  ///< as typed: what the host's files are looked up by
  std::string shown;  ///< upper-cased, as DOS shows it: what console messages name

  bool empty() const { return typed.empty(); }
};

/// A DOS drive letter mapped to a host directory (--drive=C:DIR).
struct DriveMapping {
  char letter;           ///< A to Z
  std::string host_dir;  ///< the host directory that stands for the drive's root
};

struct Options {
  bool DownloadInfo = false;   ///< /D: the download line of each file
  bool UploadInfo = false;     ///< /U: the uploader line of each file
  bool ExtendedDescs = true;   ///< /E turns off the extended description lines
  bool NewOnly = false;        ///< /N: only files uploaded within NewDays days
  bool TopList = false;        ///< /T: the top-downloads table
  bool AreaTotals = true;      ///< /A turns off the area and grand totals
  bool AvoidActive = false;    ///< /X: areas in the avoid list are left out
  bool IncludeActive = false;  ///< /I: only areas in the include list are listed
  bool RawText = false;        ///< /K: descriptions written with their codes
  FileName OutputFile;         ///< argument 1
  FileName DataPath;           ///< argument 2; always ends with "\"
  FileName HeaderFile;         ///< /H
  FileName FooterFile;         ///< /F
  FileName AvoidFile;          ///< /X
  FileName IncludeFile;        ///< /I
  int16_t NewDays = 7;         ///< /Z: 0 to 32767
  int16_t TopCount = 10;       ///< /Y: 2 to 50

  // The program's own long options.
  bool Utf8 = false;                 ///< --utf8: the listing in UTF-8
  bool Html = false;                 ///< --html: the listing as an HTML page
  bool Json = false;                 ///< --json: the listing as one JSON document
  bool Site = false;                 ///< --site: the listing as a directory of web pages
  bool Quiet = false;                ///< --quiet: problems only on the console
  bool Strict = false;               ///< --strict: a problem reported keeps the listing from its place
  bool Zip = false;                  ///< --zip: the listing also in a ZIP archive beside it
  FileName ZipFile;                  ///< the archive's name, from the listing's
  std::vector<DriveMapping> Drives;  ///< --drive=C:DIR, in the order given
  std::string ChangeDirectory;       ///< --chdir=DIR: the run starts there
  int Jobs = 0;                      ///< --jobs=N: threads that format the listing; 0 for the default
  std::string Title;                 ///< --title=TEXT: the web page's title (UTF-8, as typed); empty for the default
};

/// FAREAS.DAT in the data directory, in the forms of DataPath.
inline FileName AreaFileName(const Options& options) {
  return FileName{options.DataPath.typed + "FAREAS.DAT", options.DataPath.shown + "FAREAS.DAT"};
}

}  // namespace options
