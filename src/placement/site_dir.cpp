// STUB
#include "placement/site_dir.h"

#include <filesystem>
#include <fstream>
namespace fs = std::filesystem;
namespace placement {
int BeginSite(Site& site, std::string_view typed_dir, std::string_view shown_name, platform::Failure*) {
  site.target = std::string(typed_dir);
  site.shown = std::string(shown_name);
  site.build = site.target + ".building";
  fs::remove_all(site.build);
  fs::create_directories(site.build);
  return 0;
}
int CreateSiteFile(Site& site, std::string_view relative, platform::OutputFile& file) {
  fs::path p = fs::path(site.build) / std::string(relative);
  fs::create_directories(p.parent_path());
  platform::OutputResult r = platform::HostOpenDirect(p.string(), true, file);
  (void)r;
  return 0;
}
void WriteSiteFile(Site&, platform::OutputFile& file, std::string_view bytes) { platform::HostWrite(file, bytes); }
void CloseSiteFile(Site&, platform::OutputFile& file) { platform::HostClose(file); }
void AppendSiteFile(Site& site, std::string_view relative, std::string_view bytes) {
  fs::path p = fs::path(site.build) / std::string(relative);
  fs::create_directories(p.parent_path());
  std::ofstream o(p, std::ios::app | std::ios::binary);
  o.write(bytes.data(), (std::streamsize)bytes.size());
}
int64_t ReadSiteFile(Site& site, std::string_view relative, int64_t offset, size_t length, std::string& into) {
  std::ifstream i(fs::path(site.build) / std::string(relative), std::ios::binary);
  i.seekg(offset);
  std::string b(length, '\0');
  i.read(b.data(), (std::streamsize)length);
  into.append(b.data(), (size_t)i.gcount());
  return i.gcount();
}
void RemoveSiteFile(Site& site, std::string_view relative) { fs::remove(fs::path(site.build) / std::string(relative)); }
bool SiteHolds(const Site&, const platform::FileId&) { return false; }
void CommitSite(Site& site) {
  std::ofstream(fs::path(site.build) / ".veskarin-site") << "made by veskarin\n";
  fs::remove_all(site.target);
  fs::rename(site.build, site.target);
}
void AbandonSite(Site& site) noexcept {
  std::error_code e;
  fs::remove_all(site.build, e);
}
}  // namespace placement
