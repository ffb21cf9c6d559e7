/*
 * Checks and repairs UTF-8, cuts it on character boundaries, and decodes URL query values.
 * utf8_step measures one character, or one maximal invalid run, at an offset, and is_valid_utf8
 * and to_valid_utf8 walk the text with it. query_value finds a parameter, then percent_decode and
 * to_valid_utf8 turn its value into valid text.
 */
#include "core/text.h"

namespace scrivel::host {
namespace {

struct Utf8Step {
  std::size_t length;  // bytes of the character, or of the maximal invalid part
  bool valid;
};

// Well-formed sequences as the Unicode standard lists them (no overlong forms, no surrogates,
// nothing above U+10FFFF).
Utf8Step utf8_step(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {1, true};
  std::size_t continuation_count = 0;
  // low and high bound only the first continuation byte: E0 needs A0..BF (no overlong forms), ED
  // needs 80..9F (no surrogates), F0 needs 90..BF, and F4 needs 80..8F (nothing above U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_count = 1;
  } else if (lead == 0xE0) {
    continuation_count = 2;
    low = 0xA0;
  } else if (lead == 0xED) {
    continuation_count = 2;
    high = 0x9F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    continuation_count = 2;
  } else if (lead == 0xF0) {
    continuation_count = 3;
    low = 0x90;
  } else if (lead == 0xF4) {
    continuation_count = 3;
    high = 0x8F;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    continuation_count = 3;
  } else {
    // C0, C1, F5 to FF and stray continuation bytes are each invalid on their own, one byte at a
    // time.
    return {1, false};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < continuation_count; ++i) {
    // A sequence cut off by the end of text is invalid. length counts the bytes that matched, so
    // E2 82 followed by A yields {2, false}, and A is read next.
    if (at + length >= text.size()) return {length, false};
    const auto byte = static_cast<unsigned char>(text[at + length]);
    if (byte < low || byte > high) return {length, false};
    ++length;
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = utf8_step(text, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string repaired;
  repaired.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = utf8_step(text, at);
    if (step.valid) {
      repaired.append(text.substr(at, step.length));
    } else {
      // One fixed replacement sequence stands for each maximal invalid part, however many bytes it
      // spans.
      repaired.append("\xEF\xBF\xBD");
    }
    at += step.length;
  }
  return repaired;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Backs off over continuation bytes so the cut falls before a lead byte: with "aé" (61 C3 A9)
  // and max_bytes 2, text[2] is A9, end becomes 1, and only "a" remains.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "+" decodes to a space. A "%" without two hex digits after it, as in "%4" or "%zz", is kept
    // literally, and the decoded bytes need not be valid UTF-8.
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
               hex_digit_value(text[i + 2]) >= 0) {
      decoded.push_back(
          static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(c);
    }
  }
  return decoded;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t eq = piece.find('=');
    // Names compare undecoded, the first match wins, and a piece without "=" is skipped. With
    // "a=1&b=x%20y" and name b, the result is "x y".
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
      return to_valid_utf8(percent_decode(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace scrivel::host
