// Names of the numbered still frames an exported frame sequence writes into its folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel::gif_export {

// "{folder}/frame_{k:05}.jpg": k from 0, zero-padded to five digits (more digits past 99999).
std::string frame_file_name(std::string_view folder, uint32_t k);

}  // namespace scrivel::gif_export
