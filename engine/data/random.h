// Deterministic randomness: every random quantity of a drawing derives from its own data.
#pragma once

#include <cmath>
#include <cstdint>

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

// round(73·x0 + 137·y0) of a stroke's first point as an unsigned 32-bit integer, saturating.
inline uint32_t stroke_seed(float x0, float y0) {
  const double value = std::round(73.0 * double(x0) + 137.0 * double(y0));
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return UINT32_MAX;
  return uint32_t(value);
}

// A stateless value in [0, 1) for a key and a salt: one independent draw per (item, purpose)
// without carrying a generator along, so items can be built in any order.
inline float salted_hash(uint32_t key, uint32_t salt) {
  uint32_t x = key ^ salt;
  x = (x ^ (x >> 16)) * 0x7FEB352Du;
  x = (x ^ (x >> 15)) * 0x846CA68Bu;
  return float(double((x >> 24) ^ (x >> 8)) / 16777216.0);
}

}  // namespace scrivel
