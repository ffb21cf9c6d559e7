// Stroke motion: the displacement of the eight styles, effective parameters, freshness keys,
// pose times and the rebuild throttle.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "data/siphash.h"
#include "engine/bake_slots.h"
#include "strokes/freshness.h"
#include "strokes/item_settings.h"
#include "strokes/path_builder.h"
#include "strokes/pose_time.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A horizontal line: every inner point's normal is (0, 1).
std::vector<StrokePoint> line(size_t n, float x0 = 0, float y0 = 0, float step = 10) {
  std::vector<StrokePoint> points;
  // Points run along x from x0 in steps of step at constant height y0, with pressure 0.5 and the
  // last two fields zero; line(3) gives x = 0, 10, 20.
  for (size_t i = 0; i < n; ++i) points.push_back({x0 + step * float(i), y0, 0.5f, 0, 0});
  return points;
}

// Takes the style first but builds AnimationParams with the style last, in its field order. The
// default frequency 0.3 is the per-point phase step that the expected values below write as 0.3·i.
AnimationParams motion(AnimationStyle style, float amplitude, float speed, float frequency = 0.3f,
                       float wavelength = 1) {
  return AnimationParams{amplitude, speed, frequency, wavelength, style};
}

std::vector<StrokePoint> displaced(const std::vector<StrokePoint>& points, float t,
                                   const AnimationParams& params) {
  std::vector<StrokePoint> out;
  // Wraps the out-parameter form so each check gets a fresh vector per call.
  path_builder::displace_points(points, t, params, out);
  return out;
}

// With the normal (0, 1) the sine offset lands wholly in y: at t = π/4, speed 2 and point 0 the
// expected y is 4·sin(π/2) = 4, while x must not move.
TEST(DisplaceTest, SineMovesEachPointAlongItsNormalByPhaseAndTime) {
  const auto points = line(12);
  const AnimationParams sine = motion(AnimationStyle::Sine, 4, 2);
  for (float t : {0.0f, kPi / 4}) {
    const auto moved = displaced(points, t, sine);
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_FLOAT_EQ(moved[i].x, points[i].x) << i;
      EXPECT_NEAR(moved[i].y, 4 * std::sin(2 * t + 0.3f * float(i)), 1e-5f)
          << "t " << t << " i " << i;
    }
  }
}

TEST(DisplaceTest, TravelCrestsMoveTowardsHigherIndices) {
  const auto points = line(40);
  const AnimationParams travel = motion(AnimationStyle::Travel, 4, 2);
  // u − 2θ = 0.3·i − 4t: after t = 0.3·5/4 every offset has moved five points on.
  const auto before = displaced(points, 0, travel);
  const auto after = displaced(points, 0.375f, travel);
  // Starting at 1 and stopping while i + 6 < 40 keeps both compared points off the two end points,
  // whose normals the line helper does not promise to be (0, 1).
  for (size_t i = 1; i + 6 < points.size(); ++i)
    EXPECT_NEAR(after[i + 5].y, before[i].y, 1e-4f) << i;
}

TEST(DisplaceTest, BoilRedrawsItsOffsetsEightTimesPerSecondAtSpeedTwo) {
  const auto a = line(10, 100, 100);
  auto b = line(10, 100, 100, 7);  // another stroke starting at the same point
  // Different spacing and a moved later point change everything but the first point, so equal
  // offsets below show the boil depends on the first point alone.
  b[3].y += 5;
  const AnimationParams boil = motion(AnimationStyle::Boil, 3, 2);
  // Returns each point's displacement rather than its position, so strokes whose points lie in
  // different places can be compared.
  const auto offsets = [&](const std::vector<StrokePoint>& points, float t) {
    const auto moved = displaced(points, t, boil);
    std::vector<std::pair<float, float>> out;
    for (size_t i = 0; i < points.size(); ++i)
      out.emplace_back(moved[i].x - points[i].x, moved[i].y - points[i].y);
    return out;
  };
  // Compares both offset components within 1e-4 over p's length; every call here passes two
  // ten-point vectors.
  const auto same = [](const auto& p, const auto& q) {
    for (size_t i = 0; i < p.size(); ++i)
      if (std::fabs(p[i].first - q[i].first) > 1e-4f ||
          std::fabs(p[i].second - q[i].second) > 1e-4f)
        return false;
    return true;
  };
  EXPECT_TRUE(same(offsets(a, 0.01f), offsets(a, 0.12f)));   // floor(8t) = 0 for both
  EXPECT_FALSE(same(offsets(a, 0.12f), offsets(a, 0.13f)));  // the next step
  EXPECT_TRUE(same(offsets(a, 0.3f), offsets(b, 0.3f)));     // same first point, same boil
  // At any time each offset component stays within the amplitude 3.
  for (const auto& [dx, dy] : offsets(a, 0.7f)) {
    EXPECT_LE(std::fabs(dx), 3.0f);
    EXPECT_LE(std::fabs(dy), 3.0f);
  }
}

