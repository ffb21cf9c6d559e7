// The moving-stroke refresh as a plain program, built natively and as wasm so both run side by
// side (tools/bench/motion.mjs). A drawing of N moving strokes of 200 points each in one style
// ("sine": rebuilt every frame; "boil": mostly reused) is refreshed at 60 frames per second:
//   - with the throttle off (every stroke due every frame, stepping strokes built ahead of their
//     steps as the frame loop does at divisor 1): CPU time per frame (median, 95th percentile,
//     mean) and how often a stroke kept its items;
//   - through the engine's frame tick (a renderer that draws nothing): CPU time per tick (median
//     and 95th percentile, the first tick left out) and the rebuild divisor the throttle settles
//     on under that load.
// Arguments: style ("still" for paths that stay put), stroke count, and optionally a brush:
// "envelope" (the default, no settings), "shaggy" (the Shaggy Ink brush), "bristles" (Dry
// Acrylic), "dabs" (Grain Texture's dense round dabs), "particles" (Stardust), "grass" or
// "butterflies". Prints one JSON line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "null_renderer.h"

namespace {

constexpr int kPointsPerStroke = 200;
constexpr int kFrames = 120;

// The brush settings of a bench brush (as the interface's catalogue has them); empty for the
// plain envelope.
std::string brush_settings(const std::string& brush) {
  if (brush == "shaggy")
    return R"({"spacing":0.15,"sizeJitter":0.15,"shaggyLines":{"count":3,"spread":0.6,)"
           R"("jitterAmplitude":1,"jitterSpeed":3,"jitterFrequency":0.8}})";
  if (brush == "bristles")
    return R"({"widthMultiplier":1.5,"opacityMultiplier":0.85,"thinning":0.45,"bristles":7})";
  if (brush == "dabs")
    return R"({"widthMultiplier":1.2,"opacityMultiplier":0.35,"spacing":0.07,"scatter":1.8,)"
           R"("sizeJitter":0.65})";
  if (brush == "particles")
    return R"({"widthMultiplier":2.5,"particles":{)"
           R"("mode":"twinkle","density":2.5,"spread":1,"size":0.22,"sizeJitter":0.7,)"
           R"("lifetime":0.7,"twinkle":0.85,"sway":0.08,"glow":0.35,"speed":1,"count":60,)"
           R"("trail":0.4,"floor":0.12}})";
  if (brush == "grass")
    return R"({"widthMultiplier":2.5,"particles":{)"
           R"("mode":"grass","density":1,"count":110,"spread":0.5,"size":1.1,)"
           R"("sizeJitter":0.45,"lifetime":1,"rise":19,"sway":0.05,"wind":0.55,"speed":1}})";
  if (brush == "butterflies")
    return R"({"widthMultiplier":2.5,"particles":{)"
           R"("mode":"butterflies","density":1,"count":6,"spread":0,"size":2.4,)"
           R"("sizeJitter":0.3,"lifetime":1,"rise":5,"speed":1}})";
  return "";
}

// Style "still" keeps the paths where they are (amplitude 0).
void draw_strokes(scrivel::Engine& engine, const std::string& style, const std::string& brush,
                  int strokes) {
  if (const std::string settings = brush_settings(brush); !settings.empty())
    engine.handle_command_json(R"({"type":"SetBrushRender","config":)" + settings + "}");
  if (style == "still")
    engine.handle_command_json(
        R"({"type":"SetAnimationParams","amplitude":0,"speed":1,"frequency":0.3,"wavelength":1})");
  else
    engine.handle_command_json(R"({"type":"SetAnimationParams","amplitude":3,"speed":2,)"
                               R"("frequency":0.3,"wavelength":1,"style":")" +
                               style + R"("})");
  for (int s = 0; s < strokes; ++s) {
    const float x0 = 60.0f + float(s % 20) * 95.0f, y0 = 60.0f + float(s / 20) * 120.0f;
    char begin[256];
    std::snprintf(begin, sizeof begin,
                  R"({"type":"BeginStroke","x":%.2f,"y":%.2f,"pressure":0.5,"color":"#1A2B3C",)"
                  R"("width":6,"opacity":1,"brush_id":"monoline","is_eraser":false})",
                  x0, y0);
    engine.handle_command_json(begin);
    for (int i = 1; i < kPointsPerStroke; ++i) {
      const float t = float(i) / float(kPointsPerStroke);
      engine.touch_move(x0 + 80.0f * t, y0 + 30.0f * std::sin(t * 9.0f) + 60.0f * t,
                        0.3f + 0.6f * t, 0, 0);
    }
    engine.touch_end();
  }
  engine.drain_events();
}

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         size_t(std::lround(q / 100 * double(values.size() - 1))))];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string style = argc > 1 ? argv[1] : "sine";
  const int strokes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  const std::string brush = argc > 3 ? argv[3] : "envelope";

  // Throttle off: every stroke is due in every frame.
  scrivel::Engine engine(2048, 2048);
  engine.set_view_size(1280, 800);
  draw_strokes(engine, style, brush, strokes);
  std::vector<scrivel::bake::LayerSlots> slots;
  scrivel::Engine::SlotBuildStats first;
  engine.build_animated_slots(std::nullopt, std::nullopt, std::nullopt, slots, first);
  std::vector<double> frame_ms;
  uint64_t built = 0, reused = 0;
  uint32_t frames_reusing_everything = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    engine.render_frame(float(frame) / 60.0f);  // no renderer: only sets the clock
    scrivel::Engine::SlotBuildStats stats;
    const auto start = std::chrono::steady_clock::now();
    engine.build_animated_slots(std::nullopt, scrivel::Engine::Throttle{.build_ahead = true},
                                std::nullopt, slots, stats);
    frame_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    built += stats.built;
    reused += stats.reused;
    frames_reusing_everything += stats.built == 0 ? 1 : 0;
  }

  // Through the frame tick: the throttle tunes itself to the load.
  scrivel::Engine ticking(2048, 2048);
  ticking.set_view_size(1280, 800);
  ticking.set_renderer(std::make_unique<scrivel::bench::NullRenderer>());
  draw_strokes(ticking, style, brush, strokes);
  uint32_t max_divisor = 1;
  std::vector<double> tick_ms;
  for (int frame = 0; frame <= kFrames; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    ticking.render_frame(float(frame) / 60.0f);
    if (frame > 0)
      tick_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    ticking.drain_events();
    max_divisor = std::max(max_divisor, ticking.rebuild_divisor());
  }

  std::printf(
      "{\"style\":\"%s\",\"brush\":\"%s\",\"strokes\":%d,\"points\":%d,\"frame_ms_p50\":%.3f,"
      "\"frame_ms_p95\":%.3f,\"frame_ms_mean\":%.3f,\"reuse_ratio\":%.3f,"
      "\"frames_all_reused\":%.3f,\"tick_ms_p50\":%.3f,\"tick_ms_p95\":%.3f,"
      "\"divisor\":%u,\"max_divisor\":%u}\n",
      style.c_str(), brush.c_str(), strokes, kPointsPerStroke, percentile(frame_ms, 50),
      percentile(frame_ms, 95),
      std::accumulate(frame_ms.begin(), frame_ms.end(), 0.0) / double(frame_ms.size()),
      double(reused) / double(std::max<uint64_t>(built + reused, 1)),
      double(frames_reusing_everything) / kFrames, percentile(tick_ms, 50), percentile(tick_ms, 95),
      ticking.rebuild_divisor(), max_divisor);
  return 0;
}
