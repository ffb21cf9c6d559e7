/*
 * Checks lookup, decompression and content types for assets held as Brotli-compressed bytes.
 * Fixtures are compressed at test time, so each AssetEntry carries the compressed data, its size
 * and the expected uncompressed size. find_asset maps request paths to entries, and
 * decompress_asset must reject damaged data or a size that does not match.
 */
#include "core/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrivel::host {
namespace {

std::vector<unsigned char> brotli(std::string_view bytes) {
  // The encoder's worst-case bound sizes the buffer; size goes in as the capacity and comes back
  // as the real compressed length, to which the vector is then trimmed.
  std::vector<unsigned char> compressed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = compressed.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, compressed.data()));
  compressed.resize(size);
  return compressed;
}

TEST(AssetTableTest, FindsFilesAndRoutesTheInterfaceOwns) {
  const std::string index = "<!doctype html><title>Scrivel</title>";
  const std::string script(100'000, 'x');
  const std::vector<unsigned char> index_bytes = brotli(index);
  const std::vector<unsigned char> script_bytes = brotli(script);
  const AssetEntry entries[] = {
      {"/assets/app.js", script_bytes.data(), script_bytes.size(), script.size()},
      {"/index.html", index_bytes.data(), index_bytes.size(), index.size()},
  };
  const AssetTable table(entries);

  // The root, an empty path and interface routes with no file of their own all resolve to the
  // index page.
  for (const char* path : {"/", "", "/index.html", "/canva", "/explorer/folder"})
    EXPECT_EQ(find_asset(table, path), &entries[1]) << path;
  EXPECT_EQ(find_asset(table, "/assets/app.js"), &entries[0]);
  // These give nullptr instead of the index page, and the match is case-sensitive.
  for (const char* path : {"/missing.js", "/assets/app.js.map", "/assets/APP.JS"})
    EXPECT_EQ(find_asset(table, path), nullptr) << path;

  EXPECT_EQ(decompress_asset(entries[0]), script);
  EXPECT_EQ(decompress_asset(entries[1]), index);

  const AssetEntry damaged{"/index.html", script_bytes.data(), script_bytes.size() / 2,
                           script.size()};
  EXPECT_FALSE(decompress_asset(damaged));
  // Intact data whose expected size is off by one is still refused.
  const AssetEntry wrong_size{"/index.html", index_bytes.data(), index_bytes.size(),
                              index.size() + 1};
  EXPECT_FALSE(decompress_asset(wrong_size));
}

TEST(AssetTableTest, TypeFollowsTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/engine/engine.js", "text/javascript; charset=utf-8"},
      {"/engine/engine.wasm", "application/wasm"},
      {"/fonts/Inter.WOFF2", "font/woff2"},
      {"/img/logo.svg", "image/svg+xml"},
      {"/data.bin", "application/octet-stream"},
      {"/v1.2/README", "application/octet-stream"},
  };
  // The extension is matched without regard to case, and a dot in a folder name does not count as
  // one.
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace scrivel::host
