#include "image/blue_noise.h"

#include <cstdlib>
#include <vector>

#include "data/random.h"

namespace scrivel::gif_export {
namespace {

constexpr int kSide = int(kBlueNoiseSide);
constexpr int kCells = kSide * kSide;

// Gaussian energy filter of sigma 1.5 on the torus. exp(-1 / (2·1.5²)) is written out and its
// powers are formed by multiplication only, and the weights are rounded to integers: energies are
// then exact integer sums, so no libm difference between builds can change the matrix.
constexpr double kGaussianStep = 0.8007374029168081;
constexpr double kWeightScale = 1 << 20;
constexpr int kKernelRadius = 8;  // beyond this the rounded weights are 0
constexpr int kKernelSide = 2 * kKernelRadius + 1;

struct Field {
  std::vector<uint8_t> set = std::vector<uint8_t>(kCells, 0);
  std::vector<int64_t> energy = std::vector<int64_t>(kCells, 0);
};

std::vector<int64_t> make_kernel() {
  std::vector<double> powers(2 * kKernelRadius * kKernelRadius + 1);
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * kGaussianStep;
  std::vector<int64_t> kernel(kKernelSide * kKernelSide);
  for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy)
    for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx)
      kernel[(dy + kKernelRadius) * kKernelSide + dx + kKernelRadius] =
          int64_t(powers[dx * dx + dy * dy] * kWeightScale + 0.5);
  return kernel;
}

void toggle(Field& field, const std::vector<int64_t>& kernel, int cell, bool on) {
  field.set[cell] = on ? 1 : 0;
  const int cx = cell % kSide, cy = cell / kSide;
  const int64_t sign = on ? 1 : -1;
  for (int dy = -kKernelRadius; dy <= kKernelRadius; ++dy) {
    const int row = ((cy + dy + kSide) % kSide) * kSide;
    for (int dx = -kKernelRadius; dx <= kKernelRadius; ++dx)
      field.energy[row + (cx + dx + kSide) % kSide] +=
          sign * kernel[(dy + kKernelRadius) * kKernelSide + dx + kKernelRadius];
  }
}

// The set cell with the most energy (the tightest cluster); the first on ties.
int tightest_cluster(const Field& field) {
  int best = -1;
  for (int i = 0; i < kCells; ++i)
    if (field.set[i] && (best < 0 || field.energy[i] > field.energy[best])) best = i;
  return best;
}

// The empty cell with the least energy (the largest void); the first on ties.
int largest_void(const Field& field) {
  int best = -1;
  for (int i = 0; i < kCells; ++i)
    if (!field.set[i] && (best < 0 || field.energy[i] < field.energy[best])) best = i;
  return best;
}

std::array<uint16_t, kCells> generate() {
  const auto kernel = make_kernel();
  Field initial;
  // A tenth of the cells at fixed pseudo-random places, then relaxed until moving the tightest
  // cluster into the largest void changes nothing.
  Mulberry32 random(0x5C81EBu);
  int ones = 0;
  while (ones < kCells / 10) {
    const int cell = int(random.next() * float(kCells)) % kCells;
    if (initial.set[cell]) continue;
    toggle(initial, kernel, cell, true);
    ++ones;
  }
  for (int guard = 0; guard < kCells; ++guard) {
    const int cluster = tightest_cluster(initial);
    toggle(initial, kernel, cluster, false);
    const int gap = largest_void(initial);
    toggle(initial, kernel, gap, true);
    if (gap == cluster) break;
  }

  std::array<uint16_t, kCells> rank{};
  Field shrinking = initial;
  for (int r = ones - 1; r >= 0; --r) {
    const int cluster = tightest_cluster(shrinking);
    toggle(shrinking, kernel, cluster, false);
    rank[cluster] = uint16_t(r);
  }
  // With a symmetric filter on the torus, the empty cells' own tightest cluster is the set
  // cells' largest void, so one rule fills both the second and the third phase.
  Field growing = std::move(initial);
  for (int r = ones; r < kCells; ++r) {
    const int gap = largest_void(growing);
    toggle(growing, kernel, gap, true);
    rank[gap] = uint16_t(r);
  }
  return rank;
}

}  // namespace

const std::array<uint16_t, kBlueNoiseSide * kBlueNoiseSide>& blue_noise() {
  static const auto matrix = generate();
  return matrix;
}

}  // namespace scrivel::gif_export
