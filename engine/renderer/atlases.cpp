/*
 * Generates the brush tip cells, the grain cells and the paper texture from seeded pseudo-random
 * noise, so each build with the same source index yields the same floats and the same bytes. Each
 * tip or grain function fills one 512 × 512 cell of grey values, drawing on smooth_noise (blurred
 * random pixels whose edges do not wrap) or periodic_noise (an interpolated lattice that wraps, so
 * the result tiles). pack_atlas asks a source function for cells 0 to 7 and lays them into the 4 ×
 * 2 RGBA atlas; build_paper_pixels does the same for the single paper cell. No state is kept
 * between calls: every build recomputes its cells.
 */
#include "renderer/atlases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "data/random.h"

namespace scrivel::atlas {
namespace {

constexpr int kSide = int(kCellSide);
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
// The one-argument smoothstep: x²(3 − 2x) on a value already in 0..1.
float smooth(float x) {
  return x * x * (3 - 2 * x);
}
// Row-major index y·512 + x; callers keep x and y in 0..511, since nothing here checks bounds.
float& at(Cell& cell, int x, int y) {
  return cell[size_t(y) * kSide + size_t(x)];
}
float at(const Cell& cell, int x, int y) {
  return cell[size_t(y) * kSide + size_t(x)];
}

// Weighted mean of three periodic noise layers seeded seed, seed + 40503, seed + 81006.
Cell periodic_fbm(uint32_t seed, std::array<std::pair<uint32_t, float>, 3> layers) {
  // Each layer is a square lattice with layers[i].first points per side, and the same seed offset
  // per layer index keeps the result repeatable.
  Cell out(size_t(kSide) * kSide, 0.0f);
  float total = 0;
  // The sum is divided by the total weight, so weights 0.5, 0.3, 0.2 give 0.5·a + 0.3·b + 0.2·c
  // and, with positive weights, the result stays between the layers' smallest and largest values.
  for (int i = 0; i < 3; ++i) {
    const Cell layer = periodic_noise(seed + uint32_t(i) * 40503u, layers[size_t(i)].first,
                                      layers[size_t(i)].first);
    const float weight = layers[size_t(i)].second;
    total += weight;
    for (size_t p = 0; p < out.size(); ++p) out[p] += weight * layer[p];
  }
  for (float& v : out) v /= total;
  return out;
}

// Measured from the pixel centre (x + 0.5, y + 0.5) to (256, 256), so the four middle pixels each
// get about 0.71.
float distance_to_centre(int x, int y) {
  return std::hypot(float(x) + 0.5f - kSide / 2.0f, float(y) + 0.5f - kSide / 2.0f);
}

// Stand-ins for the three tip scans: a grainy pencil point, a sticky ink blot with a lumpy
// edge, and a watercolour blot with a darker rim. Seeds 3301, 3302 and 3303 are ours.
Cell pencil_tip() {
  const Cell noise = smooth_noise(3301, 1);
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // rho is distance over 240 px: the disc is full out to 132 px (rho 0.55) and fades to zero
      // at 240 px, while 0.45 + 0.9·(n − 0.3) turns the blurred noise into uneven coverage,
      // clamped to 0..1.
      const float rho = distance_to_centre(x, y) / 240.0f;
      const float disc = 1 - smooth(clamp01((rho - 0.55f) / 0.45f));
      at(cell, x, y) = clamp01(disc * (0.45f + 0.9f * (at(noise, x, y) - 0.3f)));
    }
  return cell;
}

Cell sticky_tip() {
  Mulberry32 rng(3302);
  std::array<float, 6> wobble{};
  // Six draws: wobble[0..2] are the phases and wobble[3..5] the amplitudes of the three edge
  // harmonics.
  for (float& w : wobble) w = rng.next();
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float angle = std::atan2(float(y) - 256.0f, float(x) - 256.0f);
      float edge = 0.78f;
      // Harmonics of 2, 3 and 4 lobes around the angle each move the edge by 0.06 × its amplitude
      // away from 0.78 of 256 px.
      for (int k = 0; k < 3; ++k)
        edge += 0.06f * std::sin(float(k + 2) * angle + kTwoPi * wobble[size_t(k)]) *
                wobble[size_t(k + 3)];
      const float rho = distance_to_centre(x, y) / 256.0f;
      // The edge is a 0.08-wide ramp centred on edge: 1 at rho ≤ edge − 0.04 and 0 at rho ≥ edge +
      // 0.04, so at edge 0.78 the fall runs from about 189 to 210 px from the centre.
      at(cell, x, y) = 1 - smooth(clamp01((rho - edge + 0.04f) / 0.08f));
    }
  return cell;
}

