// The site's search index: the names of the files, sorted into blocks,
// and the words of their descriptions, filed by their first two
// characters, each line leading to its entry's page and anchor; and the
// index page's script that reads them.
#pragma once

#include <string>
#include <string_view>

#include "render/render.h"
#include "render/site.h"

namespace render::site {

/// Queues the search lines of the entry being placed, named `name` (its
/// anchor is `s.anchor`, its page the last one numbered); `text` is its
/// description without its codes. They are formed a batch of entries at a
/// time, beside the run where it has workers.
void IndexEntry(Site& s, std::string_view name, std::string_view text);
/// Numbers an area page for the search index: `address` from the site's top.
void NumberPage(Site& s, const std::string& address);
/// Writes what the search index still holds: the words gathered, the
/// names merged into their blocks and the last page numbers.
void FinishSearch(Site& s);
/// The index page's script: the search box's.
std::string_view SearchScript();

}  // namespace render::site
