// Particle and nature brushes: what each mode draws at a time, the counts, lives and phases that
// decide it, the caps on settings from outside, and how the engine bakes or animates them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "brush_fixture.h"
#include "data/random.h"
#include "engine_harness.h"
#include "strokes/nature.h"
#include "strokes/particles.h"
#include "strokes/stroke_builder.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

using testing_support::EngineHarness;
using testing_support::FakeRenderer;
using testing_support::parse_brush_render;

constexpr Color kRed{1, 0, 0, 1};
// Stroke width; the radii, heights and spacings checked below scale with it.
constexpr float kWidth = 10;

// A straight stroke of `n` points from (100, 300), 10 px apart.
std::vector<StrokePoint> line(int n = 41) {
  std::vector<StrokePoint> points;
  // 41 points give a 400 px path from x 100 to 500 at y 300, with pressure 0.5 everywhere.
  for (int i = 0; i < n; ++i) points.push_back({100 + 10.0f * float(i), 300, 0.5f, 0, 0});
  return points;
}

// The catalogue's looks, one per mode.
Particles stardust() {
  return {.mode = ParticleMode::Twinkle,
          .density = 2.5f,
          .spread = 1,
          .size = 0.22f,
          .sizeJitter = 0.7f,
          .lifetime = 0.7f,
          .twinkle = 0.85f,
          .sway = 0.08f,
          .glow = 0.35f,
          .trail = 0.4f,
          .count = 60,
          .floor = 0.12f};
}
Particles embers() {
  return {.mode = ParticleMode::Rise,
          .density = 2,
          .spread = 0.25f,
          .size = 0.22f,
          .sizeJitter = 0.5f,
          .lifetime = 1,
          .rise = 3.5f,
          .sway = 0.35f,
          .glow = 0.45f,
          .trail = 0.3f,
          .count = 40,
          .floor = 0.15f};
}
Particles nature_look(ParticleMode mode) {
  return {.mode = mode,
          .density = 1,
          .spread = 1,
          .size = 0.4f,
          .sizeJitter = 0.4f,
          .lifetime = 0.7f,
          .rise = 14,
          .sway = 0.3f,
          .count = 12,
          .wind = 0.3f};
}

// Circle modes fill circles and nature modes the mesh; empty holds only when neither has output.
struct Drawn {
  std::vector<CircleInstance> circles;
  Mesh<StrokeVertex> mesh;
  bool empty() const { return circles.empty() && mesh.indices.empty(); }
};

// A fresh Workspace each call and the builder chosen by draws_mesh, so each draw depends only on
// its arguments.
Drawn draw(const Particles& settings, float time, std::span<const StrokePoint> points,
           float width = kWidth, uint32_t cap = particles::kCap, float opacity = 1) {
  Drawn out;
  particles::Workspace workspace;
  if (nature::draws_mesh(settings.mode))
    nature::build_mesh(points, time, width, settings, kRed, opacity, cap, workspace, out.mesh);
  else
    particles::build_instances(points, time, width, settings, kRed, opacity, cap, workspace,
                               out.circles);
  return out;
}

Drawn draw(const Particles& settings, float time) {
  return draw(settings, time, line());
}

// Exact float equality of every field, unused included, and of the indices; used both to prove
// pictures identical and to tell them apart.
bool same(const Drawn& a, const Drawn& b) {
  const auto circle_bits = [](const Drawn& d) {
    std::vector<float> out;
    for (const CircleInstance& c : d.circles)
      out.insert(out.end(), {c.x, c.y, c.radius, c.unused, c.r, c.g, c.b, c.a});
    return out;
  };
  const auto vertex_bits = [](const Drawn& d) {
    std::vector<float> out;
    for (const StrokeVertex& v : d.mesh.vertices)
      out.insert(out.end(), {v.x, v.y, v.r, v.g, v.b, v.a});
    return out;
  };
  return circle_bits(a) == circle_bits(b) && vertex_bits(a) == vertex_bits(b) &&
         a.mesh.indices == b.mesh.indices;
}

// Also fails when an index points past the vertices.
bool all_finite(const Drawn& d) {
  for (const CircleInstance& c : d.circles)
    for (float v : {c.x, c.y, c.radius, c.r, c.g, c.b, c.a})
      if (!std::isfinite(v)) return false;
  for (const StrokeVertex& v : d.mesh.vertices)
    for (float f : {v.x, v.y, v.r, v.g, v.b, v.a})
      if (!std::isfinite(f)) return false;
  for (uint32_t index : d.mesh.indices)
    if (index >= d.mesh.vertices.size()) return false;
  return true;
}

const ParticleMode kAllModes[] = {
    ParticleMode::Twinkle, ParticleMode::Rise,      ParticleMode::Rain,       ParticleMode::Grass,
    ParticleMode::Snow,    ParticleMode::Lightning, ParticleMode::Butterflies};

// kParticleModeNames is indexed by the enum's value.
std::string name(ParticleMode mode) {
  return std::string(kParticleModeNames[size_t(mode)]);
}

