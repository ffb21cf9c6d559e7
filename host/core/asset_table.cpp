/*
 * Maps request paths on the app's scheme to embedded compressed interface files, unpacks them and
 * names their content type. find_asset binary-searches the sorted table through find_exact. It
 * falls back to the index page for an empty path, for "/", and for route-like paths whose last
 * component has no dot. decompress_asset expands the chosen entry, and mime_type_for picks the
 * type from the served path's extension.
 */
#include "core/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace scrivel::host {
namespace {

constexpr std::string_view kIndexPath = "/index.html";

const AssetEntry* find_exact(AssetTable table, std::string_view path) {
  // lower_bound relies on the table being sorted by path in byte order; with an unsorted table,
  // entries that exist could be missed.
  const auto found = std::lower_bound(
      table.begin(), table.end(), path,
      [](const AssetEntry& entry, std::string_view wanted) { return entry.path < wanted; });
  return found != table.end() && found->path == path ? &*found : nullptr;
}

bool is_route(std::string_view path) {
  // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is examined;
  // "/editor/page" counts as a route, "/assets/app.js" does not.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  return last.find('.') == std::string_view::npos;
}

}  // namespace

const AssetEntry* find_asset(AssetTable table, std::string_view request_path) {
  if (request_path.empty() || request_path == "/") return find_exact(table, kIndexPath);
  if (const AssetEntry* entry = find_exact(table, request_path)) return entry;
  // A missing file with an extension, such as "/logo.png", gets nothing rather than the index
  // page.
  return is_route(request_path) ? find_exact(table, kIndexPath) : nullptr;
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  // The buffer is exactly the recorded size; output that would not fit makes the decoder fail, and
  // shorter output is caught by the size comparison below.
  std::string bytes(entry.size, '\0');
  std::size_t decoded_size = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(entry.compressed_size, entry.compressed, &decoded_size,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size) return std::nullopt;
  return bytes;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  }};
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // The dot must come after the last slash, so "/v1.2/notes" has no extension and gets the default
  // type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : kTypes) {
      // Only equal lengths match, and the request's characters are folded with 0x20, so ".PNG"
      // matches ".png".
      if (std::equal(known.begin(), known.end(), extension.begin(), extension.end(),
                     [](char a, char b) { return a == (b | 0x20); }))
        return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace scrivel::host