// Shake adds one offset, nonzero at t = 0.4, to every point, and the test expects it even where no
// segment direction can be formed.
TEST(DisplaceTest, ShakeMovesTheWholeStrokeRigidlyEvenWithoutDirection) {
  const AnimationParams shake = motion(AnimationStyle::Shake, 5, 1);
  const auto points = line(6, 50, 50);
  const auto moved = displaced(points, 0.4f, shake);
  const float dx = moved[0].x - points[0].x, dy = moved[0].y - points[0].y;
  // Without this check a zero jump would pass every equality below trivially.
  EXPECT_GT(std::fabs(dx) + std::fabs(dy), 0.0f);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(moved[i].x - points[i].x, dx, 1e-4f);
    EXPECT_NEAR(moved[i].y - points[i].y, dy, 1e-4f);
  }
  // Two coincident points have no segment to take a normal from; they start at (50, 50) like the
  // line's first point.
  const std::vector<StrokePoint> dot = {{50, 50, 0.5f, 0, 0}, {50, 50, 0.5f, 0, 0}};
  const auto shaken = displaced(dot, 0.4f, shake);
  EXPECT_NEAR(shaken[0].x - 50, dx, 1e-4f);  // same seed, same jump
  EXPECT_NEAR(shaken[1].y - 50, dy, 1e-4f);
  // A direction-based style leaves such points where they are.
  const auto still = displaced(dot, 0.4f, motion(AnimationStyle::Sine, 5, 1));
  EXPECT_EQ(still[0].x, 50);
  EXPECT_EQ(still[0].y, 50);
}

TEST(DisplaceTest, BreatheScalesPressureOnlyAndClamps) {
  auto points = line(3);
  points[0].pressure = 1;
  points[1].pressure = 0.9f;
  points[2].pressure = 1.7f;  // clamped to 1 first
  // Frequency 0 gives every point the same phase, so one factor applies to the whole stroke.
  const AnimationParams breathe = motion(AnimationStyle::Breathe, 5, 1, 0);
  const auto moved = displaced(points, kPi / 2, breathe);  // sin = 1: × 1.6
  // Point 1 gives 0.9·1.6 = 1.44 and point 2, clamped from 1.7 to 1, gives 1.6, so the scaled
  // pressure may exceed 1.
  EXPECT_FLOAT_EQ(moved[0].pressure, 1.6f);
  EXPECT_NEAR(moved[1].pressure, 1.44f, 1e-5f);
  EXPECT_FLOAT_EQ(moved[2].pressure, 1.6f);
  const auto low = displaced(points, -kPi / 2, breathe);  // × 0.4
  // At sin = −1 the factor is 0.4: 0.9·0.4 = 0.36.
  EXPECT_NEAR(low[1].pressure, 0.36f, 1e-5f);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(moved[i].x, points[i].x);
    EXPECT_EQ(moved[i].y, points[i].y);
  }
  // Other styles only clamp pressure.
  EXPECT_EQ(displaced(points, 0, motion(AnimationStyle::Sine, 1, 1))[2].pressure, 1.0f);
}