Particles look_of(ParticleMode mode) {
  if (mode == ParticleMode::Twinkle) return stardust();
  if (mode == ParticleMode::Rise) return embers();
  return nature_look(mode);
}

// The time at which item i of a stroke starting at `first` is at `age` (0..1) of one of its
// lives, given its lives per period; speed 1 (period 2 s).
float time_at_age(const StrokePoint& first, uint32_t index, uint32_t lives, float age) {
  const uint32_t key = particles::item_key(particles::stroke_seed(first), index);
  // The time lands on the age asked for only while this salt is the one the builders use for the
  // phase offset.
  const float offset = salted_hash(key, 0x0BD794D6u);
  // ph = offset + φ·lives; the first life boundary after the offset is 1.
  const float phi = (1 - offset + age) / float(lives);
  return 2 * phi;
}

TEST(ParticlesTest, NothingIsDrawnWithoutTwoPointsWidthOrCap) {
  const std::vector<StrokePoint> one = {line()[0]};
  struct Case {
    const char* what;
    std::span<const StrokePoint> points;
    float width;
    uint32_t cap;
  };
  const std::vector<StrokePoint> points = line();
  const Case cases[] = {
      {"one point", one, kWidth, particles::kCap},
      {"no points", {}, kWidth, particles::kCap},
      {"zero width", points, 0, particles::kCap},
      {"negative width", points, -3, particles::kCap},
      {"NaN width", points, std::numeric_limits<float>::quiet_NaN(), particles::kCap},
      {"cap 0", points, kWidth, 0}};
  for (const ParticleMode mode : kAllModes) {
    // A baseline: each look draws something at time 0 on the full line, so an empty result in a
    // case comes from that case alone.
    ASSERT_FALSE(draw(look_of(mode), 0).empty()) << name(mode);
    for (const Case& c : cases)
      EXPECT_TRUE(draw(look_of(mode), 0, c.points, c.width, c.cap).empty())
          << name(mode) << ": " << c.what;
  }
}

// Both builders run for every mode; each must leave its output empty for the other kind's modes.
TEST(ParticlesTest, ACircleModeDrawsNoMeshAndANatureModeNoCircles) {
  for (const ParticleMode mode : kAllModes) {
    Mesh<StrokeVertex> mesh;
    std::vector<CircleInstance> circles;
    particles::Workspace workspace;
    const std::vector<StrokePoint> points = line();
    nature::build_mesh(points, 0, kWidth, look_of(mode), kRed, 1, particles::kCap, workspace, mesh);
    particles::build_instances(points, 0, kWidth, look_of(mode), kRed, 1, particles::kCap,
                               workspace, circles);
    EXPECT_EQ(mesh.indices.empty(), !nature::draws_mesh(mode)) << name(mode);
    EXPECT_EQ(circles.empty(), nature::draws_mesh(mode)) << name(mode);
  }
}

TEST(ParticlesTest, SameTimeSamePictureOtherTimeOtherPictureSpeedZeroFrozen) {
  for (const ParticleMode mode : kAllModes) {
    const Particles look = look_of(mode);
    const Drawn first = draw(look, 0.75f);
    // A workspace that built another stroke in between changes nothing.
    Drawn again;
    // Both passes build into the same Drawn; again equals first only if the builders replace their
    // output rather than append to it, and keep nothing in the workspace from the 7-point stroke.
    particles::Workspace used;
    const std::vector<StrokePoint> other = line(7);
    const std::vector<StrokePoint> points = line();
    for (int pass = 0; pass < 2; ++pass) {
      const auto& build_points = pass == 0 ? other : points;
      if (nature::draws_mesh(mode))
        nature::build_mesh(build_points, 0.75f, kWidth, look, kRed, 1, particles::kCap, used,
                           again.mesh);
      else
        particles::build_instances(build_points, 0.75f, kWidth, look, kRed, 1, particles::kCap,
                                   used, again.circles);
    }
    EXPECT_TRUE(same(first, again)) << name(mode);
    // The motion repeats every 2/speed seconds.
    EXPECT_TRUE(same(draw(look, 0.75f + 2), first)) << name(mode);
    // Lightning changes by steps of a twelfth of the period: the flash, then its after-image.
    EXPECT_FALSE(same(draw(look, mode == ParticleMode::Lightning ? 0.25f : 0.9f), draw(look, 0.0f)))
        << name(mode);

    Particles still = look;
    still.speed = 0;
    // Speed 0 and NaN speed both freeze the picture at any time.
    EXPECT_TRUE(same(draw(still, 0), draw(still, 3.7f))) << name(mode);
    still.speed = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(same(draw(still, 0), draw(still, 3.7f))) << name(mode);
  }
}

