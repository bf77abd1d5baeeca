// The page's files, stored Brotli-compressed inside the executable (generated at build time
// from the page's build output by tools/embed_assets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vorl::app {

struct EmbeddedAsset {
  const char* path;                  // URL path, e.g. "/index.html", "/assets/index.js"
  const char* content_type;          // MIME type without parameters, e.g. "text/html"
  const unsigned char* compressed;   // Brotli stream
  std::size_t compressed_size;
  std::size_t size;                  // size once decompressed
};

// Every embedded file, sorted by path. Static data: valid for the life of the process.
[[nodiscard]] std::span<const EmbeddedAsset> embedded_assets();

// The asset served at `path` ("/" means "/index.html"); nullptr when there is none.
[[nodiscard]] const EmbeddedAsset* find_asset(std::string_view path);

// Decompresses `asset`. Fails with a text naming the asset when the stream is damaged or does
// not decode to exactly `asset.size` bytes. Thread-safe.
[[nodiscard]] Result<std::vector<std::uint8_t>> decompress_asset(const EmbeddedAsset& asset);

}  // namespace vorl::app
