/*
 * GLSL ES 3.00 sources for the GL programs, built by joining shared macro pieces to each body
 * through string-literal concatenation and exported as ProgramSource entries that all_programs
 * lists. Drawing programs take canvas-space positions through the Camera block and pass them on,
 * so fragments outside clip_rect are discarded; they write premultiplied colour. Compositing
 * programs sample layer textures and do their per-layer math in the fragment shader. Present and
 * blur draw one full-target triangle from gl_VertexID alone, and the guide builds the canvas
 * rectangle the same way, so these three need no vertex attributes.
 */
#include "renderer/shaders.h"

namespace scrivel::shaders {
namespace {

// Pieces shared by several programs; adjacent string literals join them into one source.
#define SCRIVEL_GLSL_HEADER  \
  "#version 300 es\n"        \
  "precision highp float;\n" \
  "precision highp int;\n"

// view_proj maps canvas coordinates to clip space. clip_rect holds the canvas bounds as min x, min
// y, max x, max y, as outside_canvas reads them. Under std140 the block is a 64-byte mat4 followed
// by a vec4 at offset 64, 80 bytes in all, and the buffer bound to it must match.
#define SCRIVEL_GLSL_CAMERA           \
  "layout(std140) uniform Camera {\n" \
  "  mat4 view_proj;\n"               \
  "  vec4 clip_rect;\n"               \
  "};\n"

// Fragments past the canvas edge are dropped: any of the four signed edge distances below 0.
#define SCRIVEL_GLSL_CLIP                                                      \
  "bool outside_canvas(vec2 p) {\n"                                            \
  "  vec4 d = vec4(p.x - clip_rect.x, p.y - clip_rect.y, clip_rect.z - p.x,\n" \
  "                clip_rect.w - p.y);\n"                                      \
  "  return d.x < 0.0 || d.y < 0.0 || d.z < 0.0 || d.w < 0.0;\n"               \
  "}\n"

// Origin of cell k of a 4 × 2 atlas.
#define SCRIVEL_GLSL_ATLAS_CELL                                \
  "vec2 atlas_cell(float k) {\n"                               \
  "  return vec2(mod(k, 4.0) * 0.25, floor(k / 4.0) * 0.5);\n" \
  "}\n"

// Two triangles covering [-1, 1]²: (-1,-1), (1,-1), (1,1) and (1,1), (-1,1), (-1,-1). gl_VertexID
// 0 to 5 picks the corner, so each quad is drawn with six vertices and no corner buffer.
#define SCRIVEL_GLSL_QUAD_CORNERS                                                         \
  "const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),\n" \
  "                                 vec2(1.0, 1.0), vec2(-1.0, 1.0), vec2(-1.0, -1.0));\n"

// Under std140 these four scalars sit at offsets 0, 4, 8 and 12, giving 16 bytes. tint_rgb packs
// red in bits 0–7, green in 8–15 and blue in 16–23, as unpack_rgb reads it. mode only matters to
// the blend program.
#define SCRIVEL_GLSL_LAYER_PARAMS          \
  "layout(std140) uniform LayerParams {\n" \
  "  float opacity;\n"                     \
  "  uint mode;\n"                         \
  "  uint tint_rgb;\n"                     \
  "  float tint_strength;\n"               \
  "};\n"

// A triangle that covers the whole target.
#define SCRIVEL_GLSL_FULLSCREEN_VERTEX                                        \
  SCRIVEL_GLSL_HEADER                                                         \
  "void main() {\n"                                                           \
  "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n" \
  "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"                          \
  "}\n"

// Positions are canvas units. They are copied to v_canvas unchanged so the fragment shader can
// test them against clip_rect; colour arrives with straight alpha.
constexpr std::string_view kStrokeVertex = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
out vec2 v_canvas;
out vec4 v_color;
void main() {
  v_canvas = a_position;
  v_color = a_color;
  gl_Position = view_proj * vec4(a_position, 0.0, 1.0);
}
)";

// Premultiplies on output: a colour of (1, 0, 0, 0.5) is written as (0.5, 0, 0, 0.5).
constexpr std::string_view kStrokeFragment =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_CLIP R"(
in vec2 v_canvas;
in vec4 v_color;
out vec4 frag_color;
void main() {
  if (outside_canvas(v_canvas)) discard;
  frag_color = vec4(v_color.rgb * v_color.a, v_color.a);
}
)";