TEST(ParticlesTest, CountSetsTheParticlesAndTheTrailTakesOneForTheHead) {
  // Without glow and sparkle each particle is exactly one circle.
  Particles p = stardust();
  p.glow = 0;
  p.twinkle = 0;
  p.trail = 0;
  // count overrides density: exactly 60 circles.
  EXPECT_EQ(draw(p, 0.3f).circles.size(), 60u);
  p.trail = 0.4f;
  // 59 trail particles, then the head: core and highlight.
  const Drawn comet = draw(p, 0.3f);
  // The trail keeps 59 of the 60 particles; the last becomes the head, drawn as core then
  // highlight, with no halo since glow is 0.
  ASSERT_EQ(comet.circles.size(), 59u + 2u);
  // At pressure 0.5 the core radius is 10·0.22·2.2·0.8 = 3.872, and the highlight is 0.45 of it,
  // 1.742.
  EXPECT_FLOAT_EQ(comet.circles[59].radius, kWidth * p.size * 2.2f * (0.6f + 0.4f * 0.5f));
  EXPECT_FLOAT_EQ(comet.circles[60].radius, 0.45f * comet.circles[59].radius);

  // The same counts from density: one per w/density along the 400 px path, at most the cap.
  p.count.reset();
  p.trail = 0;
  p.density = 2.5f;
  // With count reset, density sets the spacing: one particle per kWidth/density = 4 px over 400 px
  // gives 100.
  EXPECT_EQ(draw(p, 0.3f).circles.size(), 100u);
  p.density = 1000;
  EXPECT_EQ(draw(p, 0.3f).circles.size(), particles::kCap);
  EXPECT_EQ(draw(p, 0.3f, line(), kWidth, particles::kLowMemoryCap).circles.size(),
            particles::kLowMemoryCap);
  // Zero density still gives one particle rather than none.
  p.density = 0;  // still one particle
  EXPECT_EQ(draw(p, 0.3f).circles.size(), 1u);
}

TEST(ParticlesTest, TheCometHeadRunsAlongThePathOncePerPeriod) {
  struct Case {
    float time, x;
  };
  // The head covers the 400 px over the 2 s period, x = 100 + 200·t, and is back at the start at t
  // = 2.
  const Case cases[] = {{0, 100}, {1, 300}, {0.5f, 200}, {2, 100}};
  for (const ParticleMode mode : {ParticleMode::Twinkle, ParticleMode::Rise}) {
    const Particles p = look_of(mode);
    for (const Case& c : cases) {
      const Drawn d = draw(p, c.time);
      // The head is drawn last: halo, core, highlight.
      ASSERT_GE(d.circles.size(), 3u);
      // Second to last is the core; the highlight comes after it.
      const CircleInstance& core = d.circles[d.circles.size() - 2];
      EXPECT_NEAR(core.x, c.x, 1e-3) << name(mode) << " at " << c.time;
      EXPECT_FLOAT_EQ(core.y, 300);
      EXPECT_FLOAT_EQ(core.a, 1);
    }
  }
}

TEST(ParticlesTest, EmitAddsHaloCoreAndHighlight) {
  struct Case {
    float glow, radius, sparkle;
    std::vector<float> radii;
  };
  // A halo at three times the radius when glow is above 0, a highlight at 0.45 of it when sparkle
  // is above 0; a radius of 0.049 or NaN draws nothing at all.
  const Case cases[] = {
      {0, 2, 0, {2}},           {0.5f, 2, 0, {6, 2}},
      {0, 2, 0.31f, {2, 0.9f}}, {1, 2, 1, {6, 2, 0.9f}},
      {1, 0.049f, 1, {}},       {1, std::numeric_limits<float>::quiet_NaN(), 1, {}}};
  for (const Case& c : cases) {
    std::vector<CircleInstance> out;
    particles::emit(out, Color{0.5f, 0, 1, 1}, c.glow, 10, 20, c.radius, 0.8f, c.sparkle);
    std::vector<float> radii;
    for (const CircleInstance& circle : out) radii.push_back(circle.radius);
    ASSERT_EQ(radii.size(), c.radii.size()) << c.glow << " " << c.radius << " " << c.sparkle;
    for (size_t i = 0; i < radii.size(); ++i) EXPECT_FLOAT_EQ(radii[i], c.radii[i]);
  }
  std::vector<CircleInstance> out;
  // Glow 2 is clamped to 1 for the halo's alpha. The highlight moves the colour 85% of the way to
  // white, r 0.5 → 0.925 and g 0 → 0.85, with alpha 0.8·0.5.
  particles::emit(out, Color{0.5f, 0, 1, 1}, 2, 10, 20, 2, 0.8f, 0.5f);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FLOAT_EQ(out[0].a, 0.4f);  // halo: min(glow, 1)·a/2
  EXPECT_FLOAT_EQ(out[2].r, 0.5f + 0.85f * 0.5f);
  EXPECT_FLOAT_EQ(out[2].g, 0.85f);
  EXPECT_FLOAT_EQ(out[2].a, 0.4f);
}

