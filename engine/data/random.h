// Deterministic randomness: every random quantity of a drawing derives from its own data.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace scrivel {

// The 32-bit mulberry32 sequence; values in [0, 1).
class Mulberry32 {
 public:
  explicit Mulberry32(uint32_t seed) : state_(seed) {}
  float next() {
    state_ += 0x6D2B79F5u;
    uint32_t z = (state_ ^ (state_ >> 15)) * (state_ | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    return float(double(z ^ (z >> 14)) / 4294967296.0);
  }

 private:
  uint32_t state_;
};

// A number as an unsigned 32-bit integer, saturating (NaN and negatives give 0).
inline uint32_t saturating_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return UINT32_MAX;
  return uint32_t(value);
}

// round(73·x0 + 137·y0) of a stroke's first point as an unsigned 32-bit integer, saturating.
inline uint32_t stroke_seed(float x0, float y0) {
  return saturating_u32(std::round(73.0 * double(x0) + 137.0 * double(y0)));
}

// A stateless value in [0, 1) for a key and a salt: one independent draw per (item, purpose)
// without carrying a generator along, so items can be built in any order.
inline float salted_hash(uint32_t key, uint32_t salt) {
  uint32_t x = key ^ salt;
  x = (x ^ (x >> 16)) * 0x7FEB352Du;
  x = (x ^ (x >> 15)) * 0x846CA68Bu;
  return float(double((x >> 24) ^ (x >> 8)) / 16777216.0);
}

// The pixel brushes' seed: the bit pattern of the first point's x XOR that of its y, so the cell
// patterns follow the stroke's stored start exactly.
inline uint32_t pixel_seed(float x0, float y0) {
  uint32_t x_bits, y_bits;
  std::memcpy(&x_bits, &x0, sizeof x_bits);
  std::memcpy(&y_bits, &y0, sizeof y_bits);
  return x_bits ^ y_bits;
}

// Which of n equal steps of the pixel brushes' 2-second loop time t falls in (0 for a time that
// is not finite). n = max(round(2·rate), 1), so a loop changes 2·rate times every 2 s; rates
// beyond 1e9 count as 1e9.
inline uint32_t pixel_loop_step(float t, float rate) {
  const double bounded = rate > 0 ? std::min(double(rate), 1e9) : 0;
  const double n = std::max(std::round(2 * bounded), 1.0);
  if (!std::isfinite(t)) return 0;
  double loop = std::fmod(double(t), 2.0);
  if (loop < 0) loop += 2;
  return uint32_t(std::fmod(std::trunc(loop / 2 * n), n));
}

}  // namespace scrivel
