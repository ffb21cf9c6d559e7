#include "image/blue_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "data/random.h"
#include "data/siphash.h"

namespace scrivel::gif_export {
namespace {

// Mean DFT power of the (mean-free) matrix over the frequencies 0 < |k| <= radius.
double low_frequency_power(const std::vector<double>& values, int radius) {
  const int n = int(kBlueNoiseSide);
  double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
  double total = 0;
  int count = 0;
  for (int ky = -radius; ky <= radius; ++ky)
    for (int kx = -radius; kx <= radius; ++kx) {
      if ((kx == 0 && ky == 0) || kx * kx + ky * ky > radius * radius) continue;
      double re = 0, im = 0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const double angle = -2 * std::numbers::pi * double(kx * x + ky * y) / n;
          const double v = values[size_t(y * n + x)] - mean;
          re += v * std::cos(angle);
          im += v * std::sin(angle);
        }
      total += re * re + im * im;
      ++count;
    }
  return total / count;
}

TEST(BlueNoise, HoldsEveryThresholdOnce) {
  std::vector<uint16_t> sorted(blue_noise().begin(), blue_noise().end());
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
}

TEST(BlueNoise, LowFrequenciesCarryFarLessEnergyThanWhiteNoise) {
  std::vector<double> matrix(blue_noise().begin(), blue_noise().end());
  std::vector<double> shuffled = matrix;
  Mulberry32 random(7);
  for (size_t i = shuffled.size() - 1; i > 0; --i)
    std::swap(shuffled[i], shuffled[size_t(random.next() * float(i + 1)) % (i + 1)]);
  const double blue = low_frequency_power(matrix, 6), white = low_frequency_power(shuffled, 6);
  EXPECT_LT(blue, white / 100) << "blue " << blue << " white " << white;
  // Every threshold level is itself spread out: the lowest tenth has no two cells side by side.
  for (size_t i = 0; i < matrix.size(); ++i) {
    if (matrix[i] >= 410) continue;
    const size_t x = i % 64, y = i / 64;
    EXPECT_GE(matrix[y * 64 + (x + 1) % 64], 410) << x << "," << y;
    EXPECT_GE(matrix[((y + 1) % 64) * 64 + x], 410) << x << "," << y;
  }
}

// The matrix decides exported pixels, so it must not differ between builds (native, wasm).
TEST(BlueNoise, IsTheSameInEveryBuild) {
  SipHasher13 hash;
  for (uint16_t v : blue_noise()) hash.write_u32(v);
  EXPECT_EQ(hash.finish(), 7701618157047959076u);
}

}  // namespace
}  // namespace scrivel::gif_export