TEST(ParticlesTest, ARiseParticleFadesInOverTheFirstFivePercentOfALife) {
  // count 1 and no glow, so the first circle is the spark's core.
  Particles p{
      .mode = ParticleMode::Rise, .density = 1, .size = 0.5f, .lifetime = 1, .rise = 3, .count = 1};
  const std::vector<StrokePoint> points = line();
  const uint32_t key = particles::item_key(particles::stroke_seed(points[0]), 0);
  // Repeats the spark's lifetime jitter, 0.7 to 1.3 times a life of 1, to get its lives per period
  // for time_at_age.
  const uint32_t lives =
      particles::lives_per_period(1, 0.7f + 0.6f * salted_hash(key, 0x85EBCA6Bu));
  for (const float age : {0.002f, 0.01f, 0.025f, 0.05f, 0.5f}) {
    const Drawn d = draw(p, time_at_age(points[0], 0, lives, age), points);
    // Without glow the core comes first (a highlight follows while the spark is young).
    ASSERT_GE(d.circles.size(), 1u) << age;
    // Fade-in over the first 5% times the fade-out: at age 0.025 alpha is 0.5·0.975^1.2 ≈ 0.485.
    // The rise below reaches kWidth·rise = 30 px; at age 0.5 the spark is 30·0.75 = 22.5 px above
    // y 300.
    const float expected = std::min(age / 0.05f, 1.0f) * std::pow(1 - age, 1.2f);
    EXPECT_NEAR(d.circles[0].a, expected, 2e-3) << age;
    // It rises with ease-out from its place on the path.
    EXPECT_NEAR(d.circles[0].y, 300 - kWidth * 3 * (1 - (1 - age) * (1 - age)), 0.05f) << age;
  }
}

TEST(ParticlesTest, RainFallsWithTheWindAndSplashesInTheLastPartOfALife) {
  Particles p = nature_look(ParticleMode::Rain);
  p.count = 1;
  p.wind = 0;
  p.sizeJitter = 0;
  const std::vector<StrokePoint> points = line();
  const uint32_t key = particles::item_key(particles::stroke_seed(points[0]), 0);
  // Rain's jitter spans 0.75 to 1.25 of the life span.
  const uint32_t lives = particles::lives_per_period(particles::life_span(p.lifetime),
                                                     0.75f + 0.5f * salted_hash(key, 0x85EBCA6Bu));
  struct Case {
    float age;
    size_t vertices;  // 7 for a falling streak, 3 octagons of 9 for a splash
  };
  // Between ages 0.77 and 0.79 the streak gives way to the splash.
  for (const Case& c : {Case{0.3f, 7}, Case{0.77f, 7}, Case{0.79f, 27}, Case{0.95f, 27}}) {
    const Drawn d = draw(p, time_at_age(points[0], 0, lives, c.age), points);
    EXPECT_EQ(d.mesh.vertices.size(), c.vertices) << c.age;
    if (c.vertices != 7) continue;
    // Without wind the streak is vertical: its tail (alpha 0) and tip share x.
    const auto tail = std::find_if(d.mesh.vertices.begin(), d.mesh.vertices.end(),
                                   [](const StrokeVertex& v) { return v.a == 0; });
    ASSERT_NE(tail, d.mesh.vertices.end());
    const float min_x =
        std::min_element(d.mesh.vertices.begin(), d.mesh.vertices.end(), [](auto& a, auto& b) {
          return a.x < b.x;
        })->x;
    const float max_x =
        std::max_element(d.mesh.vertices.begin(), d.mesh.vertices.end(), [](auto& a, auto& b) {
          return a.x < b.x;
        })->x;
    EXPECT_NEAR(tail->x, (min_x + max_x) / 2, 1e-3) << c.age;
  }
  // With wind the tail trails up-wind.
  p.wind = 1;
  const Drawn windy = draw(p, time_at_age(points[0], 0, lives, 0.6f), points);
  ASSERT_EQ(windy.mesh.vertices.size(), 7u);
  // Vertices 1 and 4 are the streak's tail and tip.
  const StrokeVertex& tail = windy.mesh.vertices[1];
  const StrokeVertex& tip = windy.mesh.vertices[4];
  EXPECT_LT(tail.x, tip.x);
  EXPECT_NEAR(tip.x - tail.x, tip.y - tail.y, 1e-3);  // 45°
}