TEST(DisplaceTest, StepFlipsEveryOffsetWhenTheTimeStepChanges) {
  const auto points = line(20);
  const AnimationParams step = motion(AnimationStyle::Step, 2, 1.5f);
  const auto first = displaced(points, 0.5f, step);   // floor(1.5 t) = 0
  const auto second = displaced(points, 0.7f, step);  // = 1
  const auto same = displaced(points, 0.6f, step);
  // Inner points only: each sits at ±2, the amplitude, with the sign set by the time step and by
  // 0.3·i.
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    EXPECT_FLOAT_EQ(std::fabs(first[i].y), 2.0f);
    EXPECT_FLOAT_EQ(second[i].y, -first[i].y) << i;
    EXPECT_FLOAT_EQ(same[i].y, first[i].y) << i;
  }
  // A square wave in space: the sign flips where 0.3·i crosses a multiple of π.
  EXPECT_FLOAT_EQ(first[10].y, first[1].y);
  // 0.3·10 = 3.0 is still below π while 0.3·11 = 3.3 is above it, so point 10 keeps point 1's sign
  // and point 11 has the opposite one.
  EXPECT_FLOAT_EQ(first[11].y, -first[1].y);
}

TEST(DisplaceTest, ScribbleInterpolatesBetweenEverySixthPoint) {
  // Thirteen points give anchors at indices 0, 6 and 12; the test expects offsets between two
  // anchors to be linearly interpolated.
  const auto points = line(13, 30, 30);
  const auto moved = displaced(points, 0.25f, motion(AnimationStyle::Scribble, 4, 1));
  const auto offset = [&](size_t i) {
    return std::pair{moved[i].x - points[i].x, moved[i].y - points[i].y};
  };
  const auto [x0, y0] = offset(0);
  const auto [x6, y6] = offset(6);
  // Point 3 lies halfway from anchor 0 to anchor 6 and point 2 a third of the way, so their
  // offsets must be the midpoint and the one-third blend.
  EXPECT_NEAR(offset(3).first, (x0 + x6) / 2, 1e-4f);
  EXPECT_NEAR(offset(3).second, (y0 + y6) / 2, 1e-4f);
  EXPECT_NEAR(offset(2).first, x0 + (x6 - x0) / 3, 1e-4f);
}

TEST(DisplaceTest, DriftFollowsItsTwoSlowWaves) {
  const auto points = line(5, 0, 0);
  const AnimationParams drift = motion(AnimationStyle::Drift, 3, 1);
  const auto moved = displaced(points, 2, drift);  // seed of (0, 0) is 0
  // u is frequency times point index, 0.3·2 for point 2, and θ is speed times time, 1·2; the
  // expected y is amplitude 3 times the sum of the two slow sines built from them.
  const double u = 0.3 * 2, theta = 2;
  EXPECT_NEAR(
      moved[2].y,
      3 * (0.9 * std::sin(0.31 * theta + 0.4 * u) + 0.5 * std::sin(0.53 * theta + 0.17 * u)), 1e-4);
}

TEST(StrokeMotionTest, EffectiveParametersFollowTheLayer) {
  Layer layer;
  layer.animStrength = 0.5f;
  layer.animSpeed = 2;
  StrokeData stroke;
  stroke.points = line(3);
  stroke.animation = motion(AnimationStyle::Sine, 4, 1.5f);
  const AnimationParams document = motion(AnimationStyle::Boil, 9, 9);
  // The layer scales the stroke's own values: amplitude 4·0.5 = 2 and speed 1.5·2 = 3; the
  // document's Boil values are ignored while the stroke has its own.
  AnimationParams effective = stroke_motion::effective_animation(stroke, layer, document, false);
  EXPECT_EQ(effective.amplitude, 2);
  EXPECT_EQ(effective.speed, 3);
  // With the last argument true the amplitude comes out 0 whatever the layer and stroke say.
  EXPECT_EQ(stroke_motion::effective_animation(stroke, layer, document, true).amplitude, 0);
  stroke.animation.reset();  // loaded strokes without their own take the document's
  EXPECT_EQ(stroke_motion::effective_animation(stroke, layer, document, false).style,
            AnimationStyle::Boil);
  // A large amplitude shows that the zero below comes from the eraser flag and not from a value
  // too small to see.
  stroke.animation = motion(AnimationStyle::Sine, 40, 1);
  stroke.isEraser = true;  // erasers never move
  EXPECT_EQ(stroke_motion::effective_animation(stroke, layer, document, false).amplitude, 0);
  EXPECT_FALSE(stroke_motion::is_animated(stroke, 1));
}