// a_grain is passed through for the grain fragment shader, which reads x as tile size in canvas
// px, y as grain strength, z as atlas cell and w as paper strength. Its alpha is colour alpha × (1
// − (1 − grain) × y) × mix(1, paper, w). For example, grain 0.5 at strength 1 halves alpha.
// Textures are sampled before any discard, which keeps implicit derivatives defined.
constexpr std::string_view kGrainVertex = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_grain;
out vec2 v_canvas;
out vec4 v_color;
out vec4 v_grain;
void main() {
  v_canvas = a_position;
  v_color = a_color;
  v_grain = a_grain;
  gl_Position = view_proj * vec4(a_position, 0.0, 1.0);
}
)";

// The tip atlas is declared as well so that grain and stamp programs share one texture layout.
constexpr std::string_view kGrainFragment =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_CLIP SCRIVEL_GLSL_ATLAS_CELL R"(
uniform sampler2D grain_atlas;
uniform sampler2D paper_texture;
uniform sampler2D tip_atlas;
in vec2 v_canvas;
in vec4 v_color;
in vec4 v_grain;
out vec4 frag_color;
void main() {
  float scale = max(v_grain.x, 0.001);
  vec2 origin = atlas_cell(floor(v_grain.z + 0.5));
  vec2 t1 = fract(v_canvas / scale);
  vec2 t2 = fract(v_canvas / (3.0 * scale));
  float g1 = texture(grain_atlas, origin + (0.008 + t1 * 0.984) * vec2(0.25, 0.5)).r;
  float g2 = texture(grain_atlas, origin + (0.008 + t2 * 0.984) * vec2(0.25, 0.5)).r;
  float paper = texture(paper_texture, v_canvas / 32.0).r;
  if (outside_canvas(v_canvas)) discard;
  float grain = 0.7 * g1 + 0.3 * g2;
  float grain_effect = 1.0 - (1.0 - grain) * v_grain.y;
  float canvas_effect = mix(1.0, paper, v_grain.w);
  float alpha = v_color.a * grain_effect * canvas_effect;
  if (alpha < 0.003) discard;
  frag_color = vec4(v_color.rgb * alpha, alpha);
}
)";

// a_disc.xy is the centre and a_disc.z the radius, so each disc is a 2r-wide quad. v_uv keeps the
// unscaled corner, so its length is the distance from the centre in radii.
constexpr std::string_view kCircleVertex =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_QUAD_CORNERS R"(
layout(location = 0) in vec4 a_disc;
layout(location = 1) in vec4 a_color;
out vec2 v_canvas;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec2 corner = kCorners[gl_VertexID];
  v_uv = corner;
  v_canvas = a_disc.xy + corner * a_disc.z;
  v_color = a_color;
  gl_Position = view_proj * vec4(v_canvas, 0.0, 1.0);
}
)";

// Outside the unit disc is cut. The last 15% of the radius fades out: at d = 0.925, smoothstep
// gives 0.5, so alpha is halved.
constexpr std::string_view kCircleFragment =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_CLIP R"(
in vec2 v_canvas;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main() {
  float d = length(v_uv);
  if (d > 1.0 || outside_canvas(v_canvas)) discard;
  float alpha = v_color.a * (1.0 - smoothstep(0.85, 1.0, d));
  frag_color = vec4(v_color.rgb * alpha, alpha);
}
)";

