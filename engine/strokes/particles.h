// Particle brushes: small animated things scattered along a stroke instead of the stroke itself.
// The modes "twinkle" and "rise" are drawn as circles (this unit); the nature modes as one mesh
// (`nature.h`). Both share the quantities of one stroke here: arc-length sampling, the stroke's
// wrapping seed, per-item keys and the motion phase.
//
// Everything is a pure function of the stored points, the effective width, colour and opacity,
// the settings, the time and the particle cap: rebuilding at the same time gives the same
// picture, and the motion repeats every 2/speed seconds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel::particles {

// At most this many particles (drops, blades, flakes, bolts, butterflies) per stroke copy, so that
// settings from outside cannot multiply the work of a frame; the low-memory class halves it.
inline constexpr uint32_t kCap = 600;
inline constexpr uint32_t kLowMemoryCap = 300;

inline uint32_t cap_for(bool low_memory) {
  return low_memory ? kLowMemoryCap : kCap;
}

// A point of the path at some arc length: position, pressure (0..1), the unit direction of its
// segment and that direction turned left.
struct Sample {
  float x = 0, y = 0, pressure = 0;
  float dx = 1, dy = 0, nx = 0, ny = 1;
};

// The points with their arc lengths; `arcs` is caller-owned scratch.
struct Path {
  std::span<const StrokePoint> points;
  std::span<const float> arcs;
  float length = 0;
};

// Fills `arcs` with the arc length at each point. The path's length is not finite when a point
// is not, which the builders take as "draw nothing".
Path measure(std::span<const StrokePoint> points, std::vector<float>& arcs);

// Linear interpolation on the segment holding arc length s (clamped to the path); a segment
// shorter than 1e-6 gives the normal (0, 1).
Sample sample(const Path& path, float s);

// The same for arc lengths that grow from call to call (items stratified along the path): the
// search goes on from `segment`, which starts at 0.
Sample sample_onward(const Path& path, float s, size_t& segment);

// round(73·x0 + 137·y0) of the first point taken modulo 2^32 (wrapping, unlike the saturating
// seed of the dab builders: stored drawings depend on each).
uint32_t stroke_seed(const StrokePoint& first);

// The key of item i: (seed + 7919·i)·0x9E3779B9, wrapping.
inline uint32_t item_key(uint32_t seed, uint32_t index) {
  return (seed + 7919u * index) * 0x9E3779B9u;
}

// fract(t·speed/2): where the stroke is in its motion period; a speed that is not positive and
// finite holds it at 0.
float phase(float time, float speed);

// The lifetime setting as used: at least 0.05 s, 0.05 when not finite.
float life_span(float lifetime);

// Lives of one item per motion period: max(round(2/(L'·jitter)), 1).
uint32_t lives_per_period(float life, float jitter);

// The per-life salt of a draw that changes with each life q.
inline uint32_t life_salt(uint32_t life, uint32_t offset) {
  return life * 0x85EBCA6Bu + offset;
}

// The number of items of the nature modes: `count`, or round(len/w·density), within 1..cap.
uint32_t nature_count(const Particles& settings, float length, float width, uint32_t cap);

// Appends up to three circles for one particle at (x, y): a halo when `glow` > 0, the core, and a
// whitened highlight when sparkle > 0.3. Nothing below radius 0.05 or for non-finite values.
void emit(std::vector<CircleInstance>& out, const Color& color, float glow, float x, float y,
          float radius, float alpha, float sparkle);

struct Workspace {
  std::vector<float> arcs;
};

// The circles of a "twinkle" or "rise" stroke at time t (into `out`, replaced). `opacity` is the
// effective opacity; the colour's own alpha multiplies it. Nothing for other modes, fewer than
// two points, w ≤ 0 or cap 0.
void build_instances(std::span<const StrokePoint> points, float time, float width,
                     const Particles& settings, const Color& color, float opacity, uint32_t cap,
                     Workspace& workspace, std::vector<CircleInstance>& out);

// How far the effect can paint beyond the stroke's points, in effective widths.
float reach(const Particles& settings);

}  // namespace scrivel::particles
