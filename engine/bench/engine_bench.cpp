// Command throughput and event serialisation of the engine core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace scrivel {
namespace {

// A typical interactive mix: a stroke of 32 samples sent as commands, then panel edits.
std::vector<std::string> typical_commands() {
  // The stroke is one BeginStroke, 32 AddPoint and one EndStroke, followed by four panel edits, so
  // each pass sends 38 commands.
  std::vector<std::string> commands;
  commands.push_back(
      R"({"type":"BeginStroke","x":100,"y":120,"pressure":0.5,"tilt":0.2,"azimuth":1.1,"color":"#2A6FDB","width":12,"opacity":1,"brush_id":"ink","is_eraser":false})");
  // The samples step x by 3 and y by 1. For example, i = 31 gives x = 100 + 93 = 193 and y = 120 +
  // 31 = 151.
  for (int i = 0; i < 32; ++i)
    commands.push_back(R"({"type":"AddPoint","x":)" + std::to_string(100 + i * 3) + R"(,"y":)" +
                       std::to_string(120 + i) + R"(,"pressure":0.6,"tilt":0.2,"azimuth":1.1})");
  commands.push_back(R"({"type":"EndStroke"})");
  commands.push_back(R"({"type":"SetLayerOpacity","id":"layer-0","opacity":0.8})");
  commands.push_back(
      R"({"type":"SetCamera","translate_x":3,"translate_y":4,"scale":1.5,"rotation":0.1})");
  commands.push_back(
      R"({"type":"SetAnimationParams","amplitude":3,"speed":2,"frequency":0.3,"wavelength":1,"style":"sine"})");
  commands.push_back(
      R"({"type":"SetBrushRender","config":{"widthMultiplier":1.2,"blur":1.5,"taperEnd":2,"thinning":0.6}})");
  return commands;
}

void BM_ParseAndApplyTypicalCommands(benchmark::State& state) {
  const std::vector<std::string> commands = typical_commands();
  Engine engine(1080, 1920);
  int64_t handled = 0;
  // Each iteration parses and applies all 38 commands. The Clear command and the event drain that
  // follow are paused, so their cost stays out of the timing.
  for (auto _ : state) {
    for (const std::string& text : commands)
      benchmark::DoNotOptimize(engine.handle_command_json(text));
    // This counts commands rather than iterations, so the items-per-second figure is commands per
    // second.
    handled += int64_t(commands.size());
    state.PauseTiming();
    engine.handle_command_json(R"({"type":"Clear"})");
    engine.drain_events();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(handled);
}
BENCHMARK(BM_ParseAndApplyTypicalCommands);

void BM_ParseOnly(benchmark::State& state) {
  const std::vector<std::string> commands = typical_commands();
  int64_t parsed = 0;
  std::string error;
  for (auto _ : state) {
    // Only parsing is timed here, with no engine. The same error string is reused for every call.
    for (const std::string& text : commands) benchmark::DoNotOptimize(parse_command(text, error));
    parsed += int64_t(commands.size());
  }
  state.SetItemsProcessed(parsed);
}
BENCHMARK(BM_ParseOnly);

// A LayersChanged over 100 layers with content, serialised and drained.
void BM_DrainLayersChanged100Layers(benchmark::State& state) {
  Engine engine(1080, 1920);
  // The stress scene is generated once, before timing. Its events are drained so the first timed
  // drain holds only what the loop queues.
  engine.handle_command_json(
      R"({"type":"StressGen","strokes":2000,"points_per_stroke":50,"layers":100})");
  engine.drain_events();
  size_t bytes = 0;
  for (auto _ : state) {
    engine.handle_command_json(R"({"type":"SetActiveLayer","id":"layer-0"})");
    // Each iteration times one command and then one drain that serialises the queued events into a
    // string.
    const std::string events = engine.drain_events();
    bytes += events.size();
    benchmark::DoNotOptimize(events.data());
  }
  // The bytes figure is the total serialised length over all iterations.
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_DrainLayersChanged100Layers);

}  // namespace
}  // namespace scrivel