TEST(StrokeMotionTest, WhichStrokesMove) {
  StrokeData stroke;
  stroke.points = line(3);
  stroke.animation = motion(AnimationStyle::Sine, 0.005f, 2);
  EXPECT_FALSE(stroke_motion::is_animated(stroke, 1));  // too small to see: baked
  stroke.animation->amplitude = 3;
  EXPECT_TRUE(stroke_motion::is_animated(stroke, 1));
  EXPECT_FALSE(stroke_motion::is_animated(stroke, 0));  // animStrength 0 animates nothing
  stroke.animation->amplitude = 0;
  // Opacity breathing in the render overrides counts as motion on its own, even at amplitude 0.
  stroke.renderOverrides = BrushRender{};
  stroke.renderOverrides->opacityBreathing = OpacityBreathing{0.3f, 2};
  EXPECT_TRUE(stroke_motion::is_animated(stroke, 1));
}

TEST(StrokeMotionTest, LayerSpeedTwoRunsMotionAndBrushEffectsTwiceAsFast) {
  Layer layer;
  layer.animSpeed = 2;
  BrushRender brush;
  brush.opacityBreathing = OpacityBreathing{0.4f, 2};
  brush.shaggyLines = ShaggyLines{};
  brush.shaggyLines->jitterSpeed = 1;
  brush.pixelate = Pixelate{};
  brush.pixelate->glitch = 1;
  brush.pixelate->glitchRate = 3;
  ASSERT_TRUE(stroke_motion::layer_scales_brush(layer));
  // Speed factor 2 halves the breathing period from 2 to 1 and doubles the jitter speed from 1 to
  // 2, while the glitch rate stays 3.
  const BrushRender scaled = item_settings::scaled_for_layer(
      brush, layer.animStrength, stroke_motion::brush_speed_factor(layer.animSpeed));
  EXPECT_EQ(scaled.opacityBreathing->period, 1);
  EXPECT_EQ(scaled.shaggyLines->jitterSpeed, 2);
  EXPECT_EQ(scaled.pixelate->glitchRate, 3);  // pixel loops keep their rates
  StrokeData stroke;
  stroke.animation = motion(AnimationStyle::Sine, 1, 1.5f);
  // The stroke's own speed is multiplied by the layer too: 1.5·2 = 3.
  EXPECT_EQ(stroke_motion::effective_animation(stroke, layer, {}, false).speed, 3);

  // A speed that differs from 1 only by 1e-7 is treated as unscaled.
  layer.animSpeed = 1 + 1e-7f;
  EXPECT_FALSE(stroke_motion::layer_scales_brush(layer));
  // Zero and NaN speeds both map to 0.01 rather than to 0 or NaN.
  EXPECT_EQ(stroke_motion::brush_speed_factor(0), 0.01f);
  EXPECT_EQ(stroke_motion::brush_speed_factor(NAN), 0.01f);
}

TEST(SipHashTest, MatchesSipHash13ReferenceValues) {
  // Keys 00..0f and messages 00, 01, ... of each length, and the zero keys the engine uses.
  const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0F0E0D0C0B0A0908ull;
  const struct {
    size_t length;
    uint64_t keyed, zero_keys;
  } cases[] = {{0, 0xabac0158050fc4dcull, 0xd1fba762150c532cull},
               {1, 0xc9f49bf37d57ca93ull, 0x68a914128e01e473ull},
               {7, 0xd3927d989bb11140ull, 0x2f098ab0c751325aull},
               {8, 0x369095118d299a8eull, 0xead411e67ebe2eeaull},
               {9, 0x25a48eb36c063de4ull, 0x75927f9d95124362ull},
               {15, 0xd320d86d2a519956ull, 0xf30eb725bb91c9eaull},
               {16, 0xcc4fdd1a7d908b66ull, 0x8972188433a5c5b7ull},
               {63, 0x9d199062b7bbb3a8ull, 0x385d3e39e5f37359ull}};
  // Each length is hashed twice, once keyed and written whole, once with the default-constructed
  // hasher and written in pieces. The lengths sit around SipHash's 8-byte word boundaries (7, 8,
  // 9, 15, 16) plus 0, 1 and 63.
  for (const auto& c : cases) {
    std::vector<uint8_t> message(c.length);
    for (size_t i = 0; i < c.length; ++i) message[i] = uint8_t(i);
    // For length 7 the pieces below are 3, 3 and 1 bytes, so single writes straddle a word
    // boundary.
    SipHasher13 keyed(k0, k1), zero;
    keyed.write(message.data(), message.size());
    // Fed in uneven pieces, the same bytes give the same value.
    for (size_t at = 0; at < c.length; at += 3)
      zero.write(message.data() + at, std::min<size_t>(3, c.length - at));
    EXPECT_EQ(keyed.finish(), c.keyed) << c.length;
    EXPECT_EQ(zero.finish(), c.zero_keys) << c.length;
  }
}