Cell watercolor_tip() {
  const Cell noise = smooth_noise(3303, 3);
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The noise shifts rho by 0.3·(n − 0.5), which makes the outline irregular instead of
      // circular.
      const float rho = distance_to_centre(x, y) / 250.0f + 0.3f * (at(noise, x, y) - 0.5f);
      const float disc = 1 - smooth(clamp01((rho - 0.8f) / 0.15f));
      // rim rises from 0 at rho 0.45 to 1 at 0.85, lifting the value from 0.45 toward 0.95 before
      // the disc fades it between 0.8 and 0.95; at rho 0.85, disc = 1 − smooth(1/3) ≈ 0.74 and the
      // value ≈ 0.70.
      const float rim = smooth(clamp01((rho - 0.45f) / 0.4f));
      at(cell, x, y) = clamp01(disc * (0.45f + 0.5f * rim));
    }
  return cell;
}

Cell bristle_tip() {
  const Cell noise = smooth_noise(45590, 1);
  Cell cell(size_t(kSide) * kSide, 0.0f);
  Mulberry32 rng(45589);
  // Each streak draws row, frequency, thickness, phase and intensity in that order, so changing
  // the count or order changes every later streak.
  for (int streak = 0; streak < 22; ++streak) {
    const int row = int(24 + 464 * rng.next());
    const float frequency = std::round(1 + 3 * rng.next());
    const float thickness = 4 + 10 * rng.next();
    const float phase = kTwoPi * rng.next();
    const float intensity = 0.5f + 0.5f * rng.next();
    const int reach = int(std::floor(thickness)) + 1;
    for (int x = 0; x < kSide; ++x) {
      // A column is left bare where the noise at the streak row plus a sine along x falls under
      // 0.28, which breaks each streak into dashes.
      if (at(noise, x, row) + 0.2f * std::sin(phase + frequency * kTwoPi * float(x) / kSide) <
          0.28f)
        continue;
      for (int k = -reach; k <= reach; ++k) {
        const int y = row + k;
        if (y < 0 || y >= kSide) continue;
        // Triangular profile across the streak: with thickness 4, reach is 5, k = 2 gives
        // intensity × 0.6 and k = 5 gives 0; std::max keeps the brighter of overlapping streaks.
        const float value = intensity * std::max(0.0f, 1 - float(std::abs(k)) / (thickness + 1));
        at(cell, x, y) = std::max(at(cell, x, y), value);
      }
    }
  }
  return cell;
}

Cell flat_tip() {
  const Cell noise = smooth_noise(61864, 2);
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    // The band is full while |y − 256| ≤ 115.2 (0.75 × 153.6) and reaches zero at 161.28; the
    // noise then scales it between 0.75 and 1 of that.
    const float band = 1 - smooth(clamp01((std::abs(float(y) - 256) / 153.6f - 0.75f) / 0.3f));
    for (int x = 0; x < kSide; ++x) at(cell, x, y) = band * (0.75f + 0.25f * at(noise, x, y));
  }
  Mulberry32 rng(61863);
  for (int gap = 0; gap < 14; ++gap) {
    const float cy = 256 + (rng.next() - 0.5f) * 153.6f * 1.6f;
    const float cx = 512 * rng.next();
    const float radius = 4 + 14 * rng.next();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float d = std::hypot(float(x) - cx, float(y) - cy);
        // The gaps multiply, so overlapping gaps darken further; at a gap's centre the factor is
        // 0.35 and at or beyond its radius it is 1.
        at(cell, x, y) *= 0.35f + 0.65f * std::min(d / radius, 1.0f);
      }
  }
  return cell;
}