// A blade is 14 vertices; it is skipped when its height, height_factor·rise, falls below a
// threshold between 0.49 and 0.51 px, when its width, width_factor·size, falls below one between
// 0.049 and 0.051 px, or when rise is negative.
TEST(ParticlesTest, GrassSkipsBladesTooLowOrTooThin) {
  const std::vector<StrokePoint> points = line();
  const uint32_t key = particles::item_key(particles::stroke_seed(points[0]), 0);
  Particles p{
      .mode = ParticleMode::Grass, .density = 1, .size = 1, .lifetime = 1, .rise = 5, .count = 1};
  // The blade's height and width factors of its key, at the sampled pressure 0.5.
  const float height_factor =
      kWidth * (0.55f + 0.45f * salted_hash(key, 0x17AF29ACu)) * (0.65f + 0.35f * 0.5f);
  const float width_factor = kWidth * (0.75f + 0.5f * salted_hash(key, 0x9D9AF417u));
  struct Case {
    float rise, size;
    bool drawn;
  };
  const Case cases[] = {{0.51f / height_factor, 1, true},
                        {0.49f / height_factor, 1, false},
                        {5, 0.051f / width_factor, true},
                        {5, 0.049f / width_factor, false},
                        {-5, 1, false}};
  for (const Case& c : cases) {
    p.rise = c.rise;
    p.size = c.size;
    const Drawn d = draw(p, 0.2f, points);
    EXPECT_EQ(d.mesh.vertices.size(), c.drawn ? 14u : 0u) << c.rise << " " << c.size;
  }
  // A blade grows upward from its root and narrows to its tip.
  p.rise = 5;
  p.size = 1;
  p.sway = 0;
  p.wind = 0;
  const Drawn d = draw(p, 0.2f, points);
  ASSERT_EQ(d.mesh.vertices.size(), 14u);
  // Vertex 0 sits at the root; 12 and 13 meet at the tip, which must stand more than half the
  // blade's height above it.
  EXPECT_LT(d.mesh.vertices[12].y, d.mesh.vertices[0].y - 0.5f * height_factor * p.rise);
  EXPECT_NEAR(d.mesh.vertices[12].x, d.mesh.vertices[13].x, 1e-4);
  EXPECT_NEAR(d.mesh.vertices[12].y, d.mesh.vertices[13].y, 1e-4);
}

TEST(ParticlesTest, ALightningBoltShowsInTwoOfTwelveStepsAndBoltZeroFlashesFirst) {
  Particles p = nature_look(ParticleMode::Lightning);
  for (const uint32_t bolts : {1u, 5u}) {
    p.count = bolts;
    std::vector<int> shown;
    size_t flash = 0, after_image = 0;
    for (int step = 0; step < 12; ++step) {
      // Samples each step at its middle, 2·(step + 0.5)/12 s, away from the step boundaries.
      const Drawn d = draw(p, 2 * (float(step) + 0.5f) / 12);
      if (!d.mesh.indices.empty()) shown.push_back(step);
      if (step == 0) flash = d.mesh.vertices.size();
      if (step == 1) after_image = d.mesh.vertices.size();
    }
    if (bolts == 1) {
      EXPECT_EQ(shown, (std::vector<int>{0, 1}));
      EXPECT_EQ(flash, after_image);  // the same bolt, once bright, once faded
    } else {
      // With five bolts other steps may show too; only bolt 0's flash at step 0 is fixed.
      EXPECT_EQ(shown.front(), 0);
    }
  }
  // The flash is brighter than its after-image.
  p.count = 1;
  // 0.05 s is in step 0; adding 2/12 s lands at the same place in step 1.
  const float flash_alpha = draw(p, 0.05f).mesh.vertices.back().a;
  const float after_alpha = draw(p, 0.05f + 2.0f / 12).mesh.vertices.back().a;
  EXPECT_NEAR(after_alpha, 0.55f * flash_alpha, 1e-5);
}

TEST(ParticlesTest, ButterfliesBeatTheirWingsAndFaceWhereTheyFly) {
  Particles p = nature_look(ParticleMode::Butterflies);
  p.count = 1;
  p.size = 2;
  // 0.05 s apart: the same vertex count but different positions, the wings' beat.
  const Drawn a = draw(p, 0.1f);
  const Drawn b = draw(p, 0.15f);
  ASSERT_EQ(a.mesh.vertices.size(), b.mesh.vertices.size());
  EXPECT_FALSE(same(a, b));
  // A butterfly that does not wander still shows, facing right.
  p.rise = 0;
  const Drawn resting = draw(p, 0.1f);
  ASSERT_FALSE(resting.mesh.indices.empty());
  float min_x = 1e9f, max_x = -1e9f;
  for (const StrokeVertex& v : resting.mesh.vertices) {
    min_x = std::min(min_x, v.x);
    max_x = std::max(max_x, v.x);
  }
  // Wider than half of kWidth·size = 20 px, so the resting butterfly is drawn spread out, not
  // edge-on.
  EXPECT_GT(max_x - min_x, kWidth * p.size * 0.5f);
}

// Vertices 1–28 form the inner ring and 29–56 the outer, out of 57, with 84 triangles. The inner
// ring sits at 0.72 of the radius, 3.6 here, scaled by 1 ± 0.2·cos(lobes·angle + phase) and
// carrying the colour's alpha; the outer ring is the plain circle of radius 5 at alpha 0, so the
// rim fades out. Phase 4294967295 checks that a huge phase still gives the exact shape.
TEST(ParticlesTest, ASoftBlobHasAWavyCoreAndAClearRim) {
  for (const uint32_t lobes : {0u, 6u, 7u})
    for (const double phase : {0.0, 1.0, 4294967295.0}) {
      Mesh<StrokeVertex> mesh;
      themes::soft_blob(mesh, {10, 20}, 5, 0.72f, lobes, phase, nature::paint(kRed, 0.8f));
      ASSERT_EQ(mesh.vertices.size(), 57u);
      ASSERT_EQ(mesh.indices.size(), 3u * 84u);
      for (int j = 0; j < 28; ++j) {
        const double angle = j * std::numbers::pi / 14;
        const double wave = lobes > 0 ? 1 + 0.2 * std::cos(lobes * angle + phase) : 1;
        const StrokeVertex& inner = mesh.vertices[size_t(1 + j)];
        const StrokeVertex& outer = mesh.vertices[size_t(29 + j)];
        EXPECT_NEAR(inner.x, 10 + 5 * 0.72 * wave * std::cos(angle), 1e-4) << lobes << " " << j;
        EXPECT_NEAR(inner.y, 20 + 5 * 0.72 * wave * std::sin(angle), 1e-4) << lobes << " " << j;
        EXPECT_FLOAT_EQ(inner.a, 0.8f);
        EXPECT_NEAR(std::hypot(outer.x - 10, outer.y - 20), 5, 1e-4);
        EXPECT_EQ(outer.a, 0);
      }
    }
}

