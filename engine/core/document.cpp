/*
 * Implements the document's colour text forms, canvas size clamping and a layer's point total.
 * from_hex stores each byte as byte/255, and both hex writers turn channels back into bytes
 * through channel_byte, so a parsed colour writes back the same two digits per channel, in upper
 * case.
 */
#include "core/document.h"

#include <cmath>
#include <string>

#include "core/diag.h"

namespace scrivel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_byte_hex(std::string& out, uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[value >> 4]);
  out.push_back(kDigits[value & 15]);
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Six digits run the loop three times and leave alpha at 1; "#FF8000" gives r 1, g 128/255, b 0.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  float channels[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = float(high * 16 + low) / 255.0f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

// 0.502 × 255 = 128.01 rounds to 128; -0.2 gives 0 and 1.5 gives 255.
uint8_t channel_byte(float value) {
  if (std::isnan(value)) return 0;
  const float scaled = std::round(value * 255.0f);
  if (scaled <= 0) return 0;
  if (scaled >= 255) return 255;
  return static_cast<uint8_t>(scaled);
}

std::string Color::to_hex() const {
  std::string out = "#";
  out.reserve(9);
  append_byte_hex(out, channel_byte(r));
  append_byte_hex(out, channel_byte(g));
  append_byte_hex(out, channel_byte(b));
  return out;
}

std::string Color::to_hex_alpha() const {
  std::string out = to_hex();
  // Alpha at or above 1 writes no digits, so "#FF8000FF" parsed and written again comes back as
  // "#FF8000".
  if (a < 1) append_byte_hex(out, channel_byte(a));
  return out;
}

CanvasSize clamp_canvas_dims(uint32_t width, uint32_t height) {
  const auto clamp_side = [](uint32_t side) {
    // 0 becomes 1 and 10000 becomes 8192.
    return side == 0 ? 1u : (side > kMaxCanvasSide ? kMaxCanvasSide : side);
  };
  const CanvasSize clamped{clamp_side(width), clamp_side(height)};
  if (clamped.width != width || clamped.height != height) {
    diag::line("[ENGINE] canvas " + std::to_string(width) + "x" + std::to_string(height) +
               " out of bounds \u2014 clamped to " + std::to_string(clamped.width) + "x" +
               std::to_string(clamped.height));
  }
  return clamped;
}

size_t Layer::point_count() const {
  size_t total = 0;
  for (const StrokeData& stroke : strokes) total += stroke.points.size();
  return total;
}

}  // namespace scrivel
