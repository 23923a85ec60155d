// The page's files (the page itself, its script and style, and the chart library),
// compiled into the program so that it serves them with no network and no files.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrin_log {

struct PageAsset {
  const char* path;  // as requested: "/", "/page.js", ...
  const char* content_type;
  const unsigned char* data;
  std::size_t size;
};

// Generated at build time from the page's folder and the chart library.
extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;

// Null for a path that names no asset.
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace tavrin_log
