// NeuQuant colour quantisation (Kohonen self-organising network), for GIF palettes (colour only)
// and for the indexed animated PNGs of stickers (colour with alpha).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace scrivel::neuquant {

struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Colour&, const Colour&) = default;
};

enum class Channels { Rgb, Rgba };

// `colours` entries (2..256) learned from RGBA pixels (4 bytes each). The learning visits about
// one pixel in `sampling_factor` (1..30). With Channels::Rgb the alpha bytes are ignored and every
// entry is opaque. Always returns `colours` entries, also for few or no pixels.
std::vector<Colour> quantise(std::span<const uint8_t> rgba, int colours, int sampling_factor,
                             Channels channels);

// Nearest palette entry by the sum of absolute channel differences, searched outwards from the
// entries of similar green.
class NearestColour {
 public:
  explicit NearestColour(std::span<const Colour> palette);
  uint8_t nearest(Colour colour) const;

 private:
  struct Entry {
    Colour colour;
    uint8_t index;
  };
  std::vector<Entry> by_green_;
  uint16_t first_with_green_[256];
};

}  // namespace scrivel::neuquant
