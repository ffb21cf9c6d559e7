// Nature brushes: rain, grass, snow, lightning and butterflies along a stroke, as one mesh with a
// colour per vertex. Rain and grass are built here; snow, lightning and butterflies are the
// themed shapes of `themes`. Like the circle particles, a pure function of the stored points,
// width, colour, opacity, settings, time and particle cap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/particles.h"

namespace scrivel::nature {

// Whether the mode is one of the mesh modes (not "twinkle" or "rise").
bool draws_mesh(ParticleMode mode);

// The mesh of a nature stroke at time t (into `mesh`, replaced). `opacity` is the effective
// opacity; the colour's own alpha multiplies it. Empty for the circle modes, fewer than two
// points, w ≤ 0 or cap 0.
void build_mesh(std::span<const StrokePoint> points, float time, float width,
                const Particles& settings, const Color& color, float opacity, uint32_t cap,
                particles::Workspace& workspace, Mesh<StrokeVertex>& mesh);

// Mesh pieces shared by the nature shapes.

// The colour with the given alpha.
StrokeVertex paint(const Color& color, float alpha);
// Each channel moved `amount` of the way toward white.
StrokeVertex toward_white(StrokeVertex paint, float amount);
// A vertex at (x, y) in the paint's colour; its index.
inline uint32_t add_vertex(Mesh<StrokeVertex>& mesh, float x, float y, const StrokeVertex& paint) {
  mesh.vertices.push_back({x, y, paint.r, paint.g, paint.b, paint.a});
  return uint32_t(mesh.vertices.size() - 1);
}
inline void add_triangle(Mesh<StrokeVertex>& mesh, uint32_t a, uint32_t b, uint32_t c) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// One shape being added: it is taken back whole if any of its vertices is not finite, so
// extreme settings lose that shape rather than send the renderer unusable geometry.
class Shape {
 public:
  explicit Shape(Mesh<StrokeVertex>& mesh);
  ~Shape();
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

 private:
  Mesh<StrokeVertex>& mesh_;
  size_t first_vertex_, first_index_;
};

}  // namespace scrivel::nature

namespace scrivel::themes {

// What a themed shape needs of its stroke.
struct Stroke {
  particles::Path path;
  float width = 0;
  const Particles* settings = nullptr;
  Color color;
  float alpha = 0;  // base alpha: opacity × colour alpha
  float phase = 0;
  uint32_t seed = 0;
  uint32_t count = 0;  // items, already capped
};

// Adds the snow flakes, lightning bolts or butterflies of the stroke to `mesh`.
void draw(Mesh<StrokeVertex>& mesh, const Stroke& stroke);

struct Point {
  float x = 0, y = 0;
};

// A soft disc: a centre and an inner ring of 28 vertices at radius r·core (with n > 0 lobes,
// waved by 1 + 0.2·cos(n·θ + lobe_phase)) in the colour, an outer ring at r fading to alpha 0.
void soft_blob(Mesh<StrokeVertex>& mesh, Point centre, float radius, float core, uint32_t lobes,
               double lobe_phase, const StrokeVertex& colour);

// A zigzag of eight points from `start` downward over about `length`; `age` enters the salts, so
// a flash and its after-image differ.
std::array<Point, 8> bolt_points(uint32_t seed, uint32_t age, Point start, float length);

// Each segment as a quad of the given width across it, without joins.
void polyline(Mesh<StrokeVertex>& mesh, std::span<const Point> points, float width,
              const StrokeVertex& colour);

}  // namespace scrivel::themes
