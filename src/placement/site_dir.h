// STUB (not to be committed): the interface helper A builds.
#pragma once
#include <string>
#include <string_view>

#include "platform/platform.h"
namespace placement {
struct Site {
  std::string build;
  std::string target;
  std::string shown;
};
int BeginSite(Site& site, std::string_view typed_dir, std::string_view shown_name, platform::Failure* failure);
int CreateSiteFile(Site& site, std::string_view relative, platform::OutputFile& file);
void WriteSiteFile(Site& site, platform::OutputFile& file, std::string_view bytes);
void CloseSiteFile(Site& site, platform::OutputFile& file);
void AppendSiteFile(Site& site, std::string_view relative, std::string_view bytes);
int64_t ReadSiteFile(Site& site, std::string_view relative, int64_t offset, size_t length, std::string& into);
void RemoveSiteFile(Site& site, std::string_view relative);
bool SiteHolds(const Site& site, const platform::FileId& input);
void CommitSite(Site& site);
void AbandonSite(Site& site) noexcept;
}  // namespace placement
