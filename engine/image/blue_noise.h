// The 64 x 64 blue-noise threshold matrix behind the GIF exports' colour and alpha dithering.
#pragma once

#include <array>
#include <cstdint>

namespace scrivel::gif_export {

inline constexpr uint32_t kBlueNoiseSide = 64;

// Row-major, entry y·64 + x; holds each of 0..4095 exactly once, arranged so that neighbouring
// thresholds differ (low spatial frequencies carry little energy). Generated on first use by the
// void-and-cluster method with fixed inputs, so it is the same in every build.
const std::array<uint16_t, kBlueNoiseSide * kBlueNoiseSide>& blue_noise();

inline uint16_t blue_noise_at(uint32_t x, uint32_t y) {
  return blue_noise()[(y % kBlueNoiseSide) * kBlueNoiseSide + x % kBlueNoiseSide];
}

}  // namespace scrivel::gif_export
