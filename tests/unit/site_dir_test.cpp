// The site's placement on a real directory: a site goes into a new, an
// empty or an earlier site's directory as a whole and only when complete,
// anything else is refused untouched, and what killed runs left beside it
// is removed (or, for an old site a dead run had moved aside, put back).
// And the gzip stream that makes the pages' compressed copies.

#include "placement/site_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/gzip.h"
#include "base/run_end.h"
#include "dospath/dospath.h"
#include "placement/placement.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Runs site placement against real directories and compares whole trees before and after.
// BeginSite sets up a build directory and a lock file beside the target, the site file calls fill
// the build, and then CommitSite puts it in place or AbandonSite drops it; WriteSite and
// PlaceNewSite wrap that order. Refusals at the start come back as a nonzero result with a
// Failure, while later errors are thrown as base::RunEnd. The fixture owns a fresh root directory
// and one Site, which a test may use again once it is closed. The last tests check the gzip copies
// with zlib and with the gzip command.
void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A file that cannot be opened reads as an empty string. SiteTree therefore still lists a missing
// marker, and the comparison with Tree fails as it should.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything under `dir`, links not followed: each file with its contents,
// each directory as "<dir>", each link as "-> target".
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  // A missing directory gives an empty map, where the iterator below would throw. Tests use this
  // to compare "no site" before and after.
  if (!fs::exists(fs::symlink_status(dir))) return tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), dir).generic_string();
    // Links must be tested first: is_directory() follows a link, so a link to a directory would be
    // recorded as "<dir>".
    if (it->is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[name] = "<dir>";
    } else {
      tree[name] = ReadWhole(it->path());
    }
  }
  return tree;
}

// Lists one level only, hidden names included, which is how the tests see build directories and
// lock files left beside a site. Sorted because directory_iterator gives no fixed order.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Files = std::map<std::string, std::string>;

// The files of a site as a run writes them, each in two pieces.
void WriteSite(placement::Site& site, const Files& files) {
  for (const auto& [name, content] : files) {
    platform::OutputFile file;
    // A failed ASSERT leaves only WriteSite; the calling test goes on.
    ASSERT_EQ(placement::CreateSiteFile(site, name, file), 0) << name;
    placement::WriteSiteFile(site, file, content.substr(0, content.size() / 2));
    placement::WriteSiteFile(site, file, content.substr(content.size() / 2));
    placement::CloseSiteFile(site, file);
  }
}

// What a site directory should hold: the files and their directories, and
// the marker.
std::map<std::string, std::string> SiteTree(const Files& files, const fs::path& dir) {
  std::map<std::string, std::string> tree(files.begin(), files.end());
  for (const auto& [name, content] : files) {
    // Walks up until no parent is left: "a/b/c/deep.txt" adds "a/b/c", "a/b" and "a".
    for (fs::path parent = fs::path(name).parent_path(); !parent.empty(); parent = parent.parent_path()) {
      tree[parent.generic_string()] = "<dir>";
    }
  }
  // The marker's text is taken from the directory under test, so this comparison proves that the
  // marker exists but not what it says.
  tree[".veskarin-site"] = ReadWhole(dir / ".veskarin-site");
  return tree;
}

// The gzip entry has a zero byte in it, hence its explicit length of 10; built from the bare
// literal, the string would stop after three bytes.
const Files kNewSite = {{"index.html", "<p>new index</p>"},
                        {"areas/GAMES.html", "<p>games</p>"},
                        {"areas/GAMES.html.gz", std::string("\x1f\x8b\x08\0binary", 10)},
                        {"data/areas.json", "{}"}};