// Each corner is rotated by a_dab.w radians, then scaled by the radius a_dab.z, so the dab is a
// turned 2r square. v_uv maps it to [0, 1]². v_ribbon gives distance along the stroke (a_along
// plus the corner offset) and across it, in canvas px. v_seed hashes the dab centre into [0, 1).
// Because all six vertices share the centre, the flat outputs and the seed are the same across a
// dab.
constexpr std::string_view kStampVertex =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_QUAD_CORNERS R"(
layout(location = 0) in vec4 a_dab;       // centre, radius, rotation
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_coverage;  // pressure, grain scale, grain strength, hardness
layout(location = 3) in vec4 a_texture;   // canvas strength, grain mode, distort, squircle
layout(location = 4) in vec4 a_tip;       // grain code, tip index, erosion, tip strength
layout(location = 5) in float a_along;
out vec2 v_canvas;
out vec2 v_uv;
out vec2 v_ribbon;  // along, across
flat out vec4 v_color;
flat out vec4 v_coverage;
flat out vec4 v_texture;
flat out vec4 v_tip;
flat out float v_seed;
void main() {
  vec2 corner = kCorners[gl_VertexID];
  float c = cos(a_dab.w);
  float s = sin(a_dab.w);
  vec2 offset = vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y) * a_dab.z;
  v_canvas = a_dab.xy + offset;
  v_uv = corner * 0.5 + 0.5;
  v_ribbon = vec2(a_along + corner.x * a_dab.z, corner.y * a_dab.z);
  v_color = a_color;
  v_coverage = a_coverage;
  v_texture = a_texture;
  v_tip = a_tip;
  v_seed = fract(sin(dot(a_dab.xy, vec2(12.9898, 78.233))) * 43758.5453);
  gl_Position = view_proj * vec4(v_canvas, 0.0, 1.0);
}
)";

constexpr std::string_view kStampFragment =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_CLIP SCRIVEL_GLSL_ATLAS_CELL R"(
uniform sampler2D grain_atlas;
uniform sampler2D paper_texture;
uniform sampler2D tip_atlas;
in vec2 v_canvas;
in vec2 v_uv;
in vec2 v_ribbon;
flat in vec4 v_color;
flat in vec4 v_coverage;
flat in vec4 v_texture;
flat in vec4 v_tip;
flat in float v_seed;
out vec4 frag_color;
void main() {
  float pressure = v_coverage.x;
  float grain_scale = max(v_coverage.y, 0.001);
  float grain_strength = v_coverage.z;
  float hardness = v_coverage.w;
  float canvas_strength = v_texture.x;
  float grain_mode = v_texture.y;
  float k = v_texture.z;
  bool squircle = v_texture.w > 0.5;
  float grain_code = floor(v_tip.x + 0.5);
  float tip_index = floor(v_tip.y + 0.5);
  float erosion = v_tip.z;
  float tip_strength = v_tip.w;

  vec2 uv = v_uv;
  bool distorted_out = false;
  if (k > 0.001) {
    vec2 c = uv - 0.5;
    float angle = (v_seed - 0.5) * 3.1415 * k;
    float ca = cos(angle);
    float sa = sin(angle);
    c = vec2(ca * c.x - sa * c.y, sa * c.x + ca * c.y);
    float sx = mix(1.0 - 0.25 * k, 1.0 + 0.25 * k, fract(7.0 * v_seed));
    float sy = mix(1.0 - 0.25 * k, 1.0 + 0.25 * k, fract(13.0 * v_seed));
    c /= vec2(sx, sy);
    c.x += sin(5.0 * c.y + 31.0 * v_seed) * 0.07 * k;
    c.y += cos(4.0 * c.x + 41.0 * v_seed) * 0.07 * k;
    uv = c + 0.5;
    distorted_out = uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0;
  }

  // Ribbon mode repeats the tip every 160 canvas px along the stroke at any dab radius.
  vec2 tip_tile = tip_strength > 1.5
      ? vec2(fract(v_ribbon.x / 160.0), clamp(0.5 + v_ribbon.y / 160.0, 0.02, 0.98))
      : clamp(uv, 0.0, 1.0);
  float ink = texture(tip_atlas, atlas_cell(tip_index) + (0.015 + tip_tile * 0.97)
                                                             * vec2(0.25, 0.5)).r;
  vec2 grain_position = grain_code >= 8.0 ? v_ribbon : v_canvas;
  vec2 grain_tile = fract(grain_position / grain_scale);
  float g = texture(grain_atlas, atlas_cell(mod(grain_code, 8.0)) + (0.008 + grain_tile * 0.984)
                                                                       * vec2(0.25, 0.5)).r;
  float paper = texture(paper_texture, v_canvas / 24.0).r;

  if (distorted_out || outside_canvas(v_canvas)) discard;

  float shape;
  if (squircle) {
    vec2 q = abs(2.0 * uv - 1.0);
    float r = pow(q.x * q.x * q.x * q.x + q.y * q.y * q.y * q.y, 0.25);
    shape = 1.0 - smoothstep(0.72, 1.0, r);
  } else {
    vec2 centred = 2.0 * uv - 1.0;
    float rho = dot(centred, centred);
    float h = clamp(hardness, 0.01, 0.99);
    float dab = rho > 1.0 ? 0.0 : (rho <= h ? 1.0 - rho * (1.0 - h) / h : (1.0 - rho) * h / (1.0 - h));
    shape = rho > 1.0 ? 0.0 : dab * mix(1.0, ink, min(tip_strength, 1.0));
  }
  if (erosion > 0.001) {
    float t = erosion * (0.15 + 0.85 * g);
    shape *= smoothstep(t - 0.15, t + 0.15, shape);
  }
  if (shape < 0.005) discard;

  float density;
  if (grain_mode >= 0.5) {
    float t = mix(0.92, 0.05, pressure);
    float m = smoothstep(t - 0.12, t + 0.12, g);
    if (grain_mode >= 1.5) m *= m;
    density = m * mix(0.35, 1.0, pressure);
  } else {
    density = mix(0.1, 1.0, pressure * pressure) * mix(1.0, g, grain_strength);
  }
  float canvas_factor = mix(1.0, paper, canvas_strength * 0.3);
  float alpha = shape * density * canvas_factor * v_color.a;
  if (alpha < 0.002) discard;
  frag_color = vec4(v_color.rgb * alpha, alpha);
}
)";

