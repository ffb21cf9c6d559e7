// The stroke-building workload shared by the engine benchmarks and the side-by-side native/wasm
// driver (tools/bench): strokes begun by JSON commands, fed with pen samples, committed with
// their history entries, events drained.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace scrivel::bench {

inline std::string begin_stroke_json(float x, float y) {
  char text[256];
  std::snprintf(text, sizeof text,
                R"({"type":"BeginStroke","x":%.2f,"y":%.2f,"pressure":0.5,"tilt":1.2,)"
                R"("azimuth":0.3,"color":"#1A2B3C","width":6,"opacity":1,)"
                R"("brush_id":"monoline","is_eraser":false})",
                x, y);
  return text;
}

// The engine the workload draws on; made outside the timed part.
inline std::unique_ptr<Engine> make_workload_engine() {
  auto engine = std::make_unique<Engine>(2048, 2048);
  engine->set_view_size(1280, 800);
  return engine;
}

// Draws the strokes; returns the drained events' size so the work stays live.
inline size_t draw_workload_strokes(Engine& engine, int strokes, int samples_per_stroke) {
  size_t drained = 0;
  for (int s = 0; s < strokes; ++s) {
    const float x0 = 100.0f + float(s % 30) * 20.0f, y0 = 80.0f + float(s / 30) * 30.0f;
    engine.handle_command_json(begin_stroke_json(x0, y0));
    for (int i = 0; i < samples_per_stroke; ++i) {
      const float t = float(i) / float(samples_per_stroke);
      engine.touch_move(x0 + 600.0f * t, y0 + 40.0f * std::sin(t * 12.0f), 0.3f + 0.6f * t, 1.1f,
                        0.4f);
    }
    engine.touch_end();
    drained += engine.drain_events().size();
  }
  return drained;
}

}  // namespace scrivel::bench
