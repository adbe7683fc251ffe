// The run from start to finish: options, the FAREAS.DAT check, the listing
// file, banner, header, area list, option summary, the area pass, footer and
// the closing lines. Every end of the run comes out as an exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "listing/listing.h"
#include "lists/lists.h"
#include "options/options.h"
#include "placement/placement.h"
#include "placement/site_dir.h"
#include "render/output.h"
#include "render/site.h"
#include "work/work.h"

namespace run {

/// Everything one run owns: its options, the area lists, the area pass's
/// files, records and summaries, and the listing's text on its way out.
struct RunState {
  options::Options options;
  lists::AreaNameList avoid_list;
  lists::AreaNameList include_list;
  listing::PassState pass;
  render::Output out;
  placement::Listing listing;  ///< the listing file on its way into place
  archive::Zip zip;            ///< with --zip, its archive on the way into place before it
  placement::Site site_dir;    ///< with --site, the site's directory on its way into place
  render::site::Site site;     ///< ... and its pages as they are written
  /// The run's workers (--jobs): the pass's pieces and the site's gzip
  /// copies and search lines are handed to them. Last, so that they end
  /// before anything they were given goes.
  work::Pool pool;
};

/// Starts a run afresh: a new run state (the old one's files closed), and
/// the process-wide state of the layers below as at start-up (the console
/// and its quiet mode, the listing file, and the DOS path lookups: drive
/// mappings, the chain and the kept directory scans).
/// The one reset of a run.
void ResetRun(std::unique_ptr<RunState>& state);

/// Runs the whole program on the arguments (without the program name) and
/// returns its exit status. Each call is a run of its own, so tests and
/// fuzz targets may call it many times in one process.
int RunProgram(const std::vector<std::string>& args);

}  // namespace run