// Positions are canvas units, and texture coordinates come per vertex from the caller, so any
// corner of the bitmap can be mapped anywhere.
constexpr std::string_view kImageVertex = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
out vec2 v_canvas;
out vec2 v_uv;
void main() {
  v_canvas = a_position;
  v_uv = a_uv;
  gl_Position = view_proj * vec4(a_position, 0.0, 1.0);
}
)";

// The bitmap is stored premultiplied, so its samples are scaled by the opacity as they are.
constexpr std::string_view kImageFragment =
    SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA SCRIVEL_GLSL_CLIP R"(
uniform sampler2D image_texture;
uniform float image_opacity;
in vec2 v_canvas;
in vec2 v_uv;
out vec4 frag_color;
void main() {
  vec4 color = texture(image_texture, v_uv);
  if (outside_canvas(v_canvas)) discard;
  frag_color = color * image_opacity;
}
)";

// Shared by the blit and layer-blend programs. It passes no canvas position, so layer textures are
// composited without the clip_rect test.
constexpr std::string_view kBlitVertex = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = view_proj * vec4(a_position, 0.0, 1.0);
}
)";

// Opacity scales all four premultiplied channels. Tinting un-premultiplies, mixes toward the tint,
// then premultiplies again; it is skipped at near-zero alpha to avoid dividing by zero. For
// example, (0.25, 0, 0, 0.5) tinted toward pure blue at 0.5 becomes straight (0.5, 0, 0), then
// (0.25, 0, 0.5) × 0.5 = (0.125, 0, 0.25, 0.5). mode is ignored here.
constexpr std::string_view kBlitFragment = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_LAYER_PARAMS R"(
uniform sampler2D layer_texture;
in vec2 v_uv;
out vec4 frag_color;
vec3 unpack_rgb(uint packed_rgb) {
  return vec3(float(packed_rgb & 255u), float((packed_rgb >> 8u) & 255u),
              float((packed_rgb >> 16u) & 255u)) / 255.0;
}
void main() {
  vec4 color = texture(layer_texture, v_uv) * opacity;
  if (tint_strength > 0.001 && color.a > 0.0001) {
    vec3 straight = mix(color.rgb / color.a, unpack_rgb(tint_rgb), tint_strength);
    color.rgb = straight * color.a;
  }
  frag_color = color;
}
)";

