// Writing the composited canvas as an RGBA PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scrivel::cli {

// `premultiplied` holds tight RGBA rows, top first; the file gets straight alpha. False when
// the file cannot be written.
bool write_png(const std::string& path, int width, int height,
               const std::vector<uint8_t>& premultiplied);

}  // namespace scrivel::cli
