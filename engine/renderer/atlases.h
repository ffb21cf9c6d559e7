// The tip atlas, the grain atlas and the canvas paper texture, generated deterministically
// when the renderer first draws a grain or stamp item. Atlases are 4 × 2 cells of 512 × 512 in
// one 2048 × 1024 RGBA picture; each cell holds a grey value in r, g and b with alpha 255.
#pragma once

#include <cstdint>
#include <vector>

namespace scrivel::atlas {

inline constexpr uint32_t kCellSide = 512;
inline constexpr uint32_t kAtlasWidth = 2048, kAtlasHeight = 1024;
inline constexpr uint32_t kPaperSide = 512;

// One 512 × 512 cell of grey values in 0..1, row by row.
using Cell = std::vector<float>;

// 512 × 512 mulberry32 values, then `passes` rounds of a 5 × 5 mean over in-bounds pixels.
Cell smooth_noise(uint32_t seed, int passes);
// Value noise on a wrapping nx × ny lattice of mulberry32 values, smoothstep-interpolated.
Cell periodic_noise(uint32_t seed, uint32_t nx, uint32_t ny);

// Tip source k (0 pencil, 1 sticky, 2 watercolor, 3 bristle, 4 flat, 5 splatter, 6 rough,
// 7 blob) and grain source k (0 paper, 1 canvas, 2 noise, 3 blotch, 4 speckle, 5 fibers,
// 6 halftone, 7 bayer).
Cell tip_cell(int k);
Cell grain_cell(int k);
// The paper surface as grey values, 512 × 512; it tiles.
Cell paper_cell();

std::vector<uint8_t> build_tip_atlas_pixels();
std::vector<uint8_t> build_grain_atlas_pixels();
std::vector<uint8_t> build_paper_pixels();

}  // namespace scrivel::atlas