// Each case pushes one setting of the mode's look to an extreme; at both caps the output must stay
// finite, keep its indices in range and stay within the size bounds below.
TEST(ParticlesTest, SettingsFromOutsideStayBoundedAndFinite) {
  const float huge = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  for (const ParticleMode mode : kAllModes) {
    struct Case {
      const char* what;
      Particles settings;
    };
    Particles base = look_of(mode);
    std::vector<Case> cases;
    const auto with = [&](const char* what, auto change) {
      Particles p = base;
      change(p);
      cases.push_back({what, p});
    };
    with("huge count", [](Particles& p) { p.count = UINT32_MAX; });
    with("huge density", [&](Particles& p) {
      p.count.reset();
      p.density = huge;
    });
    with("huge size", [&](Particles& p) { p.size = huge; });
    with("huge sway and wind", [&](Particles& p) {
      p.sway = huge;
      p.wind = huge;
    });
    with("infinite rise", [&](Particles& p) { p.rise = inf; });
    with("infinite speed", [&](Particles& p) { p.speed = inf; });
    with("zero lifetime", [&](Particles& p) { p.lifetime = 0; });
    with("NaN lifetime", [&](Particles& p) { p.lifetime = std::nanf(""); });
    with("NaN twinkle and floor", [&](Particles& p) {
      p.twinkle = std::nanf("");
      p.floor = std::nanf("");
    });
    for (const Case& c : cases) {
      for (const uint32_t cap : {particles::kCap, particles::kLowMemoryCap}) {
        const Drawn d = draw(c.settings, 1.3f, line(), kWidth, cap);
        EXPECT_TRUE(all_finite(d)) << name(mode) << ": " << c.what;
        // At most three circles per particle, plus the head; the largest mesh shape is a
        // butterfly (4 lobes of 14 vertices, 4 spots of 15, a body of 4).
        EXPECT_LE(d.circles.size(), 3 * size_t(cap) + 3) << name(mode) << ": " << c.what;
        EXPECT_LE(d.mesh.vertices.size(), 120 * size_t(cap)) << name(mode) << ": " << c.what;
      }
    }
  }
}

TEST(ParticlesTest, TheSeedWrapsAndSamplingHandlesEdges) {
  // stroke_seed wraps modulo 2^32: x = −1 gives −73, x = 1e9 gives 73e9 mod 2^32, and a NaN
  // coordinate gives 0.
  EXPECT_EQ(particles::stroke_seed({-1, 0, 0.5f, 0, 0}), uint32_t(-73));
  EXPECT_EQ(particles::stroke_seed({1, 1, 0.5f, 0, 0}), 210u);
  EXPECT_EQ(particles::stroke_seed({1e9f, 0, 0.5f, 0, 0}), uint32_t(int64_t(73e9) % 4294967296));
  EXPECT_EQ(particles::stroke_seed({std::nanf(""), 0, 0.5f, 0, 0}), 0u);

  // A repeated point gives a zero-length segment: it is passed over, and a path of only such
  // segments gives the normal (0, 1).
  const std::vector<StrokePoint> points = {
      {0, 0, 0, 0, 0}, {0, 0, 0.2f, 0, 0}, {10, 0, 1, 0, 0}, {10, 10, 2, 0, 0}};
  std::vector<float> arcs;
  const particles::Path path = particles::measure(points, arcs);
  EXPECT_FLOAT_EQ(path.length, 20);
  const particles::Sample start = particles::sample(path, 0);
  EXPECT_FLOAT_EQ(start.nx, 0);
  EXPECT_FLOAT_EQ(start.ny, 1);
  EXPECT_FLOAT_EQ(start.dx, 1);
  // Pressure 0.2, not 0: the zero-length first segment is passed over, so the start is the second
  // point.
  EXPECT_FLOAT_EQ(start.pressure, 0.2f);
  const particles::Sample mid = particles::sample(path, 5);
  EXPECT_FLOAT_EQ(mid.x, 5);
  // Half way along the first real segment: 0.2 + 0.5·(1 − 0.2) = 0.6.
  EXPECT_FLOAT_EQ(mid.pressure, 0.6f);
  const particles::Sample down = particles::sample(path, 15);
  EXPECT_FLOAT_EQ(down.y, 5);
  // The downward segment turns the normal to (−1, 0); its pressure at s = 15 would be 1.5.
  EXPECT_FLOAT_EQ(down.nx, -1);
  EXPECT_FLOAT_EQ(down.pressure, 1);  // clamped
  // s past either end gives that end's point.
  EXPECT_FLOAT_EQ(particles::sample(path, 99).y, 10);
  EXPECT_FLOAT_EQ(particles::sample(path, -4).x, 0);

  // Searching on from the last segment finds the same points, also when s steps back.
  size_t segment = 0;
  // segment carries the search position between calls; the list repeats s = 10 and steps back from
  // 25 to 4, and each result must equal a full search exactly.
  for (const float s : {-1.0f, 0.0f, 3.0f, 10.0f, 10.0f, 12.5f, 20.0f, 25.0f, 4.0f, 15.0f}) {
    const particles::Sample onward = particles::sample_onward(path, s, segment);
    const particles::Sample searched = particles::sample(path, s);
    EXPECT_EQ(onward.x, searched.x) << s;
    EXPECT_EQ(onward.y, searched.y) << s;
    EXPECT_EQ(onward.pressure, searched.pressure) << s;
    EXPECT_EQ(onward.nx, searched.nx) << s;
  }

  // A stroke of one repeated point samples that point with the normal (0, 1).
  const std::vector<StrokePoint> still = {{3, 3, 0.5f, 0, 0}, {3, 3, 0.5f, 0, 0}};
  const particles::Sample dot = particles::sample(particles::measure(still, arcs), 0);
  EXPECT_FLOAT_EQ(dot.x, 3);
  EXPECT_FLOAT_EQ(dot.ny, 1);
}