// Gives each test its own root directory and a closed Site. Tests that loop over cases share both,
// so each round has to clear the names it uses and close the site before the next begins.
class SiteDir : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // create_directory returns false when the name is already there, so another number is drawn
    // until the directory is this test's own.
    do {
      root = fs::temp_directory_path() / ("veskarin-site-" + std::to_string(random()));
    } while (!fs::create_directory(root));
    platform::ResetForNextRun();
    dospath::Reset();
  }
  void TearDown() override {
    // Comes before the removal of root, so that a site left open by a failed ASSERT gives up its
    // files and lock first. It also runs after tests that closed their site, so AbandonSite has to
    // accept a closed one.
    placement::AbandonSite(site);
    // The choice of steps outlives a Site, so it is set back for the next test.
    placement::UsePortableSiteStepsForTesting(false);
    platform::ResetForNextRun();
    dospath::Reset();
    // With an error code, a directory that cannot be removed does not throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Joined as text, so that a trailing slash or "/." reaches BeginSite as it was typed.
  std::string At(const std::string& relative) const { return root.string() + "/" + relative; }

  // An old site as an earlier run left it.
  void MakeOldSite(const fs::path& dir) {
    // OLD.html has no counterpart in kNewSite, so a new site merged into the old one, instead of
    // replacing it, would show up in Tree.
    WriteFile(dir / "index.html", "<p>old index</p>");
    WriteFile(dir / "areas" / "OLD.html", "<p>an area gone since</p>");
    WriteFile(dir / ".veskarin-site", "veskarin made this directory\n");
  }

  // Writes kNewSite into `dir` and puts it in place, with the host's own
  // steps or the portable ones.
  void PlaceNewSite(const std::string& dir, bool portable) {
    // Set before BeginSite and kept through CommitSite, so the whole run uses one kind of steps.
    // The setting stays until the next call or TearDown.
    placement::UsePortableSiteStepsForTesting(portable);
    platform::Failure failure;
    ASSERT_EQ(placement::BeginSite(site, At(dir), "SITE", &failure), 0) << failure.reason;
    WriteSite(site, kNewSite);
    placement::CommitSite(site);
    // A committed site is closed, which lets the same Site object begin again.
    EXPECT_FALSE(site.open);
  }

  fs::path root;
  placement::Site site;
};

// The steps of placing a site: the host's own (on Linux, the swap in one
// step and one flush of the file system) and the portable ones (the old
// site moved aside, each file flushed), as on Windows.
struct Steps {
  const char* note;
  bool portable;
};
// Tests that loop over these rows play the whole scenario twice in the same root, so they remove
// "site" at the top of each round.
constexpr Steps kSteps[] = {{"host's steps", false}, {"portable steps", true}};

// --- Where a site may go ---

TEST_F(SiteDir, NewSiteGoesIntoAMissingDirectory) {
  for (const Steps& steps : kSteps) {
    SCOPED_TRACE(steps.note);
    fs::remove_all(root / "site");
    PlaceNewSite("site", steps.portable);
    EXPECT_EQ(Tree(root / "site"), SiteTree(kNewSite, root / "site"));
    // SiteTree only copies the marker from the directory; this is where its text is checked.
    EXPECT_NE(ReadWhole(root / "site" / ".veskarin-site").find("veskarin"), std::string::npos);
    // Nothing but the site may remain: no build directory, lock file or old copy.
    EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
  }
}

TEST_F(SiteDir, EmptyDirectoryIsTakenWithItsPermissions) {
  for (const Steps& steps : kSteps) {
    SCOPED_TRACE(steps.note);
    fs::remove_all(root / "site");
    fs::create_directory(root / "site");
    // This is mode 0750. Under the common umask 022 a new directory would get 0755, so the check
    // below fails unless the mode is carried over to the new site.
    const fs::perms kept = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions(root / "site", kept);
    // The trailing slash must lead to the same directory as the plain name.
    PlaceNewSite("site/", steps.portable);
    EXPECT_EQ(Tree(root / "site"), SiteTree(kNewSite, root / "site"));
    EXPECT_EQ(fs::status(root / "site").permissions(), kept);
    EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
  }
}

