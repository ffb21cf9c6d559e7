// The rules of an exported frame that need no GPU: its background, its size, how much of the
// drawing a progressive reveal shows, the frame-by-frame layer of an animated export and the
// motion multipliers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "data/document.h"
#include "engine/frame_state.h"

namespace scrivel::export_frame {

// What a background with some transparency is laid over, so exported frames come out opaque.
inline constexpr Color kPaper{0xE8 / 255.0f, 0xE4 / 255.0f, 0xDF / 255.0f, 1};

// Transparent black with `transparent`; otherwise the document background over the paper.
Color background(const Color& document, bool transparent);

// How many times the canvas size an export is: 2 with `high_resolution` when the larger canvas
// side is at most 1600 and the doubled sides fit the device, else 1; or the error when even that
// size does not fit the device.
std::variant<uint32_t, std::string> scale(CanvasSize canvas, bool high_resolution,
                                          uint32_t max_texture_size);

// How far a progressive reveal at progress p has come through `total` strokes: the strokes drawn
// whole and, when one is drawn in part, its index and the fraction of its points.
struct Reveal {
  size_t whole = 0;
  std::optional<size_t> partial_index;
  double fraction = 0;
};
Reveal reveal(size_t total, float progress);
// How many of a partly drawn stroke's n points are drawn: 0 when the part would be one point.
size_t revealed_points(double fraction, size_t point_count);

// The layer an animated export shows in frame-by-frame mode, among `visible_count` layers: the
// frame follows the clock alone, from frame 0 at clock 0.
uint32_t animated_export_layer(const AnimationModeState& mode, uint32_t visible_count, float clock);

// A speed or wiggle multiplier as a command gives it: 1 when absent or not finite, else
// clamped to 0.1..4.
float multiplier(std::optional<float> value);
// A layer's animation strength under the wiggle multiplier: at most 4 (also when not finite).
float wiggled_strength(float strength, float wiggle);

// "jpg" or "jpeg" in any letter case.
bool is_jpeg(std::string_view format);
// The JPEG quality of a request: 1..100, with 0 counting as 1.
int jpeg_quality(uint8_t requested);

}  // namespace scrivel::export_frame