// The droplets draw direction, distance, radius and intensity in that order from seed 45325.
Cell splatter_tip() {
  Cell cell(size_t(kSide) * kSide, 0.0f);
  Mulberry32 rng(45325);
  for (int drop = 0; drop < 90; ++drop) {
    const float direction = kTwoPi * rng.next();
    // pow(·, 0.6) pushes drops toward the outer part of the 217.6 px reach, and cubing r biases
    // radii toward the small end of 2..18.
    const float distance = 0.85f * 256 * std::pow(rng.next(), 0.6f);
    const float r = rng.next();
    const float radius = 2 + 16 * r * r * r;
    const float intensity = 0.5f + 0.5f * rng.next();
    const float cx = 256 + std::cos(direction) * distance;
    const float cy = 256 + std::sin(direction) * distance;
    // The box is clamped to the cell, so a drop near the edge is cut off, not wrapped.
    const int x0 = std::max(0, int(cx - radius) - 1),
              x1 = std::min(kSide - 1, int(cx + radius) + 1);
    const int y0 = std::max(0, int(cy - radius) - 1),
              y1 = std::min(kSide - 1, int(cy + radius) + 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float d = std::hypot(float(x) - cx, float(y) - cy);
        // Full intensity within 0.55 of the radius, then a smoothstep down to zero at the radius.
        const float value = intensity * (1 - smooth(clamp01((d / radius - 0.55f) / 0.45f)));
        at(cell, x, y) = std::max(at(cell, x, y), value);
      }
  }
  return cell;
}

// The per-pixel values u come row by row from seed 8294.
Cell rough_tip() {
  const Cell noise = smooth_noise(8293, 2);
  Mulberry32 rng(8294);
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // 215.04 px is 0.42 of 512; the edge sits at rho 0.55 + n/2 and fades over 0.25, and u
      // scales each pixel by 0.72 + 0.28·u for a rough fill.
      const float rho = distance_to_centre(x, y) / 215.04f;
      const float u = rng.next();
      at(cell, x, y) = (0.72f + 0.28f * u) *
                       (1 - smooth(clamp01((rho - (0.55f + at(noise, x, y) / 2)) / 0.25f)));
    }
  return cell;
}

Cell blob_tip() {
  const Cell noise = smooth_noise(45324, 3);
  Mulberry32 rng(45323);
  struct Disc {
    float x, y, radius;
  };
  std::array<Disc, 8> discs{};
  for (Disc& disc : discs) {
    // For draws in 0..1, centres lie within ±92.16 px of the middle and radii span 0.14..0.30 of
    // 512, about 72 to 154 px.
    disc.x = 256 + 0.36f * 512 * (rng.next() - 0.5f);
    disc.y = 256 + 0.36f * 512 * (rng.next() - 0.5f);
    disc.radius = (0.14f + 0.16f * rng.next()) * 512;
  }
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      float sum = 0;
      for (const Disc& disc : discs)
        sum += 1 - smooth(std::min(std::hypot(float(x) - disc.x, float(y) - disc.y) / disc.radius,
                                   1.0f));
      at(cell, x, y) = (0.55f + 0.45f * at(noise, x, y)) * smooth(clamp01((sum - 0.35f) / 0.75f));
    }
  return cell;
}

Cell canvas_grain() {
  const Cell noise = periodic_noise(51799, 64, 64);
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // 22 and 5 are whole periods across the cell, so the weave tiles; the max of the two warped
      // sine directions gives crossing threads, mapped to 0.3..0.85 before the 0.15 noise term.
      const float X = kTwoPi * float(x) / kSide, Y = kTwoPi * float(y) / kSide;
      const float weave = std::max(std::sin(22 * X + 0.6f * std::sin(5 * Y)),
                                   std::sin(22 * Y + 0.6f * std::sin(5 * X)));
      at(cell, x, y) = clamp01((weave * 0.5f + 0.5f) * 0.55f + 0.3f + 0.15f * at(noise, x, y));
    }
  return cell;
}

Cell speckle_grain() {
  // Every pixel starts at 0.18, the floor left between dots.
  Cell cell(size_t(kSide) * kSide, 0.18f);
  Mulberry32 rng(23020);
  for (int dot = 0; dot < 1500; ++dot) {
    const float r = rng.next();
    const float radius = 1 + 3 * r * r;
    const float intensity = 0.55f + 0.45f * rng.next();
    const float cx = 512 * rng.next(), cy = 512 * rng.next();
    const int reach = int(std::ceil(radius)) + 1;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = int(std::floor(cx)) + dx, py = int(std::floor(cy)) + dy;
        const float d = std::hypot(float(px) - cx, float(py) - cy);
        const float value = intensity * (1 - smooth(clamp01((d / radius - 0.3f) / 0.7f)));
        // Coordinates wrap, so a dot crossing an edge reappears on the far side and the grain
        // tiles: px = −2 becomes (−2 + 512) % 512 = 510.
        float& pixel = at(cell, (px % kSide + kSide) % kSide, (py % kSide + kSide) % kSide);
        pixel = std::max(pixel, value);
      }
  }
  return cell;
}

