// Animated stickers: frames fitted to a fixed square, then encoded as animated PNG by ever cheaper
// attempts until one fits the size limit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/image.h"

namespace scrivel::sticker_export {

inline constexpr uint32_t kStickerSide = 408;
inline constexpr uint32_t kPixelArtSide = 512;
inline constexpr uint32_t kCaptureFps = 12;
inline constexpr size_t kStickerByteLimit = 500000;

// The frame centred on a transparent square of its larger side, resized to 408 x 408 (Lanczos3)
// unless it already is that size. `fit_pixels` does the same for pixel art: 512 x 512, nearest.
RgbaImage fit_side(const RgbaImage& frame);
RgbaImage fit_pixels(const RgbaImage& frame);

// One encoding tried by the ladder: RGBA (colours 0) or indexed with that many palette colours.
struct Attempt {
  uint32_t fps = 0;
  float duration_secs = 0;
  uint32_t colours = 0;
  friend bool operator==(const Attempt&, const Attempt&) = default;
};

// RGBA at 12, 10 and 8 fps; 256 then 64 colours at 8 fps; then 64 colours at 8 fps, 1 s shorter
// each time while at least 1 s remains. Empty for a duration that is not a positive number.
std::vector<Attempt> fit_ladder(float duration_secs);

// The captured frames an attempt shows: for i < round(d·f), frame trunc(i·12/f) while it exists;
// none at 0 fps.
std::vector<const RgbaImage*> attempt_frames(const Attempt& attempt,
                                             std::span<const RgbaImage> captured);

// Encodes one attempt: its frames, and every frame captured (palettes learn from them).
using AttemptEncoder = std::function<std::variant<std::vector<uint8_t>, std::string>(
    const Attempt&, std::span<const RgbaImage* const> frames, std::span<const RgbaImage> captured)>;

// The animated PNG of an attempt: frame delay 1/fps, played forever; palette attempts learn their
// colours (with alpha, NeuQuant, one pixel in ten) from every sixth captured frame, and the entry
// of least alpha becomes fully transparent and serves the transparent pixels.
std::variant<std::vector<uint8_t>, std::string> encode_attempt(
    const Attempt& attempt, std::span<const RgbaImage* const> frames,
    std::span<const RgbaImage> captured);

struct FittedSticker {
  std::vector<uint8_t> bytes;
  uint32_t fps = 0;
  float duration_secs = 0;
  uint32_t steps_tried = 0;
  bool fits = false;
};

// The first attempt of at most `byte_limit` bytes (fits, steps tried = its position from 1), or
// else the smallest (not fitting, steps tried = every attempt). Errors: "no frames", "empty fit
// ladder", or the encoder's own.
std::variant<FittedSticker, std::string> encode_fitted(
    std::span<const RgbaImage> captured, float duration_secs, size_t byte_limit = kStickerByteLimit,
    const AttemptEncoder& encoder = encode_attempt);

}  // namespace scrivel::sticker_export
