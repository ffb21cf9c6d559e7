/*
 * Converts between bytes and base64 text through one alphabet string. encode indexes that string
 * with 6-bit slices of 24-bit groups. decode looks each input byte up in a 256-entry table built
 * from the alphabet at compile time, where negative entries mark whitespace, padding and invalid
 * characters.
 */
#include "data/base64.h"

#include <array>

namespace scrivel::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// These markers are negative so they never collide with the digit values 0 to 63.
constexpr int8_t kInvalid = -1, kSpace = -2, kPad = -3;

constexpr std::array<int8_t, 256> make_table() {
  std::array<int8_t, 256> table{};
  table.fill(kInvalid);
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[uint8_t(kAlphabet[i])] = int8_t(i);
  for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) table[uint8_t(c)] = kSpace;
  table[uint8_t('=')] = kPad;
  return table;
}
constexpr std::array<int8_t, 256> kTable = make_table();

}  // namespace

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int filled = 0, padding = 0;
  for (const char c : text) {
    const int8_t value = kTable[uint8_t(c)];
    if (value == kSpace) continue;
    if (value == kInvalid) return std::nullopt;
    if (value == kPad) {
      // "=" only ends the last group, after at least two characters of it.
      if (filled + padding < 2) return std::nullopt;
      ++padding;
      if (filled + padding > 4) return std::nullopt;
      continue;
    }
    if (padding > 0) return std::nullopt;
    // Each character adds six bits; four characters make 24 bits, which are emitted as three
    // bytes, high byte first.
    group = (group << 6) | uint32_t(value);
    if (++filled == 4) {
      out.push_back(uint8_t(group >> 16));
      out.push_back(uint8_t(group >> 8));
      out.push_back(uint8_t(group));
      group = 0;
      filled = 0;
    }
  }
  // Padding must fill out the last group exactly, e.g. "QQ==" has 2 + 2 = 4.
  if (padding > 0 && filled + padding != 4) return std::nullopt;
  switch (filled) {
    case 0:
      break;
    // Two characters carry 12 bits, and the top eight form one byte, e.g. "QQ" gives 16 << 6 | 16
    // = 0x410, and 0x410 >> 4 = 0x41.
    case 2:
      out.push_back(uint8_t(group >> 4));
      break;
    case 3:
      out.push_back(uint8_t(group >> 10));
      out.push_back(uint8_t(group >> 2));
      break;
    // A single leftover character holds only six bits, too few for a byte.
    default:
      return std::nullopt;
  }
  return out;
}

std::string encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (rest == 2) group |= uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    // One leftover byte yields two characters and two "="; two leftover bytes yield three
    // characters and one "=".
    out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace scrivel::base64
