// Fill and stroke of stroke-shaped input, with the GLU tessellator filling the same outline as
// the peer. Compare the rows "Tess..._Ours" and "Tess..._Glu" of one run; absolute times depend on
// the machine.
#include "strokes/tessellator.h"

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <deque>
#include <vector>

namespace scrivel::tess {
namespace {

// The centre line of a hand-drawn stroke: a wavy run with a hairpin and a tight loop, sampled
// about every 2 px like pointer input.
std::vector<Point> stroke_centre_line() {
  std::vector<Point> line;
  double x = 40, y = 300, heading = 0;
  for (int i = 0; i < 160; ++i) {
    double turn = 0.05 * std::sin(i * 0.11);
    if (i >= 60 && i < 70) turn = std::numbers::pi / 10;    // hairpin: 180° in 10 samples
    if (i >= 110 && i < 130) turn = -std::numbers::pi / 8;  // a loop that crosses itself
    heading += turn;
    x += 2.2 * std::cos(heading);
    y += 2.2 * std::sin(heading);
    line.push_back({float(x), float(y)});
  }
  return line;
}

// A pressure envelope around the centre line: half-width following a pressure curve, offset
// along each point's normal, left side forwards and right side backwards. The inner side folds
// over itself at the hairpin and the loop, as real envelopes do at sharp turns.
std::vector<Point> envelope_outline(const std::vector<Point>& line) {
  std::vector<Point> left, right;
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    const Point a = line[i == 0 ? 0 : i - 1], b = line[i + 1 < n ? i + 1 : n - 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    const double t = double(i) / (n - 1);
    const double half_width =
        3 + 9 * std::sin(std::numbers::pi * t) * (0.8 + 0.2 * std::sin(9 * t));
    const double nx = -dy / length * half_width, ny = dx / length * half_width;
    left.push_back({float(line[i].x + nx), float(line[i].y + ny)});
    right.push_back({float(line[i].x - nx), float(line[i].y - ny)});
  }
  std::vector<Point> outline = left;
  outline.insert(outline.end(), right.rbegin(), right.rend());
  return outline;
}

// Hatching: twenty passes back and forth over the same 120 px, the heavy end of what one stroke
// gives (its envelope overlaps itself everywhere).
std::vector<Point> hatching_centre_line() {
  std::vector<Point> line;
  double x = 0, y = 0, direction = 1;
  for (int pass = 0; pass < 20; ++pass) {
    for (int i = 0; i < 80; ++i) {
      x += 1.5 * direction;
      y += 0.08 + 0.3 * std::sin(i * 0.2);
      line.push_back({float(x), float(y + 4 * std::sin(x * 0.05 + pass))});
    }
    direction = -direction;
  }
  return line;
}

std::vector<Point> outline_of(int input) {
  return envelope_outline(input == 0 ? stroke_centre_line() : hatching_centre_line());
}

// Argument 0: a typical stroke envelope; 1: the hatching envelope.
void BM_TessFillEnvelope_Ours(benchmark::State& state) {
  const std::vector<Point> outline = outline_of(int(state.range(0)));
  Workspace workspace;
  Mesh mesh;
  for (auto _ : state) {
    fill_polygon(outline, workspace, mesh);
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.counters["points"] = double(outline.size());
  state.counters["triangles"] = double(mesh.triangle_count());
  state.counters["vertices"] = double(mesh.vertex_count());
}
BENCHMARK(BM_TessFillEnvelope_Ours)->Arg(0)->Arg(1);

// GLU delivers triangles one vertex at a time through callbacks; they land in the same kind of
// mesh as ours so both sides do comparable work.
struct GluOutput {
  Mesh mesh;
  std::deque<std::array<GLdouble, 3>> combined;  // vertices GLU creates at crossings
};

void APIENTRY glu_begin(GLenum, void*) {}
void APIENTRY glu_end(void*) {}
void APIENTRY glu_edge_flag(GLboolean, void*) {}  // its presence makes GLU emit plain triangles
void APIENTRY glu_vertex(void* vertex, void* data) {
  auto* out = static_cast<GluOutput*>(data);
  const auto* xyz = static_cast<const GLdouble*>(vertex);
  out->mesh.indices.push_back(static_cast<uint32_t>(out->mesh.positions.size() / 2));
  out->mesh.positions.push_back(float(xyz[0]));
  out->mesh.positions.push_back(float(xyz[1]));
}
void APIENTRY glu_combine(GLdouble coords[3], void* [4], GLfloat[4], void** result, void* data) {
  auto* out = static_cast<GluOutput*>(data);
  out->combined.push_back({coords[0], coords[1], coords[2]});
  *result = out->combined.back().data();
}

using GluCallback = void(APIENTRY*)();

void BM_TessFillEnvelope_Glu(benchmark::State& state) {
  const std::vector<Point> outline = outline_of(int(state.range(0)));
  std::vector<std::array<GLdouble, 3>> coords;
  for (Point p : outline) coords.push_back({p.x, p.y, 0});
  GLUtesselator* tess = gluNewTess();
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0, 0, 1);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<GluCallback>(glu_begin));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<GluCallback>(glu_end));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<GluCallback>(glu_edge_flag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<GluCallback>(glu_vertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<GluCallback>(glu_combine));
  GluOutput out;
  for (auto _ : state) {
    out.mesh.clear();
    out.combined.clear();
    gluTessBeginPolygon(tess, &out);
    gluTessBeginContour(tess);
    for (auto& c : coords) gluTessVertex(tess, c.data(), c.data());
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    benchmark::DoNotOptimize(out.mesh.indices.data());
  }
  gluDeleteTess(tess);
  state.counters["points"] = double(outline.size());
  state.counters["triangles"] = double(out.mesh.triangle_count());
  state.counters["vertices"] = double(out.mesh.vertex_count());
}
BENCHMARK(BM_TessFillEnvelope_Glu)->Arg(0)->Arg(1);

void BM_TessStrokePolyline_Ours(benchmark::State& state) {
  const std::vector<Point> line =
      state.range(0) == 0 ? stroke_centre_line() : hatching_centre_line();
  StrokeStyle style;
  style.width = 8;
  style.tolerance = 0.25f;
  Workspace workspace;
  Mesh mesh;
  for (auto _ : state) {
    stroke_polyline(line, style, workspace, mesh);
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.counters["points"] = double(line.size());
  state.counters["triangles"] = double(mesh.triangle_count());
}
BENCHMARK(BM_TessStrokePolyline_Ours)->Arg(0)->Arg(1);

}  // namespace
}  // namespace scrivel::tess
