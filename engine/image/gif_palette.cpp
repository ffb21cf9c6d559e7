/*
 * Builds one global GIF palette from a frame and maps frames onto it. GifPalette::build first
 * tries to gather the frame's exact visible colours with a 2^24-bit seen-set. When more than 255
 * appear, it trains NeuQuant on the visible pixels instead. It stores the colours in entries 1 and
 * up, then fills a 32768-entry table from 15-bit colour keys to the nearest entry. map_frame reads
 * that table once per pixel and, when the match is at least kDitherThreshold away, shifts all
 * three channels by one blue-noise offset and looks up again. dither_alpha_1bit thresholds alpha
 * against the same blue-noise pattern, so each pixel ends fully opaque or fully transparent.
 */
#include "image/gif_palette.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "image/blue_noise.h"
#include "image/neuquant.h"

namespace scrivel::gif_export {
namespace {

// One table entry per 15-bit key, 5 bits each of red, green and blue.
constexpr uint32_t kLookupSize = 1u << 15;
// Above this many pixels the quantiser samples fewer of them (one in ceil(count / this)).
constexpr size_t kPixelsPerSamplingStep = 250000;
// Caps the sampling factor; e.g. 3,000,000 visible pixels give ceil(12) = 12, clamped to 10.
constexpr int kMaxSamplingFactor = 10;

// Packs the first three bytes as 0xRRGGBB and ignores alpha, so pixels that differ only in alpha
// count as one colour.
uint32_t packed_rgb(const uint8_t* pixel) {
  return uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
}

// Keeps the top 5 bits of each channel; e.g. (200, 100, 7) gives 25, 12 and 0, so the key is
// 25·1024 + 12·32 + 0 = 25984.
uint32_t lookup_key(int r, int g, int b) {
  return uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
}

// Up to 255 distinct colours of the visible pixels, or nothing when there are more.
std::optional<std::vector<uint32_t>> few_distinct_colours(const RgbaImage& image) {
  // One bit per possible 24-bit colour: 262144 words of 64 bits (2 MiB), so each colour is added
  // to the list only once.
  std::vector<uint64_t> seen((1u << 24) / 64, 0);
  std::vector<uint32_t> colours;
  const size_t pixels = size_t(image.width) * image.height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* pixel = &image.pixels[i * 4];
    // Fully transparent pixels add no colour, so they cannot use up one of the 255 slots.
    if (pixel[3] == 0) continue;
    const uint32_t colour = packed_rgb(pixel);
    uint64_t& word = seen[colour >> 6];
    const uint64_t bit = uint64_t(1) << (colour & 63);
    if (word & bit) continue;
    word |= bit;
    // A new colour arriving when 255 are already stored makes the exact path give up, and the
    // caller quantises instead.
    if (colours.size() == kGifMaxColours) return std::nullopt;
    colours.push_back(colour);
  }
  // Sorting makes the palette order depend only on the set of colours, not on the order of the
  // pixels.
  std::sort(colours.begin(), colours.end());
  return colours;
}

std::vector<uint32_t> quantised_colours(const RgbaImage& image) {
  // Only pixels with nonzero alpha are copied, so transparent pixels do not pull palette entries
  // toward their colour.
  std::vector<uint8_t> visible;
  const size_t pixels = size_t(image.width) * image.height;
  visible.reserve(pixels * 4);
  for (size_t i = 0; i < pixels; ++i)
    if (image.pixels[i * 4 + 3] != 0)
      visible.insert(visible.end(), &image.pixels[i * 4], &image.pixels[i * 4 + 4]);
  const size_t count = visible.size() / 4;
  // Ceiling division clamped to 1..10; e.g. 600,000 visible pixels give ceil(2.4) = 3, so about
  // one pixel in three is learned.
  const int sampling = int(std::clamp<size_t>(
      (count + kPixelsPerSamplingStep - 1) / kPixelsPerSamplingStep, 1, kMaxSamplingFactor));
  const auto network =
      neuquant::quantise(visible, int(kGifMaxColours), sampling, neuquant::Channels::Rgb);
  std::vector<uint32_t> colours;
  // Drops the learned alpha; with Channels::Rgb every entry is opaque anyway.
  for (const auto& c : network) colours.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  return colours;
}

// For every 5-bit key, the nearest entry (first on ties). Entries are visited in green order from
// the key's green outwards: 4·Δg² alone bounds the distance from below.
std::vector<uint8_t> build_lookup(const GifPalette& palette) {
  std::vector<uint8_t> lookup(kLookupSize, 0);
  if (palette.colours == 0) return lookup;
  std::vector<uint8_t> by_green(palette.colours);
  // by_green holds 1-based palette indices; the stable sort keeps entries of equal green in index
  // order.
  for (uint32_t i = 0; i < palette.colours; ++i) by_green[i] = uint8_t(i + 1);
  std::stable_sort(by_green.begin(), by_green.end(), [&](uint8_t a, uint8_t b) {
    return palette.rgb[a * 3 + 1] < palette.rgb[b * 3 + 1];
  });
  for (uint32_t key = 0; key < kLookupSize; ++key) {
    // Each 5-bit level is scaled by 255/31 so that level 0 maps to 0 and level 31 to 255; e.g.
    // level 16 gives 4080/31 = 131.
    const int r = int((key >> 10) & 31) * 255 / 31;
    const int g = int((key >> 5) & 31) * 255 / 31;
    const int b = int(key & 31) * 255 / 31;
    // start is the first entry with green ≥ g; the first loop walks upward in green from there,
    // the second walks downward from the entry before it.
    const auto start = std::lower_bound(by_green.begin(), by_green.end(), g, [&](uint8_t e, int v) {
      return palette.rgb[e * 3 + 1] < v;
    });
    int best_distance = INT32_MAX;
    uint8_t best = 0;
    auto consider = [&](uint8_t entry) {
      const uint8_t* c = &palette.rgb[entry * 3];
      // This is the green term of weighted_distance alone. Once it exceeds the best distance,
      // neither this entry nor any further one on this side can win, so returning false ends that
      // walk. The test is > rather than ≥, so an entry whose bound ties the best is still scored,
      // which keeps the lower-index tie rule.
      const int green_bound = 4 * (c[1] - g) * (c[1] - g);
      if (green_bound > best_distance) return false;
      const int d = weighted_distance(c[0], c[1], c[2], r, g, b);
      if (d < best_distance || (d == best_distance && entry < best))
        best_distance = d, best = entry;
      return true;
    };
    for (auto it = start; it != by_green.end() && consider(*it); ++it) {
    }
    for (auto it = start; it != by_green.begin() && consider(*(it - 1)); --it) {
    }
    // With at least one colour, the first entry considered always beats INT32_MAX, so no key maps
    // to the transparent index 0.
    lookup[key] = best;
  }
  return lookup;
}

// The colour offset of each blue-noise threshold: trunc(((t + 0.5) / 4096 − 0.5) · 24).
const std::array<int8_t, kBlueNoiseSide * kBlueNoiseSide>& dither_offsets() {
  // Computed once on first use and shared by every later map_frame call.
  static const auto offsets = [] {
    std::array<int8_t, kBlueNoiseSide * kBlueNoiseSide> out{};
    const auto& noise = blue_noise();
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = int8_t(std::trunc(((noise[i] + 0.5) / 4096.0 - 0.5) * 24.0));
    return out;
  }();
  return offsets;
}

}  // namespace

