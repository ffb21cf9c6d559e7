// The interface's files, embedded in the executable as Brotli-compressed bytes at build time and
// served decompressed on the app's private scheme.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace scrivel::host {

struct AssetEntry {
  std::string_view path;  // "/index.html", "/assets/app-1234.js", ...
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // once decompressed
};

// Sorted by path (byte order), as the build writes it.
using AssetTable = std::span<const AssetEntry>;

// The entry that serves a request path: "/" is "/index.html"; a path whose last component has no
// "." is a route of the single-page interface and gets "/index.html" too. Nothing when no file
// serves it.
const AssetEntry* find_asset(AssetTable table, std::string_view request_path);

// The entry's original bytes; nothing when the compressed bytes are damaged or of another size.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

// The content type of a served path, from its extension; "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);

}  // namespace scrivel::host