// The backdrop is fetched at gl_FragCoord, so its texture must line up pixel for pixel with the
// target, while the layer is sampled through v_uv. Both are un-premultiplied with a 1e-4 floor,
// blended by mode, then composed as sa(1−ba)cs + sa·ba·mixed + (1−sa)ba·cb, which stays
// premultiplied. With sa = 0.5 and ba = 1, this gives 0.5·mixed + 0.5·cb at alpha 1. Modes 0 and
// unlisted numbers pass the source through. Modes 5 and 10 pick by luminance, 22–25 mix hue,
// saturation and luminosity, and 11 is hard_light with its arguments swapped.
constexpr std::string_view kBlendFragment = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_LAYER_PARAMS R"(
uniform sampler2D layer_texture;
uniform sampler2D backdrop_texture;
in vec2 v_uv;
out vec4 frag_color;

float lum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
vec3 clip_color(vec3 c) {
  float l = lum(c);
  float n = min(min(c.r, c.g), c.b);
  float x = max(max(c.r, c.g), c.b);
  if (n < 0.0) c = l + (c - l) * l / max(l - n, 1e-6);
  if (x > 1.0) c = l + (c - l) * (1.0 - l) / max(x - l, 1e-6);
  return c;
}
vec3 set_lum(vec3 c, float l) { return clip_color(c + (l - lum(c))); }
float sat(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }
vec3 set_sat(vec3 c, float s) {
  float lo = min(min(c.r, c.g), c.b);
  float hi = max(max(c.r, c.g), c.b);
  return hi > lo ? (c - lo) * s / (hi - lo) : vec3(0.0);
}
float burn(float b, float s) {
  if (b >= 1.0) return 1.0;
  if (s <= 0.0) return 0.0;
  return 1.0 - min(1.0, (1.0 - b) / s);
}
float dodge(float b, float s) {
  if (b <= 0.0) return 0.0;
  if (s >= 1.0) return 1.0;
  return min(1.0, b / (1.0 - s));
}
float screen(float b, float s) { return b + s - b * s; }
float hard_light(float b, float s) { return s <= 0.5 ? 2.0 * b * s : screen(b, 2.0 * s - 1.0); }
float soft_light(float b, float s) {
  if (s <= 0.5) return b - (1.0 - 2.0 * s) * b * (1.0 - b);
  float d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(b);
  return b + (2.0 * s - 1.0) * (d - b);
}
float separable(uint m, float b, float s) {
  switch (m) {
    case 1u: return b * s;
    case 2u: return min(b, s);
    case 3u: return burn(b, s);
    case 4u: return clamp(b + s - 1.0, 0.0, 1.0);
    case 6u: return max(b, s);
    case 7u: return screen(b, s);
    case 8u: return dodge(b, s);
    case 9u: return min(1.0, b + s);
    case 11u: return hard_light(s, b);
    case 12u: return soft_light(b, s);
    case 13u: return hard_light(b, s);
    case 14u: return s <= 0.5 ? burn(b, 2.0 * s) : dodge(b, 2.0 * s - 1.0);
    case 15u: return clamp(b + 2.0 * s - 1.0, 0.0, 1.0);
    case 16u: return s <= 0.5 ? min(b, 2.0 * s) : max(b, 2.0 * s - 1.0);
    case 17u: return b + s >= 1.0 ? 1.0 : 0.0;
    case 18u: return abs(b - s);
    case 19u: return b + s - 2.0 * b * s;
    case 20u: return max(0.0, b - s);
    case 21u: return s <= 0.0 ? 1.0 : min(1.0, b / s);
    default: return s;
  }
}
vec3 blend(uint m, vec3 cb, vec3 cs) {
  if (m == 5u) return lum(cs) < lum(cb) ? cs : cb;
  if (m == 10u) return lum(cs) > lum(cb) ? cs : cb;
  if (m == 22u) return set_lum(set_sat(cs, sat(cb)), lum(cb));
  if (m == 23u) return set_lum(set_sat(cb, sat(cs)), lum(cb));
  if (m == 24u) return set_lum(cs, lum(cb));
  if (m == 25u) return set_lum(cb, lum(cs));
  return vec3(separable(m, cb.r, cs.r), separable(m, cb.g, cs.g), separable(m, cb.b, cs.b));
}
void main() {
  vec4 source = texture(layer_texture, v_uv) * opacity;
  vec4 backdrop = texelFetch(backdrop_texture, ivec2(gl_FragCoord.xy), 0);
  float sa = source.a;
  float ba = backdrop.a;
  vec3 cs = clamp(source.rgb / max(sa, 1e-4), 0.0, 1.0);
  vec3 cb = clamp(backdrop.rgb / max(ba, 1e-4), 0.0, 1.0);
  vec3 mixed = clamp(blend(mode, cb, cs), 0.0, 1.0);
  vec3 color = sa * (1.0 - ba) * cs + sa * ba * mixed + (1.0 - sa) * ba * cb;
  frag_color = vec4(color, sa + ba * (1.0 - sa));
}
)";