TEST_F(SiteDir, EarlierSiteIsReplacedAsAWhole) {
  for (const Steps& steps : kSteps) {
    SCOPED_TRACE(steps.note);
    fs::remove_all(root / "site");
    fs::remove_all(root / "outside");
    MakeOldSite(root / "site");
    // The marker makes the directory a site as a whole, so this file goes too although no run
    // wrote it.
    WriteFile(root / "site" / "areas" / "by-hand.txt", "put here by hand");
    // A link in the old site to a directory outside it: removed, not followed.
    WriteFile(root / "outside" / "keep.txt", "keep");
    // The target is resolved from the link's own directory: from site/areas, "../../outside" is
    // root/outside.
    fs::create_directory_symlink("../../outside", root / "site" / "areas" / "link");
    PlaceNewSite("site", steps.portable);
    EXPECT_EQ(Tree(root / "site"), SiteTree(kNewSite, root / "site"));
    EXPECT_EQ(ReadWhole(root / "outside" / "keep.txt"), "keep");
    EXPECT_EQ(Entries(root), (std::vector<std::string>{"outside", "site"}));
    // And once more over the site just made.
    PlaceNewSite("site", steps.portable);
    // The first placement relied on the marker written by MakeOldSite; this one shows that the
    // marker of a placed site is accepted as well.
    EXPECT_EQ(Tree(root / "site"), SiteTree(kNewSite, root / "site"));
    EXPECT_EQ(Entries(root), (std::vector<std::string>{"outside", "site"}));
  }
}

TEST_F(SiteDir, SiteThroughALinkReplacesTheDirectoryItLeadsTo) {
  MakeOldSite(root / "real");
  fs::create_directory_symlink("real", root / "site");
  PlaceNewSite("site", false);
  // Swapping by the typed name would turn the link into a directory and leave the old site in
  // "real".
  EXPECT_TRUE(fs::is_symlink(root / "site"));
  EXPECT_EQ(Tree(root / "real"), SiteTree(kNewSite, root / "real"));
  EXPECT_EQ(Entries(root), (std::vector<std::string>{"real", "site"}));
}