TEST(FreshnessTest, TimeKeysChangeOnlyAsOftenAsTheStrokeDoes) {
  BrushRender plain;
  const float t = 0.3f;
  // Amplitude 0 means the stroke never changes, and its key is expected to stay 0.
  EXPECT_EQ(freshness::time_key(plain, motion(AnimationStyle::Sine, 0, 2), t), 0u);
  EXPECT_EQ(freshness::time_key(plain, motion(AnimationStyle::Sine, 2, 2), t),
            freshness::float_bits(t));
  EXPECT_EQ(freshness::time_key(plain, motion(AnimationStyle::Boil, 2, 2), t), 3u);  // ⌊2.4⌋+1
  // Step at speed 1.5 and t = 1: ⌊1.5⌋ + 1 = 2.
  EXPECT_EQ(freshness::time_key(plain, motion(AnimationStyle::Step, 2, 1.5f), 1), 2u);
  // Scribble at speed 0.01 and t = 2 is still in its first state, key 1.
  EXPECT_EQ(freshness::time_key(plain, motion(AnimationStyle::Scribble, 2, 0.01f), 2), 1u);
  // Key 3 equals ⌊4·0.1·5⌋ + 1, consistent with a NaN speed taking the same 0.1 floor that the
  // next test applies to speed 0.01, at Boil's 4 steps per unit of speed.
  EXPECT_EQ(freshness::time_key(plain, motion(AnimationStyle::Boil, 2, NAN), 5), 3u);
  BrushRender breathing;
  breathing.opacityBreathing = OpacityBreathing{0.3f, 2};
  // Opacity breathing makes the key follow every frame even with amplitude 0.
  EXPECT_EQ(freshness::time_key(breathing, motion(AnimationStyle::Boil, 0, 2), t),
            freshness::float_bits(t));
  // Pixel loops: a 2-second loop in n = round(2r) states mixed into the key.
  BrushRender pixel;
  pixel.pixelate = Pixelate{};
  pixel.pixelate->glitch = 1;
  pixel.pixelate->glitchRate = 2;  // n = 4
  // t = 2.6 wraps to 0.6 in the 2-second loop: 0.6/2·4 = 1.2, state 1, key 2.
  EXPECT_EQ(freshness::time_key(pixel, motion(AnimationStyle::Sine, 0, 1), 2.6f), 2u);
  // −0.1 wraps to 1.9: 1.9/2·4 = 3.8, state 3, key 4.
  EXPECT_EQ(freshness::time_key(pixel, motion(AnimationStyle::Sine, 0, 1), -0.1f), 4u);
  // A NaN time falls back to the first state, key 1.
  EXPECT_EQ(freshness::time_key(pixel, motion(AnimationStyle::Sine, 0, 1), NAN), 1u);
}

