// Text helpers for what arrives from the page: UTF-8 checks and repair, URL query values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scrivel::host {

bool is_valid_utf8(std::string_view text);

// Replaces every invalid sequence (each maximal invalid part) with U+FFFD.
std::string to_valid_utf8(std::string_view text);

// The longest prefix of valid UTF-8 `text` that has at most `max_bytes` bytes and does not cut a
// character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// "%" and two hexadecimal digits give that byte; a "%" without them stays; "+" gives a space.
std::string percent_decode(std::string_view text);

// The value of the first "key=value" piece of `query` whose key is `name`, percent-decoded and
// read as UTF-8 with invalid sequences replaced. Pieces without "=" are skipped.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

}  // namespace scrivel::host
