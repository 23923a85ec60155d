/*
 * Looks a request path up among the built-in assets by exact, case-sensitive comparison.
 */
#include "logger/web/page_assets.h"

namespace tavrin_log {

const PageAsset* FindPageAsset(std::string_view path) {
  for (std::size_t i = 0; i < kPageAssetCount; ++i) {
    if (path == kPageAssets[i].path) return &kPageAssets[i];
  }
  return nullptr;
}

}  // namespace tavrin_log