TEST(FreshnessTest, NextStepLiesInTheNextStateOfASteppedKey) {
  BrushRender plain;
  struct Case {
    AnimationParams motion;
    float t, progress;
  };
  // progress is how far t lies into its current step: Boil at speed 2 has rate 8, so t = 0.3 is
  // 2.4 steps in, progress 0.4, next step at 0.375. At rate 12, t = 1000.01 is about 12000.12
  // steps, so progress 0.12 checks precision at large times.
  for (const Case& c : {
           Case{motion(AnimationStyle::Boil, 2, 2), 0.3f, 0.4f},   // 2.4 steps of 1/8 s
           Case{motion(AnimationStyle::Boil, 2, 0.01f), 1, 0.4f},  // speed taken as 0.1
           Case{motion(AnimationStyle::Step, 2, 1.5f), 1, 0.5f},
           Case{motion(AnimationStyle::Scribble, 2, 2), 0.5f, 0.5f},
           Case{motion(AnimationStyle::Boil, 2, 3), 0, 0},
           Case{motion(AnimationStyle::Boil, 2, 3), 1000.01f, 0.12f},
       }) {
    const auto next = freshness::next_step(plain, c.motion, c.t);
    ASSERT_TRUE(next) << c.t;
    EXPECT_NEAR(next->progress, c.progress, 1e-3) << c.t;
    EXPECT_GT(next->time, c.t);
    // The returned time must land exactly one state later, neither skipping a state nor staying in
    // the current one.
    EXPECT_EQ(freshness::time_key(plain, c.motion, next->time),
              freshness::time_key(plain, c.motion, c.t) + 1)
        << c.t;
  }
  // Keys that change every frame, never, or with a pixel loop have no next step to build.
  BrushRender breathing;
  breathing.opacityBreathing = OpacityBreathing{0.3f, 2};
  BrushRender pixel;
  pixel.pixelate = Pixelate{};
  pixel.pixelate->glitch = 1;
  pixel.pixelate->glitchRate = 2;
  EXPECT_FALSE(freshness::next_step(plain, motion(AnimationStyle::Sine, 2, 2), 0.3f));
  EXPECT_FALSE(freshness::next_step(plain, motion(AnimationStyle::Boil, 0, 2), 0.3f));
  // Speed 0 gives no next step, unlike Boil's speed 0.01 above.
  EXPECT_FALSE(freshness::next_step(plain, motion(AnimationStyle::Step, 2, 0), 0.3f));
  // Negative and NaN times give no next step either.
  EXPECT_FALSE(freshness::next_step(plain, motion(AnimationStyle::Boil, 2, 2), -0.3f));
  EXPECT_FALSE(freshness::next_step(plain, motion(AnimationStyle::Boil, 2, 2), NAN));
  EXPECT_FALSE(freshness::next_step(breathing, motion(AnimationStyle::Boil, 2, 2), 0.3f));
  EXPECT_FALSE(freshness::next_step(pixel, motion(AnimationStyle::Boil, 2, 2), 0.3f));
}

TEST(FreshnessTest, ContentKeySeesEveryInputOfTheLook) {
  rapidjson::StringBuffer json;
  const auto points = line(4);
  BrushRender brush;
  freshness::StrokeLook look;
  look.points = points;
  look.brush = &brush;
  look.animation = motion(AnimationStyle::Boil, 2, 1);
  // Boil at speed 1 takes a quarter second per step, so t = 0.1 and 0.2 (0.4 and 0.8 steps) share
  // a step and both keys must match.
  const freshness::Keys base = freshness::stroke_freshness(look, 0.1f, json);
  EXPECT_EQ(freshness::stroke_freshness(look, 0.2f, json), base);  // same boil step
  // Each change runs on a copy of the look whose brush pointer is redirected to a copied brush, so
  // the base look and brush stay untouched between cases; only the content key is compared.
  auto changed = [&](auto&& change) {
    freshness::StrokeLook other = look;
    BrushRender other_brush = brush;
    other.brush = &other_brush;
    change(other, other_brush);
    return freshness::stroke_freshness(other, 0.1f, json).content != base.content;
  };
  EXPECT_TRUE(changed([](auto& l, auto&) { l.extra_opacity = 0.5f; }));
  EXPECT_TRUE(changed([](auto& l, auto&) { l.animation.speed = 1.01f; }));
  EXPECT_TRUE(changed([](auto& l, auto&) { l.color.g = 0.2f; }));
  EXPECT_TRUE(changed([](auto&, auto& b) { b.widthMultiplier = 2; }));
  // Dropping the last point must change the key as well.
  EXPECT_TRUE(changed([](auto& l, auto&) { l.points = l.points.first(3); }));
}