// The items of one stroke through the rule table, as bakes and the frame loop build them.
std::vector<DrawItem> items_of(const BrushRender& brush, float clock,
                               uint32_t cap = particles::kCap) {
  const std::vector<StrokePoint> points = line();
  StrokeItemsInput input;
  input.points = points;
  input.color = kRed;
  input.width = 4;
  input.brush = &brush;
  input.clock = clock;
  input.particle_cap = cap;
  StrokeBuildWorkspace workspace;
  std::vector<DrawItem> items;
  append_stroke_items(input, workspace, items);
  return items;
}

TEST(ParticlesTest, EveryParticleBrushOfTheCatalogueDraws) {
  std::ifstream file(SCRIVEL_BRUSH_CATALOGUE);
  // Skipped, not failed, when the build has no catalogue file.
  if (!file) GTEST_SKIP() << "no brush catalogue at " << SCRIVEL_BRUSH_CATALOGUE;
  std::stringstream text;
  text << file.rdbuf();
  rapidjson::Document catalogue;
  std::string error;
  ASSERT_TRUE(json::parse(text.str(), catalogue, error)) << error;
  size_t checked = 0;
  for (auto& entry : catalogue.GetArray()) {
    BrushRender brush;
    ASSERT_TRUE(read(entry["render"], brush, error)) << error;
    if (!brush.particles) continue;
    ++checked;
    const std::string id = entry["id"].GetString();
    const std::vector<DrawItem> items = items_of(brush, 0);
    // One draw item per particle stroke: a plain mesh for nature modes, circle instances
    // otherwise.
    ASSERT_EQ(items.size(), 1u) << id;
    if (nature::draws_mesh(brush.particles->mode)) {
      const auto* mesh = std::get_if<item::Plain>(&items[0].payload);
      ASSERT_TRUE(mesh) << id;
      EXPECT_FALSE(mesh->mesh.indices.empty()) << id;
    } else {
      const auto* circles = std::get_if<item::Circles>(&items[0].payload);
      ASSERT_TRUE(circles) << id;
      EXPECT_FALSE(circles->instances.empty()) << id;
    }
    StrokeData stroke;
    stroke.points = line();
    stroke.renderOverrides = brush;
    EXPECT_TRUE(stroke_motion::is_animated(stroke, 1)) << id;
  }
  // Exactly seven particle brushes must be found, so a catalogue that gains or loses one fails
  // here.
  EXPECT_EQ(checked, 7u);
}

// With blur the circles sit inside a Blurred item whose bounds must hold each circle's full
// extent, x ± radius and y ± radius, at every clock tried.
TEST(ParticlesTest, ABlurredParticleStrokeBoundsEveryCircle) {
  const BrushRender brush = parse_brush_render(
      R"({"blur":3,"particles":{"mode":"rise","density":1,"spread":1,"size":0.3,
          "lifetime":1,"rise":12,"sway":2,"glow":1,"count":30}})");
  for (const float clock : {0.2f, 0.9f, 1.6f}) {
    const std::vector<DrawItem> items = items_of(brush, clock);
    ASSERT_EQ(items.size(), 1u);
    const auto& blurred = std::get<item::Blurred>(items[0].payload);
    const auto& circles = std::get<item::Circles>(blurred.inner->payload).instances;
    ASSERT_FALSE(circles.empty());
    for (const CircleInstance& c : circles) {
      EXPECT_GE(c.x - c.radius, blurred.bounds.min_x);
      EXPECT_LE(c.x + c.radius, blurred.bounds.max_x);
      EXPECT_GE(c.y - c.radius, blurred.bounds.min_y);
      EXPECT_LE(c.y + c.radius, blurred.bounds.max_y);
    }
  }
}