TEST_F(SiteDir, AnythingButAnEmptyDirectoryOrASiteIsRefusedUntouched) {
  struct Case {
    const char* note;
    // A plain function pointer: the lambdas capture nothing and get the root as their argument.
    void (*make)(const fs::path& root);
    std::string typed;
    const char* reason;  // a part of the reason standard error gives
  };
  // The first three rows pin down what counts as a site: a directory that is not empty needs the
  // marker, and the marker must not be a directory.
  const Case cases[] = {
      {"a directory with a file of someone else's",
       [](const fs::path& at) { WriteFile(at / "site" / "notes.txt", "mine"); }, "site", "veskarin did not write"},
      {"a directory with only a directory in it", [](const fs::path& at) { fs::create_directories(at / "site" / "x"); },
       "site", "veskarin did not write"},
      {"a marker that is a directory",
       [](const fs::path& at) { fs::create_directories(at / "site" / ".veskarin-site"); }, "site",
       "veskarin did not write"},
      {"a regular file", [](const fs::path& at) { WriteFile(at / "site", "a file"); }, "site", "Not a directory"},
      {"a link to nothing", [](const fs::path& at) { fs::create_symlink("nowhere", at / "site"); }, "site",
       "No such file"},
      {"a missing parent directory", [](const fs::path&) {}, "none/site", "No such file"},
      {"a root", [](const fs::path&) {}, "/", "by its name"},
      {"a dot", [](const fs::path& at) { fs::create_directories(at / "site"); }, "site/.", "by its name"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    row.make(root);
    // Taken after make, so that anything BeginSite creates shows up, such as the missing parent
    // "none" or a stray lock file.
    const auto before = Tree(root);
    platform::Failure failure;
    // At("/") would only name the test's own root directory, so the real root is passed as it
    // stands.
    const std::string typed = row.typed == "/" ? row.typed : At(row.typed);
    EXPECT_NE(placement::BeginSite(site, typed, "SITE", &failure), 0);
    EXPECT_FALSE(site.open);
    EXPECT_NE(failure.reason.find(row.reason), std::string::npos) << failure.reason;
    EXPECT_EQ(Tree(root), before);
  }
}

TEST_F(SiteDir, DeviceIsRefused) {
  platform::Failure failure;
  EXPECT_NE(placement::BeginSite(site, "/dev/null", "NUL", &failure), 0);
  // The failure carries the host's path, not the typed name "NUL".
  EXPECT_EQ(failure.host_path, "/dev/null");
  EXPECT_NE(failure.reason.find("Not a directory"), std::string::npos) << failure.reason;
}

TEST_F(SiteDir, ParentThatTakesNoNewEntryIsRefused) {
  fs::create_directory(root / "closed");
  MakeOldSite(root / "closed" / "site");
  // Reading and searching stay allowed, so Tree can still list the directory; only making entries
  // in it is refused.
  fs::permissions(root / "closed", fs::perms::owner_read | fs::perms::owner_exec);
  // The superuser writes in any directory: there is nothing to refuse.
  std::error_code refused;
  // Tried out instead of asking for the user's identity: if the entry can be made, the mode bits
  // do not bind this process. The error code turns the expected refusal into a false result, not
  // an exception.
  if (fs::create_directory(root / "closed" / "probe", refused)) {
    fs::permissions(root / "closed", fs::perms::owner_all);
    GTEST_SKIP() << "run as the superuser";
  }
  const auto before = Tree(root);
  platform::Failure failure;
  EXPECT_NE(placement::BeginSite(site, At("closed/site"), "SITE", &failure), 0);
  // Opened again before the checks, since TearDown could not delete the contents of a directory
  // closed to writing.
  fs::permissions(root / "closed", fs::perms::owner_all);
  // The parent is named, not the site, because it is the parent that takes no entry.
  EXPECT_EQ(failure.host_path, (root / "closed").string());
  EXPECT_NE(failure.reason.find("Permission denied"), std::string::npos) << failure.reason;
  EXPECT_EQ(Tree(root), before);
}

// --- A run that does not finish ---

TEST_F(SiteDir, AbandonedSiteLeavesTheOldOneExactlyAsItWas) {
  struct Case {
    const char* note;
    bool old_site;
  };
  const Case cases[] = {{"old site kept", true}, {"nothing left where there was none", false}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    fs::remove_all(root / "site");
    if (row.old_site) MakeOldSite(root / "site");
    const auto before = Tree(root);
    const auto old_site = Tree(root / "site");
    ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
    WriteSite(site, kNewSite);
    // A file still open when the run ends.
    platform::OutputFile open;
    ASSERT_EQ(placement::CreateSiteFile(site, "areas/HALF.html", open), 0);
    placement::WriteSiteFile(site, open, "<p>half");
    EXPECT_EQ(Tree(root / "site"), old_site) << "the old site is not touched while the new one is written";
    // With an old site there are three entries: site, build directory and lock file. Without one,
    // "site" must not exist yet, which leaves two.
    EXPECT_EQ(Entries(root).size(), row.old_site ? 3u : 2u) << "the build directory and its lock file beside it";
    placement::AbandonSite(site);
    EXPECT_FALSE(site.open);
    EXPECT_EQ(Tree(root), before);
    // The caller's own close after the end is only forgotten.
    placement::CloseSiteFile(site, open);
    // AbandonSite has closed the handle already. Closing its number again could hit another file
    // that has since been given the same number, so the late close only clears `open`.
    EXPECT_FALSE(open.open());
  }
}

TEST_F(SiteDir, TerminationSignalWhileWritingLeavesTheOldSite) {
  MakeOldSite(root / "site");
  const auto before = Tree(root / "site");
  // The block runs in a child process: its signal and its changes to `site` do not reach this one,
  // and only the directories on disk are shared. SIGTERM is 15 on Linux, so the expected exit code
  // is 143.
  EXPECT_EXIT(
      {
        std::string ignored;
        platform::SetConsoleCaptureForTesting(&ignored, false);
        platform::ConsoleStart();
        if (placement::BeginSite(site, At("site"), "SITE", nullptr) == 0) WriteSite(site, kNewSite);
        std::raise(SIGTERM);
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ(Tree(root / "site"), before);
  EXPECT_EQ(Entries(root).size(), 3u) << "the killed run's build directory and lock file, for the next run";
  // The child's lock ended with it, so this run can tell that the build directory is dead and
  // clear it away before placing its own.
  PlaceNewSite("site", false);
  EXPECT_EQ(Tree(root / "site"), SiteTree(kNewSite, root / "site"));
  EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
}

TEST_F(SiteDir, CtrlCBeforeTheSiteGoesInKeepsTheOldOne) {
  MakeOldSite(root / "site");
  const auto before = Tree(root);
  EXPECT_EXIT(
      {
        std::string ignored;
        platform::SetConsoleCaptureForTesting(&ignored, false);
        platform::ConsoleStart();
        int status = 0;
        if (placement::BeginSite(site, At("site"), "SITE", nullptr) == 0) {
          WriteSite(site, kNewSite);
          // The signal is only recorded here; CommitSite notices it and throws with status 255.
          // Were the site placed all the same, status would stay 0 and the exit code would not
          // match.
          std::raise(SIGINT);
          try {
            placement::CommitSite(site);
          } catch (const base::RunEnd& end) {
            status = end.status;
          }
          // std::exit skips TearDown, so the child has to remove its build directory and lock
          // itself; the parent expects root exactly as it was.
          placement::AbandonSite(site);
        }
        std::exit(status);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(Tree(root), before);
}

TEST_F(SiteDir, DirectoryThatChangedWhileTheRunWroteIsNotReplaced) {
  struct Case {
    const char* note;
    bool old_site;
    bool portable;
  };
  const Case cases[] = {{"made in place of a missing one", false, false},
                        {"an old site that became someone else's", true, false},
                        {"an old site that became someone else's, portable steps", true, true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.note);
    fs::remove_all(root / "site");
    if (row.old_site) MakeOldSite(root / "site");
    placement::UsePortableSiteStepsForTesting(row.portable);
    ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
    WriteSite(site, kNewSite);
    // The directory changes after BeginSite has accepted it, so only a second look in CommitSite
    // can catch this. In the row without an old site there is nothing to remove, and WriteFile
    // makes the directory.
    fs::remove(root / "site" / ".veskarin-site");
    WriteFile(root / "site" / "notes.txt", "someone else's");
    const auto before = Tree(root / "site");
    try {
      placement::CommitSite(site);
      // Reached only when CommitSite returns instead of throwing.
      ADD_FAILURE() << "the site was put in place";
    } catch (const base::RunEnd& end) {
      EXPECT_TRUE(end.runtime_error);
      EXPECT_EQ(end.status, 101);
      ASSERT_EQ(end.warnings.size(), 1u);
      EXPECT_NE(end.warnings[0].find("veskarin did not write"), std::string::npos) << end.warnings[0];
    }
    // The refused commit leaves the site to be given up by its caller; after this the build
    // directory and lock are gone and the foreign directory is untouched.
    placement::AbandonSite(site);
    EXPECT_EQ(Tree(root / "site"), before);
    EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
  }
}

// --- What earlier runs left beside the site ---

TEST_F(SiteDir, LeftoversOfDeadRunsAreRemovedAndThoseOfLiveOnesKept) {
  MakeOldSite(root / "site");
  // A live run of the same site: its lock is held.
  placement::Site live;
  // This Site is not the fixture's, so TearDown does not close it; the test abandons it itself
  // further down.
  ASSERT_EQ(placement::BeginSite(live, At("site"), "SITE", nullptr), 0);
  WriteSite(live, {{"index.html", "live"}});
  // Compared after the next BeginSite, to show that the sweep left the build of a living run
  // alone.
  const auto live_build = Tree(live.build);
  // A run killed while it wrote (its lock went with it).
  EXPECT_EXIT(
      {
        if (placement::BeginSite(site, At("site"), "SITE", nullptr) == 0) WriteSite(site, kNewSite);
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "");
  // A build directory whose lock file is gone, and a lock file alone.
  WriteFile(root / ".site.veskarin-Orphan" / "index.html", "orphan");
  WriteFile(root / ".site.veskarin-Lonely.lock", "");
  // A link under a run's name is removed, not followed.
  WriteFile(root / "outside" / "keep.txt", "keep");
  fs::create_directory_symlink("outside", root / ".site.veskarin-Linked");
  // Names that only look like a run's are not touched.
  WriteFile(root / ".site.veskarin-toolong7" / "x", "x");
  // The run names removed here end in six characters, such as Orphan or Linked. "toolong7" has
  // eight, and ".other" stands for a site of another name.
  WriteFile(root / ".other.veskarin-ABCDEF" / "x", "x");
  // site and outside, build and lock of the live run, build and lock of the killed run, Orphan,
  // Lonely.lock, Linked, and the two lookalikes: 2 + 2 + 2 + 3 + 2 = 11.
  EXPECT_EQ(Entries(root).size(), 11u);

  // Two runs may build the same site at once. Of the eleven entries this call removes the killed
  // run's two, Orphan, Lonely.lock and Linked, then adds its own build and lock, which makes
  // eight.
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  std::vector<std::string> expected{".other.veskarin-ABCDEF",
                                    ".site.veskarin-toolong7",
                                    "outside",
                                    "site",
                                    fs::path(live.build).filename().string(),
                                    fs::path(live.lock_path).filename().string(),
                                    fs::path(site.build).filename().string(),
                                    fs::path(site.lock_path).filename().string()};
  // The build and lock names are only known at run time, so the list is sorted to match the order
  // of Entries.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(root), expected);
  EXPECT_EQ(Tree(live.build), live_build);
  EXPECT_EQ(ReadWhole(root / "outside" / "keep.txt"), "keep");
  placement::AbandonSite(live);
  placement::AbandonSite(site);
  EXPECT_EQ(Entries(root),
            (std::vector<std::string>{".other.veskarin-ABCDEF", ".site.veskarin-toolong7", "outside", "site"}));
}

TEST_F(SiteDir, OldSiteThatADeadRunMovedAsideIsPutBack) {
  // A run killed between moving the old site aside and moving the new one
  // in: the name is missing, the old site aside, the new one built.
  MakeOldSite(root / ".site.veskarin-Killed.old");
  const auto old_site = Tree(root / ".site.veskarin-Killed.old");
  WriteFile(root / ".site.veskarin-Killed" / "index.html", "the new site that did not go in");
  // The lock file exists but no process holds it, which marks the run as dead.
  WriteFile(root / ".site.veskarin-Killed.lock", "");
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  // The old site is back as soon as BeginSite returns, before anything new is written. The
  // finished build is not put in place instead, since nothing shows that it was complete.
  EXPECT_EQ(Tree(root / "site"), old_site);
  placement::AbandonSite(site);
  EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
  EXPECT_EQ(Tree(root / "site"), old_site);
}

TEST_F(SiteDir, SiteThatIsThereIsNotReplacedByOneMovedAside) {
  MakeOldSite(root / "site");
  const auto current = Tree(root / "site");
  // The content differs from that of MakeOldSite, so putting the wrong copy in place would change
  // the tree. As "site" exists, the copy moved aside is just a leftover and is deleted.
  WriteFile(root / ".site.veskarin-Killed.old" / "index.html", "an older site");
  WriteFile(root / ".site.veskarin-Killed.lock", "");
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  placement::AbandonSite(site);
  EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
  EXPECT_EQ(Tree(root / "site"), current);
}

// --- The files of a site ---

TEST_F(SiteDir, NamesOutsideTheSiteOrOfItsOwnAreRefused) {
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  // Covers the empty name, absolute paths, "." and ".." parts, empty parts, backslashes, a drive
  // prefix and the marker's own name. "a/../../x" would climb out of the site after entering it.
  const char* const refused[] = {"",     "/etc/x", "../x", "a/../../x",      "..", ".", "a/./b",
                                 "a//b", "a/",     "a\\b", ".veskarin-site", "C:x"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    platform::OutputFile file;
    platform::Failure failure;
    EXPECT_NE(placement::CreateSiteFile(site, name, file, &failure), 0);
    EXPECT_FALSE(file.open());
    EXPECT_NE(failure.reason.find("no name for a file of the site"), std::string::npos) << failure.reason;
  }
  // Below the top level the marker's name is an ordinary one, and dots within a name are allowed.
  // Writing these also shows that the refusals above left the site usable.
  const Files taken = {{"a/b/c/deep.txt", "deep"}, {"areas/.veskarin-site", "an area's page"}, {"x.y.z", "dots"}};
  WriteSite(site, taken);
  placement::CommitSite(site);
  EXPECT_EQ(Tree(root / "site"), SiteTree(taken, root / "site"));
  EXPECT_EQ(Entries(root), std::vector<std::string>{"site"});
}

// How many files the process has open, where the host tells (Linux).
size_t OpenFiles() {
  std::error_code none;
  // Elsewhere the count is 0 on each call, so the comparisons hold without proving anything.
  if (!fs::is_directory("/proc/self/fd", none)) return 0;
  // The iterator's own handle on the directory is counted too, but equally in each call, so two
  // counts can still be compared.
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(SiteDir, AtMostAFewFilesAreOpenAtOnceAndNoneAfterwards) {
  // Counted before BeginSite, so that a lock file left open would show as well.
  const size_t open_before = OpenFiles();
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  std::vector<platform::OutputFile> files(placement::kMostOpenSiteFiles);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(placement::CreateSiteFile(site, std::to_string(i) + ".html", files[i]), 0);
  }
  platform::OutputFile more;
  // The limit is reported as a return value and the site stays open; closing one file makes room
  // for the same name.
  EXPECT_EQ(placement::CreateSiteFile(site, "more", more), dos::kTooManyOpenFiles);
  placement::CloseSiteFile(site, files[0]);
  EXPECT_EQ(placement::CreateSiteFile(site, "more", more), 0);
  // What is still open is closed and placed with the rest.
  placement::CommitSite(site);
  // The files that filled the limit, plus "more" and the marker, hence + 2.
  EXPECT_EQ(Entries(root / "site").size(), placement::kMostOpenSiteFiles + 2);
  EXPECT_EQ(OpenFiles(), open_before);
  // The same when the run ends before the site is in place.
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  // Reuses the earlier OutputFile objects, whose files CommitSite has closed; each create gives
  // them a new one.
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(placement::CreateSiteFile(site, std::to_string(i) + ".html", files[i]), 0);
  placement::AbandonSite(site);
  EXPECT_EQ(OpenFiles(), open_before);
}

TEST_F(SiteDir, FailedWriteIsRunTimeError101NamingTheFile) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{"site", "site/areas/GAMES.html"}, {"C:\\BBS\\SITE", "C:\\BBS\\SITE\\areas\\GAMES.html"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.typed);
    // Both rows write to the same host directory. Only the typed name differs, and the message
    // must follow its style, backslashes included.
    ASSERT_EQ(placement::BeginSite(site, At("site"), row.typed, nullptr), 0);
    platform::OutputFile file;
    ASSERT_EQ(placement::CreateSiteFile(site, "areas/GAMES.html", file), 0);
    // The file's handle closed behind the site's back: the next write fails.
    platform::OutputFile copy = file;
    platform::HostClose(copy);
    // The site keeps its own list of open files, so its entry and the caller's file get the same
    // number. A negative one is never a valid POSIX handle, whereas the closed number could be
    // given to another file.
    site.open_files.back().handle = -2;
    file.handle = -2;
    try {
      placement::WriteSiteFile(site, file, "<p>");
      ADD_FAILURE() << "the write did not fail";
    } catch (const base::RunEnd& end) {
      EXPECT_TRUE(end.runtime_error);
      EXPECT_EQ(end.status, 101);
      EXPECT_EQ(end.what, std::string("writing ") + row.shown);
      ASSERT_EQ(end.warnings.size(), 1u);
      // rfind with position 0 tests for a prefix. The warning must name the file's final place in
      // the site, not the build directory where it was being written.
      EXPECT_EQ(end.warnings[0].rfind("veskarin: " + (root / "site" / "areas" / "GAMES.html").string() + ": ", 0), 0u)
          << end.warnings[0];
    }
    // The file is closed already, so the entry is dropped before AbandonSite goes through the
    // list.
    site.open_files.clear();
    placement::AbandonSite(site);
    EXPECT_EQ(Entries(root), std::vector<std::string>{});
  }
}

TEST_F(SiteDir, InputFilesInsideTheOldSiteAreKnown) {
  MakeOldSite(root / "site");
  WriteFile(root / "site" / "areas" / "GAMES.FB", "an input in the site");
  WriteFile(root / "board" / "FAREAS.DAT", "an input outside");
  WriteFile(root / "board" / "LINKED.FB", "an input a link in the site leads to");
  // From site/areas, "../../board/LINKED.FB" leads to root/board/LINKED.FB.
  fs::create_symlink("../../board/LINKED.FB", root / "site" / "areas" / "link.FB");
  WriteFile(root / "board" / "HARD.FB", "an input with a second name in the site");
  fs::create_hard_link(root / "board" / "HARD.FB", root / "site" / "HARD.FB");
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  struct Case {
    const char* input;
    bool held;
  };
  // The linked input is not held, since replacing the site removes only the link. The hard-linked
  // one is, because both names are the same file, even though board/HARD.FB lies outside the site.
  const Case cases[] = {{"site/areas/GAMES.FB", true}, {"site/index.html", true}, {"board/FAREAS.DAT", false},
                        {"board/LINKED.FB", false},    {"board/HARD.FB", true},   {"board", false}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(placement::SiteHolds(site, platform::IdentityOf(At(row.input))), row.held);
  }
  // A new site holds nothing yet.
  placement::AbandonSite(site);
  // The old site still exists beside it, but it is not the one being replaced.
  ASSERT_EQ(placement::BeginSite(site, At("new"), "NEW", nullptr), 0);
  EXPECT_FALSE(placement::SiteHolds(site, platform::IdentityOf(At("site/index.html"))));
}

// --- The gzip copies ---

// The bytes a gzip member inflates to; `complete` tells whether it ended
// where the input did.
std::string Inflate(const std::string& gz, bool& complete) {
  z_stream stream{};
  // 15 asks for the largest window, and adding 16 makes zlib accept a gzip header and trailer
  // only, not a zlib or raw stream.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  std::vector<unsigned char> buffer(4096);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  stream.avail_in = static_cast<uInt>(gz.size());
  int result = Z_OK;
  // Each round yields at most 4096 bytes and goes on while zlib reports Z_OK. Input that is cut
  // short ends in an error code, so `complete` stays false.
  while (result == Z_OK) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  // Input left over after the end of the stream counts as incomplete too, which would catch stray
  // bytes behind the member.
  complete = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return out;
}

TEST(Gzip, WholeCopyRoundTripsThroughInflateFileAfterFile) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string page;
  for (int i = 0; i < 20000; ++i) page += "<tr><td>FILE" + std::to_string(i) + ".ZIP</td><td>12345</td></tr>\n";
  struct Case {
    const char* note;
    std::string text;
  };
  // The order matters, because one Gzipper handles all rows: the page follows 3 MiB of noise and
  // must still come out as it does from a fresh one.
  const Case cases[] = {{"nothing", ""},
                        {"a line", "<p>one line</p>\n"},
                        {"a page", page},
                        {"bytes that do not compress", noise},
                        {"a page again, after the noise", page}};
  // The program's own way and zlib's, which the build without libdeflate takes.
  for (const auto gzip_whole : {archive::GzipWhole, archive::GzipWholeByZlib}) {
    archive::Gzipper gzip;
    for (const Case& row : cases) {
      SCOPED_TRACE(row.note);
      const std::string gz(gzip_whole(gzip, row.text));
      // A gzip member has at least a 10-byte header and an 8-byte trailer, even for empty text.
      ASSERT_GE(gz.size(), 18u);
      // The two bytes that mark gzip, then 8 for deflate.
      EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3));
      bool complete = false;
      EXPECT_EQ(Inflate(gz, complete), row.text);
      EXPECT_TRUE(complete);
      // The same bytes from a fresh compressor: nothing of the file before is carried over.
      archive::Gzipper fresh;
      EXPECT_EQ(gzip_whole(fresh, row.text), gz);
    }
    EXPECT_LT(gzip_whole(gzip, page).size(), page.size() / 5) << "deflated, not stored";
  }
}

TEST_F(SiteDir, GzipCopyWrittenToTheSiteIsWhatGzipReads) {
  if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip here";
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<li>line " + std::to_string(i) + "</li>\n";
  ASSERT_EQ(placement::BeginSite(site, At("site"), "SITE", nullptr), 0);
  archive::Gzipper gzip;
  WriteSite(site, {{"index.html", page}, {"index.html.gz", std::string(archive::GzipWhole(gzip, page))}});
  // The commands below read the files at their final path, where they are only after the commit.
  placement::CommitSite(site);
  const std::string gz = At("site/index.html.gz");
  EXPECT_EQ(std::system(("gzip -t '" + gz + "'").c_str()), 0);
  // A pipeline's status is that of its last command, here cmp, so an error from gzip itself is
  // caught by the separate test above.
  EXPECT_EQ(std::system(("gzip -dc '" + gz + "' | cmp -s - '" + At("site/index.html") + "'").c_str()), 0);
}

}  // namespace
