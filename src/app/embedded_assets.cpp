#include "app/embedded_assets.h"
#include "app/app_error.h"

#include <brotli/decode.h>

namespace vorl::app {

const EmbeddedAsset* find_asset(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const auto& a : embedded_assets())
    if (path == a.path) return &a;
  return nullptr;
}

Result<std::vector<std::uint8_t>> decompress_asset(const EmbeddedAsset& asset) {
  // One byte of slack lets a stream that decodes to more than announced be caught.
  std::vector<std::uint8_t> out(asset.size + 1);
  std::size_t decoded = out.size();
  if (BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded, out.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.size)
    return fail(AppError::AssetDamaged, asset.path);
  out.resize(decoded);
  return out;
}

}  // namespace vorl::app