// Engine-level: how the frame loop and bakes treat particle strokes.

std::string particle_brush(float speed) {
  // count 900 is above the cap, which the engine tests count on when they expect exactly kCap or
  // kLowMemoryCap circles.
  return R"({"type":"SetBrushRender","config":{"widthMultiplier":2.5,"particles":{"mode":"twinkle",
            "density":1,"spread":1,"size":0.3,"lifetime":1,"sway":0.5,"count":900,
            "speed":)" +
         std::to_string(speed) + "}}}";
}

// Strokes whose paths do not move: only their particles can.
constexpr const char* kStillPaths =
    R"({"type":"SetAnimationParams","amplitude":0,"speed":1,"frequency":1,"wavelength":1})";

// Counts the slots of animated layers that are drawn live rather than from a baked slot.
size_t live_strokes(const Engine& engine) {
  size_t count = 0;
  for (const bake::LayerSlots& layer : engine.animated_slots())
    for (const bake::Slot& slot : layer.slots) count += slot.baked_slot ? 0 : 1;
  return count;
}

// The circles of the first live item on layer 0, or an empty list when nothing is live.
const std::vector<CircleInstance>& live_circles(const FakeRenderer& renderer) {
  const CompositeLayer& layer = renderer.last_frame_layers.at(0);
  for (const LayerPart& part : layer.parts)
    if (!part.live.empty()) return std::get<item::Circles>(part.live[0].payload).instances;
  static const std::vector<CircleInstance> kNone;
  return kNone;
}

TEST(ParticlesEngineTest, AMovingParticleStrokeStaysOutOfTheBakeAndPausingHoldsIt) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  h.send(kStillPaths);
  h.send(particle_brush(1));
  h.stroke(100, 100, 400, 100);
  h.engine.render_frame(0.5f);
  EXPECT_EQ(live_strokes(h.engine), 1u);
  EXPECT_EQ(renderer->baked_item_count, 0u);
  const std::vector<CircleInstance> at_half = live_circles(*renderer);
  ASSERT_FALSE(at_half.empty());
  EXPECT_EQ(at_half.size(), size_t(particles::kCap));

  // Under load the rebuild throttle may hold a stroke's items for up to eight frames.
  for (int frame = 1; frame <= 10; ++frame) h.engine.render_frame(0.5f + 0.03f * float(frame));
  // Ten frames, more than the eight a throttle may hold, so at least one rebuild has happened.
  const std::vector<CircleInstance> moved = live_circles(*renderer);
  ASSERT_EQ(moved.size(), at_half.size());
  // Circles are compared by their place in the list; at least one must have moved.
  EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [&](const CircleInstance& c) {
    return c.x != at_half[size_t(&c - moved.data())].x;
  }));

  h.send(R"({"type":"SetAnimationsPaused","paused":true})");
  // Once paused, frames at clocks 2.1 to 3 and 4.1 to 5 must give identical circles.
  for (int frame = 1; frame <= 10; ++frame) h.engine.render_frame(2 + 0.1f * float(frame));
  const std::vector<CircleInstance> paused = live_circles(*renderer);
  for (int frame = 1; frame <= 10; ++frame) h.engine.render_frame(4 + 0.1f * float(frame));
  const std::vector<CircleInstance> held = live_circles(*renderer);
  ASSERT_EQ(held.size(), paused.size());
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i].x, paused[i].x);
    EXPECT_EQ(held[i].y, paused[i].y);
    EXPECT_EQ(held[i].a, paused[i].a);
  }
}

TEST(ParticlesEngineTest, ASpeedZeroParticleStrokeIsBaked) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  h.send(kStillPaths);
  // Speed 0 leaves the stroke still, so it goes into the bake: one baked item and no live slot.
  h.send(particle_brush(0));
  h.stroke(100, 100, 400, 100);
  h.engine.render_frame(0.5f);
  EXPECT_EQ(live_strokes(h.engine), 0u);
  EXPECT_EQ(renderer->baked_item_count, 1u);
}

TEST(ParticlesEngineTest, TheLowMemoryClassHalvesTheCap) {
  EngineHarness h;
  FakeRenderer* renderer = h.attach_renderer();
  h.send(particle_brush(1));
  h.stroke(100, 100, 400, 100);
  // Set after the stroke is drawn; the next frame already uses the smaller cap.
  h.send(R"({"type":"SetMemoryClass","low_memory":true})");
  h.engine.render_frame(0.5f);
  EXPECT_EQ(live_circles(*renderer).size(), size_t(particles::kLowMemoryCap));
}

}  // namespace
}  // namespace scrivel
