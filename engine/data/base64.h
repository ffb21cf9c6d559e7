// Standard base64 (RFC 4648 alphabet with "=" padding), as placed bitmaps carry their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::base64 {

// The bytes of a base64 text; ASCII whitespace is skipped. Nothing when a character lies outside
// the alphabet, padding appears before the end, or the length does not close a group.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

// The padded base64 text of the bytes.
std::string encode(std::span<const uint8_t> bytes);

}  // namespace scrivel::base64