GifPalette GifPalette::build(const RgbaImage& image) {
  GifPalette palette;
  // An invalid image still gets a full-size, all-zero lookup, so map_frame can index it; colours
  // stays 0.
  if (!has_valid_pixels(image)) {
    palette.lookup.assign(kLookupSize, 0);
    return palette;
  }
  auto exact = few_distinct_colours(image);
  palette.quantised = !exact;
  const std::vector<uint32_t> colours = exact ? std::move(*exact) : quantised_colours(image);
  palette.colours = uint32_t(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    // Colour i goes to entry i + 1; entry 0 stays black as the transparent index.
    palette.rgb[(i + 1) * 3] = uint8_t(colours[i] >> 16);
    palette.rgb[(i + 1) * 3 + 1] = uint8_t(colours[i] >> 8);
    palette.rgb[(i + 1) * 3 + 2] = uint8_t(colours[i]);
  }
  palette.lookup = build_lookup(palette);
  return palette;
}

void GifPalette::map_frame(const RgbaImage& image, bool transparent,
                           std::vector<uint8_t>& indices) const {
  const auto& offsets = dither_offsets();
  // Each pixel starts at index 0, which is also what transparent pixels and invalid images end
  // with.
  indices.assign(size_t(image.width) * image.height, 0);
  if (!has_valid_pixels(image)) return;
  size_t i = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    // The noise pattern tiles the frame: pixel (x, y) uses noise cell (x mod side, y mod side).
    const int8_t* offset_row = &offsets[(y % kBlueNoiseSide) * kBlueNoiseSide];
    for (uint32_t x = 0; x < image.width; ++x, ++i) {
      const uint8_t* pixel = &image.pixels[i * 4];
      if (transparent && pixel[3] == 0) {
        indices[i] = 0;
        continue;
      }
      const int r = pixel[0], g = pixel[1], b = pixel[2];
      uint8_t index = lookup[lookup_key(r, g, b)];
      const uint8_t* c = &rgb[index * 3];
      // The distance is measured against the table's match, which comes from a key without the low
      // 3 bits of each channel. Far matches get one offset added equally to r, g and b (a step
      // along the grey axis), are clamped to 0..255, and are looked up again.
      if (weighted_distance(c[0], c[1], c[2], r, g, b) >= kDitherThreshold) {
        const int o = offset_row[x % kBlueNoiseSide];
        index = lookup[lookup_key(std::clamp(r + o, 0, 255), std::clamp(g + o, 0, 255),
                                  std::clamp(b + o, 0, 255))];
      }
      indices[i] = index;
    }
  }
}

void dither_alpha_1bit(RgbaImage& image) {
  if (!has_valid_pixels(image)) return;
  size_t i = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x, ++i) {
      uint8_t& alpha = image.pixels[i * 4 + 3];
      // Alphas 250..255 and 0..5 snap without noise. E.g. alpha 128 gives 0.502, which is opaque
      // where the threshold is at most 2055.
      if (alpha > 249)
        alpha = 255;
      else if (alpha < 6)
        alpha = 0;
      else
        alpha = double(alpha) / 255.0 > (blue_noise_at(x, y) + 0.5) / 4096.0 ? 255 : 0;
    }
}

}  // namespace scrivel::gif_export