std::vector<uint8_t> pack_atlas(Cell (*cell_of)(int)) {
  std::vector<uint8_t> pixels(size_t(kAtlasWidth) * kAtlasHeight * 4);
  for (int k = 0; k < 8; ++k) {
    const Cell cell = cell_of(k);
    // Cell k lands at column (k % 4)·512 and row (k / 4)·512, so k = 5 sits at (512, 512).
    const size_t column = size_t(k % 4) * kCellSide, row = size_t(k / 4) * kCellSide;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Rounds to the nearest byte: 0.5 → lround(127.5) = 128.
        const uint8_t grey = uint8_t(std::lround(clamp01(at(cell, x, y)) * 255));
        uint8_t* p = &pixels[((row + size_t(y)) * kAtlasWidth + column + size_t(x)) * 4];
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
      }
  }
  return pixels;
}

}  // namespace

Cell smooth_noise(uint32_t seed, int passes) {
  Cell cell(size_t(kSide) * kSide);
  Mulberry32 rng(seed);
  // Fresh draws fill the cell row by row; each pass then blurs in place, with rows holding the
  // horizontal sums between the two halves.
  for (float& v : cell) v = rng.next();
  Cell rows(cell.size());
  for (int pass = 0; pass < passes; ++pass) {
    // A 5 × 5 mean is a horizontal then a vertical 5-tap sum over in-bounds pixels.
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        float sum = 0;
        for (int dx = std::max(0, x - 2); dx <= std::min(kSide - 1, x + 2); ++dx)
          sum += at(cell, dx, y);
        at(rows, x, y) = sum;
      }
    for (int y = 0; y < kSide; ++y) {
      const int y0 = std::max(0, y - 2), y1 = std::min(kSide - 1, y + 2);
      for (int x = 0; x < kSide; ++x) {
        // The divisor counts only in-bounds taps, so edges average fewer pixels instead of
        // counting zeros: at corner (0, 0) it is 3 × 3 = 9.
        const int width = std::min(kSide - 1, x + 2) - std::max(0, x - 2) + 1;
        float sum = 0;
        for (int dy = y0; dy <= y1; ++dy) sum += at(rows, x, dy);
        at(cell, x, y) = sum / float(width * (y1 - y0 + 1));
      }
    }
  }
  return cell;
}

Cell periodic_noise(uint32_t seed, uint32_t nx, uint32_t ny) {
  // A zero lattice size is raised to 1, and a 1 × 1 lattice yields a constant cell.
  nx = std::max(nx, 1u);
  ny = std::max(ny, 1u);
  std::vector<float> lattice(size_t(nx) * ny);
  Mulberry32 rng(seed);
  for (float& v : lattice) v = rng.next();
  Cell cell(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    const float fy = float(y) * float(ny) / kSide;
    // The index wraps with % ny, so the last strip interpolates back toward row 0 and the cell
    // tiles; ny = 4 maps y = 400 to fy 3.125, y0 3, y1 0.
    const uint32_t y0 = uint32_t(fy) % ny, y1 = (y0 + 1) % ny;
    const float ty = smooth(fy - std::floor(fy));
    for (int x = 0; x < kSide; ++x) {
      const float fx = float(x) * float(nx) / kSide;
      const uint32_t x0 = uint32_t(fx) % nx, x1 = (x0 + 1) % nx;
      const float tx = smooth(fx - std::floor(fx));
      const float top = std::lerp(lattice[y0 * nx + x0], lattice[y0 * nx + x1], tx);
      const float bottom = std::lerp(lattice[y1 * nx + x0], lattice[y1 * nx + x1], tx);
      at(cell, x, y) = std::lerp(top, bottom, ty);
    }
  }
  return cell;
}