TEST(PoseTimeTest, TwelvePosesAtCadenceEight) {
  const uint32_t seed = 4242;
  const BrushRender plain;
  // Boil at speed 2: rate 8, m = 12 states, one per pose, each in the middle of its step.
  std::set<float> boil_times;
  for (uint32_t q = 0; q < 12; ++q) {
    // stroke_pose maps pose q to a state k for this seed; each time is the middle of step k, e.g.
    // k = 3 gives 3.5/8 = 0.4375 s.
    const uint32_t k = cycle::stroke_pose(seed, q, 12);
    const float time = cycle::pose_time(motion(AnimationStyle::Boil, 3, 2), plain, seed, q, 12, 8);
    EXPECT_FLOAT_EQ(time, (float(k) + 0.5f) / 8);
    boil_times.insert(time);
  }
  // Twelve distinct times mean the twelve poses reach twelve different states.
  EXPECT_EQ(boil_times.size(), 12u);
  // Step at speed 1.5: m = 2, the poses show the two signs in two halves of the cycle.
  for (uint32_t q = 0; q < 12; ++q) {
    const uint32_t k = cycle::stroke_pose(seed, q, 12);
    // State 0's middle is 0.5/1.5 ≈ 0.333 s and state 1's is 1.5/1.5 = 1 s.
    EXPECT_FLOAT_EQ(cycle::pose_time(motion(AnimationStyle::Step, 3, 1.5f), plain, seed, q, 12, 8),
                    (k < 6 ? 0.5f : 1.5f) / 1.5f);
  }
  // Sine at speed 2π: period 1 s, two periods per 1.5 s cycle; pose 6 at 1.0 s.
  uint32_t q6 = 0;
  while (cycle::stroke_pose(seed, q6, 12) != 6) ++q6;
  // The search finds the q this seed maps to pose 6; halfway through a cycle that holds two
  // periods is one full period, 1.0 s of motion time.
  EXPECT_NEAR(cycle::pose_time(motion(AnimationStyle::Sine, 3, 2 * kPi), plain, seed, q6, 12, 8),
              1.0f, 1e-5f);
  // Still strokes, drift's ping-pong and bad input.
  EXPECT_EQ(cycle::pose_time(motion(AnimationStyle::Sine, 0, 2), plain, seed, q6, 12, 8), 0);
  EXPECT_FLOAT_EQ(cycle::pose_time(motion(AnimationStyle::Drift, 3, 1), plain, seed, q6, 12, 8),
                  0.75f);
  // A pose count of 0 and a NaN cadence give time 0.
  EXPECT_EQ(cycle::pose_time(motion(AnimationStyle::Sine, 3, 2), plain, seed, 3, 0, NAN), 0);
}

TEST(ThrottleTest, DivisorAndStaggering) {
  // The boundary is inclusive: exactly 4 keeps divisor 1, so every stroke is due each phase, while
  // 4.1 already halves the rate.
  EXPECT_EQ(throttle::divisor_for(4, false), 1u);
  EXPECT_EQ(throttle::divisor_for(4.1, false), 2u);
  EXPECT_EQ(throttle::divisor_for(11, false), 3u);
  EXPECT_EQ(throttle::divisor_for(100, false), 8u);
  EXPECT_EQ(throttle::divisor_for(3, true), 2u);  // 2.5 ms in the low-memory class
  // NaN falls back to divisor 1.
  EXPECT_EQ(throttle::divisor_for(NAN, false), 1u);
  // Divisor 3: stroke 4 is due only in phase 1.
  EXPECT_FALSE(throttle::is_due(4, 3, 0));
  // Consistent with index 4 mod 3 = 1: each stroke is due in one phase out of three.
  EXPECT_TRUE(throttle::is_due(4, 3, 1));
  EXPECT_FALSE(throttle::is_due(4, 3, 2));
  EXPECT_TRUE(throttle::is_due(4, 1, 0));
}

TEST(ThrottleTest, BuildsAheadSpreadOverTheFirstThreeQuartersOfAStep) {
  // Any run of strokes has its turns spread evenly: each eighth of the range gets a share.
  std::vector<int> per_eighth(8, 0);
  for (uint32_t index = 40; index < 340; ++index) {
    const float from = throttle::build_ahead_from(index);
    ASSERT_GE(from, 0.0f);
    ASSERT_LT(from, 0.75f);
    // Maps [0, 0.75) onto eight equal bins; the assertions above keep the bin index in range.
    ++per_eighth[size_t(from / 0.75f * 8)];
  }
  // 300 indices over eight bins is about 37 each (300 / 8 in integer arithmetic), allowed to
  // differ by 4.
  for (int count : per_eighth) EXPECT_NEAR(count, 300 / 8, 4);
}

}  // namespace
}  // namespace scrivel
