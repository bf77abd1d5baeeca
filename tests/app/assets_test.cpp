// The embedded page is exactly the page's build output, each file under its URL path.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef VORL_HAVE_SHELL_CORE
#include "app/app_context.h"
#include "app/embedded_assets.h"
#include "support/error_text.h"

namespace vorl::app {
namespace {

namespace fs = std::filesystem;

// Compares the files embedded in the executable with the build folder on disk, in both directions:
// what is on disk must be found by URL and decompress to the same bytes, and nothing else may be
// embedded. Further tests cover the lookup of paths, the refusal of a damaged or wrongly sized
// asset, and the start context built from the same assets.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, EveryBuildOutputFileDecompressesToItsBytes) {
  const fs::path dist = VORL_UI_DIST;
  ASSERT_TRUE(fs::is_regular_file(dist / "index.html")) << dist;
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // Turns a path into the form used for lookup, with forward slashes on each platform:
    // index.html in the build folder becomes "/index.html".
    const std::string url = "/" + entry.path().lexically_relative(dist).generic_string();
    on_disk.insert(url);
    const EmbeddedAsset* asset = find_asset(url);
    ASSERT_NE(asset, nullptr) << url << " is not embedded";
    auto bytes = decompress_asset(*asset);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, read_file(entry.path())) << url;
    // Compression can make a tiny or already dense file slightly larger, so a growth of up to 15
    // bytes is allowed.
    EXPECT_LT(asset->compressed_size, asset->size + 16) << url;
  }
  // The loop above proves that files on disk are embedded; comparing the two sets also finds an
  // embedded file with no source on disk.
  std::set<std::string> embedded;
  for (const auto& a : embedded_assets()) embedded.insert(a.path);
  EXPECT_EQ(embedded, on_disk) << "the executable embeds exactly the build output";
}

TEST(EmbeddedAssets, PageFilesAndContentTypes) {
  // The page: one entry document, one script bundle, one style sheet, two images.
  std::map<std::string, int> by_type;
  for (const auto& a : embedded_assets()) ++by_type[a.content_type];
  EXPECT_EQ(by_type["text/html"], 1);
  EXPECT_EQ(by_type["text/javascript"], 1);
  EXPECT_EQ(by_type["text/css"], 1);
  EXPECT_EQ(by_type["image/svg+xml"], 2);

  const EmbeddedAsset* index = find_asset("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(find_asset("/"), index);
  EXPECT_STREQ(index->content_type, "text/html");
  // Apart from "/", which stands for the index, a path must match exactly: no missing slash, no
  // trailing slash, no resolving of "..".
  for (const char* unknown : {"", "/nope.js", "/index.html/", "index.html", "/assets/", "/../index.html"})
    EXPECT_EQ(find_asset(unknown), nullptr) << unknown;
}

TEST(EmbeddedAssets, DamagedStreamIsAnErrorNotACrash) {
  const EmbeddedAsset* index = find_asset("/index.html");
  ASSERT_NE(index, nullptr);
  ASSERT_GT(index->compressed_size, 2u);
  std::vector<unsigned char> broken(index->compressed, index->compressed + index->compressed_size);
  // Damages the stream twice, by changing bits in the middle and then cutting off the last byte.
  broken[broken.size() / 2] ^= 0x5a;
  broken.pop_back();
  EmbeddedAsset damaged = *index;
  // The asset only points into `broken`, so the vector must stay alive and unchanged until
  // decompression is done.
  damaged.compressed = broken.data();
  damaged.compressed_size = broken.size();
  EXPECT_FALSE(decompress_asset(damaged).has_value());

  EmbeddedAsset wrong_size = *index;
  // Here the stream is intact and just the declared size is one byte short, which must fail too
  // and name the asset.
  wrong_size.size = index->size - 1;
  auto r = decompress_asset(wrong_size);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text().find("/index.html"), std::string::npos);
}

TEST(AppContext, BuildsFromTheEmbeddedPage) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx.has_value()) << ctx.error();
  EXPECT_EQ(ctx->entry_uri, "vorl://app/index.html");
  EXPECT_EQ(ctx->asset_count, embedded_assets().size());
}

}  // namespace
}  // namespace vorl::app

#else
TEST(EmbeddedAssets, NotBuilt) { GTEST_SKIP() << "the shell is not part of this build (VORL_BUILD_SHELL=OFF)"; }
#endif
