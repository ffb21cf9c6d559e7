/*
 * Makes each frame's path as the folder plus "/frame_" and the number zero-padded to five digits,
 * ending ".jpg".
 */
#include "image/frame_sequence.h"

#include <cstdio>

namespace scrivel::gif_export {

std::string frame_file_name(std::string_view folder, uint32_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%05u.jpg", unsigned(k));
  return std::string(folder) + name;
}

}  // namespace scrivel::gif_export