// Copies the composite texel for texel with no filtering, so the texture must be at least as large
// as the drawn surface.
constexpr std::string_view kPresentFragment = SCRIVEL_GLSL_HEADER R"(
uniform sampler2D composite_texture;
out vec4 frag_color;
void main() {
  frag_color = texelFetch(composite_texture, ivec2(gl_FragCoord.xy), 0);
}
)";

// One Gaussian pass along texel_dir, with a separate pass for each axis. The fixed −40..40 loop
// skips taps past ±taps, so more than 40 per side has no effect. Weights are divided by their
// total. Sigma 2 with 3 taps gives weights 1, 0.882, 0.607 and 0.325 per side, totalling about
// 4.628. uv comes from gl_FragCoord over the source size, so source and target must be the same
// size.
constexpr std::string_view kBlurFragment = SCRIVEL_GLSL_HEADER R"(
layout(std140) uniform BlurParams {
  vec2 texel_dir;
  float sigma;
  float taps;  // each side, at most 40
};
uniform sampler2D source_texture;
out vec4 frag_color;
void main() {
  vec2 size = vec2(textureSize(source_texture, 0));
  vec2 uv = gl_FragCoord.xy / size;
  float s = max(sigma, 0.1);
  int radius = int(taps);
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = -40; i <= 40; ++i) {
    if (i < -radius || i > radius) continue;
    float w = exp(-float(i * i) / (2.0 * s * s));
    sum += texture(source_texture, uv + texel_dir * float(i)) * w;
    total += w;
  }
  frag_color = sum / total;
}
)";

// Vertices 0 to 3 give corners (0,0), (1,0), (0,1) and (1,1), scaled to the canvas size in
// params.xy, so the guide covers exactly the canvas.
constexpr std::string_view kGuideVertex = SCRIVEL_GLSL_HEADER SCRIVEL_GLSL_CAMERA R"(
layout(std140) uniform Guide {
  vec4 params;    // canvas width, canvas height, spacing, mode
  vec4 symmetry;  // kind, radial branches, reserved, reserved
};
out vec2 v_canvas;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  v_canvas = corner * params.xy;
  gl_Position = view_proj * vec4(v_canvas, 0.0, 1.0);
}
)";