Cell tip_cell(int k) {
  switch (k) {
    case 0:
      return pencil_tip();
    case 1:
      return sticky_tip();
    case 2:
      return watercolor_tip();
    case 3:
      return bristle_tip();
    case 4:
      return flat_tip();
    case 5:
      return splatter_tip();
    case 6:
      return rough_tip();
    // Any k outside 0..6, negatives included, yields the blob tip.
    default:
      return blob_tip();
  }
}

Cell paper_cell() {
  // Stand-in for a paper scan: soft tooth from wrapping value noise plus faint fibres, seeds
  // 7717 and 7718 (ours).
  const Cell tooth = periodic_fbm(7717, {{{64, 0.5f}, {32, 0.3f}, {128, 0.2f}}});
  const Cell fibres = periodic_noise(7718, 24, 160);
  Cell cell(size_t(kSide) * kSide);
  for (size_t p = 0; p < cell.size(); ++p)
    cell[p] = clamp01(0.8f + 0.35f * (tooth[p] - 0.5f) + 0.12f * (fibres[p] - 0.5f));
  return cell;
}

Cell grain_cell(int k) {
  // Declared before the switch because a case label may not jump past an initialised local; cases
  // that need their own locals open a block.
  Cell cell;
  switch (k) {
    case 0:
      return paper_cell();
    case 1:
      return canvas_grain();
    case 2:
      cell = periodic_fbm(16414, {{{128, 0.5f}, {64, 0.3f}, {32, 0.2f}}});
      // Stretches 0.3..0.7 to 0..1 and clips the rest.
      for (float& v : cell) v = clamp01((v - 0.3f) / 0.4f);
      return cell;
    case 3: {
      cell = periodic_fbm(45180, {{{4, 0.5f}, {8, 0.3f}, {16, 0.2f}}});
      const Cell n = periodic_noise(45181, 96, 96);
      for (size_t p = 0; p < cell.size(); ++p)
        cell[p] = clamp01(0.25f + 0.65f * smooth(clamp01((cell[p] - 0.38f) / 0.3f)) + 0.1f * n[p]);
      return cell;
    }
    case 4:
      return speckle_grain();
    case 5: {
      const Cell a = periodic_noise(61886, 12, 88), b = periodic_noise(61887, 48, 176);
      cell.resize(a.size());
      for (size_t p = 0; p < cell.size(); ++p)
        cell[p] = clamp01((0.7f * a[p] + 0.3f * b[p] - 0.28f) / 0.44f);
      return cell;
    }
    case 6:
      cell.resize(size_t(kSide) * kSide);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          // One dot per 32 px square: full value within radius 8, fading to the 0.06 floor at 11;
          // a pixel beside the centre gets 0.94 + 0.06 = 1.
          const float qx = float(x % 32) + 0.5f - 16, qy = float(y % 32) + 0.5f - 16;
          at(cell, x, y) = (1 - smooth(clamp01((std::hypot(qx, qy) - 8) / 3))) * 0.94f + 0.06f;
        }
      return cell;
    default: {
      static constexpr int kBayer[8][8] = {
          {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
          {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
          {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
          {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
      // Each table entry covers a 4 × 4 block and the table repeats every 32 px, 16 times across
      // the cell; entries scale to 0..1 by /63, and any k besides 0..6 lands here.
      cell.resize(size_t(kSide) * kSide);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          at(cell, x, y) = float(kBayer[(y / 4) % 8][(x / 4) % 8]) / 63;
      return cell;
    }
  }
}

std::vector<uint8_t> build_tip_atlas_pixels() {
  return pack_atlas(tip_cell);
}

std::vector<uint8_t> build_grain_atlas_pixels() {
  return pack_atlas(grain_cell);
}

// Same grey-to-RGBA packing as pack_atlas, for the single tiling paper cell.
std::vector<uint8_t> build_paper_pixels() {
  const Cell cell = paper_cell();
  std::vector<uint8_t> pixels(cell.size() * 4);
  for (size_t p = 0; p < cell.size(); ++p) {
    const uint8_t grey = uint8_t(std::lround(clamp01(cell[p]) * 255));
    pixels[p * 4] = pixels[p * 4 + 1] = pixels[p * 4 + 2] = grey;
    pixels[p * 4 + 3] = 255;
  }
  return pixels;
}

}  // namespace scrivel::atlas