// scale is canvas px per screen pixel, taken from derivatives, so to_line is a screen-pixel
// distance to the nearest grid line at a multiple of spacing. Mode 1 draws thin lines, and mode 2
// draws dots where they cross. The pattern fades as lines crowd together: spacing 40 at scale 4 is
// 10 px apart, and smoothstep(5, 12, 10) ≈ 0.80 caps alpha near 0.068. Symmetry axes pass through
// the canvas centre: kind 1 vertical, kind 2 horizontal, kind 3 both, and 4 or more gives n radial
// lines (2–12) spaced π/n from vertical. The axes are composited over the pattern.
constexpr std::string_view kGuideFragment = SCRIVEL_GLSL_HEADER R"(
layout(std140) uniform Guide {
  vec4 params;
  vec4 symmetry;
};
in vec2 v_canvas;
out vec4 frag_color;
float line_distance(vec2 p, vec2 centre, float angle) {
  vec2 normal = vec2(-sin(angle), cos(angle));
  return abs(dot(p - centre, normal));
}
void main() {
  const float kPi = 3.14159265;
  float scale = 0.5 * (length(dFdx(v_canvas)) + length(dFdy(v_canvas)));
  scale = max(scale, 1e-6);
  float spacing = max(params.z, 1e-3);
  float mode = params.w;
  float coverage = 0.0;
  vec2 cell = v_canvas / spacing - 0.5;
  vec2 to_line = abs(cell - floor(cell + 0.5)) * spacing / scale;
  if (mode > 0.5 && mode < 1.5) {
    coverage = 1.0 - smoothstep(0.4, 1.2, min(to_line.x, to_line.y));
  } else if (mode > 1.5) {
    coverage = 1.0 - smoothstep(1.6, 2.6, length(to_line));
  }
  float pattern_alpha = coverage * 0.085 * smoothstep(5.0, 12.0, spacing / scale);
  vec4 color = vec4(0.0, 0.0, 0.0, pattern_alpha);

  float kind = symmetry.x;
  vec2 centre = params.xy * 0.5;
  float nearest = 1e9;
  if (kind > 0.5 && kind < 1.5) nearest = line_distance(v_canvas, centre, kPi * 0.5);
  if (kind > 1.5 && kind < 2.5) nearest = line_distance(v_canvas, centre, 0.0);
  if (kind > 2.5 && kind < 3.5) {
    nearest = min(line_distance(v_canvas, centre, kPi * 0.5), line_distance(v_canvas, centre, 0.0));
  }
  if (kind > 3.5) {
    int n = min(max(int(symmetry.y + 0.5), 2), 12);
    for (int k = 0; k < 12; ++k) {
      if (k >= n) break;
      nearest = min(nearest, line_distance(v_canvas, centre, kPi * 0.5 + kPi * float(k) / float(n)));
    }
  }
  float axis_alpha = (1.0 - smoothstep(0.6, 1.6, nearest / scale)) * 0.55;
  color = vec4(vec3(0.427, 0.78, 1.0) * axis_alpha, axis_alpha) + color * (1.0 - axis_alpha);
  if (color.a < 0.002) discard;
  frag_color = color;
}
)";

// gl_VertexID 0, 1 and 2 give p = (0,0), (2,0), (0,2), that is clip (−1,−1), (3,−1), (−1,3). This
// one triangle covers the whole [−1, 1] square, and the rest is clipped, so three vertices with no
// attributes fill the target.
constexpr std::string_view kFullscreenVertex = SCRIVEL_GLSL_FULLSCREEN_VERTEX;

}  // namespace

// Each pairs a label with vertex and fragment source. The blit vertex shader serves two programs,
// and the full-target triangle serves two others.
const ProgramSource kStroke{"Stroke Shader", kStrokeVertex, kStrokeFragment};
const ProgramSource kGrainStroke{"Grain Stroke Shader", kGrainVertex, kGrainFragment};
const ProgramSource kCircleInstanced{"Circle Instanced Shader", kCircleVertex, kCircleFragment};
const ProgramSource kStampTextured{"Stamp Textured Shader", kStampVertex, kStampFragment};
const ProgramSource kImage{"Image Shader", kImageVertex, kImageFragment};
const ProgramSource kBlit{"Blit Shader", kBlitVertex, kBlitFragment};
const ProgramSource kLayerBlend{"Layer Blend Shader", kBlitVertex, kBlendFragment};
const ProgramSource kPresent{"Present Shader", kFullscreenVertex, kPresentFragment};
const ProgramSource kBlur{"Blur Shader", kFullscreenVertex, kBlurFragment};
const ProgramSource kGuide{"Guide Shader", kGuideVertex, kGuideFragment};

// kAll has static storage, so the returned span stays valid after the call. It holds each
// ProgramSource defined above exactly once.
std::span<const ProgramSource* const> all_programs() {
  static constexpr const ProgramSource* kAll[] = {
      &kStroke, &kGrainStroke, &kCircleInstanced, &kStampTextured, &kImage,
      &kBlit,   &kLayerBlend,  &kPresent,         &kBlur,          &kGuide};
  return kAll;
}

}  // namespace scrivel::shaders
