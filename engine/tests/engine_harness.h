// Helpers for driving an engine in tests: commands by text, events as parsed JSON.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace scrivel::testing_support {

// A renderer that presents every frame and reports chosen counters.
class FakeRenderer : public Renderer {
 public:
  std::string backend_name() const override { return "Fake"; }
  std::string adapter_name() const override { return "fake adapter"; }
  bool has_surface() const override { return surface; }
  void release_surface() override { surface = false; }
  void set_canvas_size(CanvasSize size) override {
    canvas = size;
    // A new canvas size forgets every pose set, so begin_pose and draw_into_pose return false
    // until ensure_pose_set is called again for the layer.
    pose_sets.clear();
  }
  void set_low_memory(bool low) override { low_memory = low; }
  // Bakes at twice the canvas resolution unless low memory has been set, then at one.
  float bake_scale() const override { return low_memory ? 1.0f : 2.0f; }
  void set_blur_flags(bool, bool) override {}
  void bake_layer(std::string_view layer_id, std::span<const DrawItem> items,
                  uint32_t slot) override {
    // Only slot 0 bakes enter `baked`, and nothing removes them, so draw_into_layer and
    // ensure_pose_set accept a layer once its slot 0 has been baked in any earlier tick, even
    // after prune_layers.
    if (slot == 0) baked.emplace_back(layer_id);
    baked_slots.emplace_back(std::string(layer_id), slot);
    baked_item_count += items.size();
  }
  void keep_layer_slots(std::string_view layer_id, uint32_t count) override {
    // A count of zero is recorded as one slot.
    kept_slots[std::string(layer_id)] = std::max(count, 1u);
  }
  bool draw_into_layer(std::string_view layer_id, std::span<const DrawItem> items) override {
    // Strokes can be drawn into a layer only after its slot 0 was baked; the false result tells
    // the engine to bake instead. On success the items count toward `baked_item_count` as a bake's
    // items do.
    if (std::find(baked.begin(), baked.end(), layer_id) == baked.end()) return false;
    drawn_into.emplace_back(layer_id);
    baked_item_count += items.size();
    return true;
  }
  void prune_layers(std::span<const std::string> layer_ids) override {
    kept_layers.assign(layer_ids.begin(), layer_ids.end());
    // Pose sets of layers missing from the kept list are dropped; `baked` is left as it was.
    std::erase_if(pose_sets, [&](const auto& set) {
      return std::find(layer_ids.begin(), layer_ids.end(), set.first) == layer_ids.end();
    });
  }
  bool ensure_pose_set(std::string_view layer_id, uint32_t pose_count) override {
    // A zero pose count, or a layer whose slot 0 was never baked, is refused and leaves
    // `pose_sets` unchanged.
    if (pose_count == 0 || std::find(baked.begin(), baked.end(), layer_id) == baked.end())
      return false;
    pose_sets[std::string(layer_id)] = pose_count;
    return true;
  }
  bool begin_pose(std::string_view layer_id, uint32_t pose) override {
    return holds_pose(layer_id, pose);
  }
  bool draw_into_pose(std::string_view layer_id, uint32_t pose,
                      std::span<const DrawItem>) override {
    return holds_pose(layer_id, pose);
  }
  void drop_pose_set(std::string_view layer_id) override { pose_sets.erase(std::string(layer_id)); }
  bool holds_pose(std::string_view layer_id, uint32_t pose) const {
    auto found = pose_sets.find(std::string(layer_id));
    // A pose is held only when it is below the layer's count: with 3 poses, 0 to 2 succeed and 3
    // fails.
    return found != pose_sets.end() && pose < found->second;
  }
  bool upload_image(std::string_view image_id, uint32_t width, uint32_t height,
                    std::span<const uint8_t>) override {
    // Every upload succeeds and is only recorded; the pixel bytes are ignored.
    uploaded_images.push_back({std::string(image_id), width, height});
    return true;
  }
  bool update_image_rect(std::string_view, uint32_t, uint32_t, uint32_t, uint32_t,
                         std::span<const uint8_t>) override {
    // Every partial update is refused.
    return false;
  }
  void prune_images(std::span<const std::string> image_ids) override {
    kept_images.assign(image_ids.begin(), image_ids.end());
  }
  PresentOutcome draw_frame(const CompositeFrame& frame) override {
    ++frames_drawn;
    // Only the latest frame is kept: surface size, a copy of its layers and its overlay items.
    last_frame_surface = {frame.surface_width, frame.surface_height};
    last_frame_layers.clear();
    for (const CompositeLayer& layer : frame.layers) last_frame_layers.push_back(layer);
    last_frame_overlay.assign(frame.overlay.begin(), frame.overlay.end());
    // When `present` is false the frame reports failure with the message "surface lost".
    return {present, present ? "" : "surface lost"};
  }
  const RenderCounters& counters() const override { return frame_counters; }
  // Returns the pending count and resets it: with `gpu_errors` at 3 the first take gives 3, the
  // next gives 0.
  uint32_t take_gpu_errors() override { return std::exchange(gpu_errors, 0); }
  uint32_t max_texture_size() const override { return max_texture; }
  std::unique_ptr<PixelsInFlight> read_canvas(const CompositeFrame& frame,
                                              uint32_t scale) override {
    // The read is sized to the canvas times the scale: a 1000 by 1000 canvas at scale 2 asks for
    // 2000 by 2000.
    return start_read("canvas", frame, canvas.width * scale, canvas.height * scale);
  }
  std::unique_ptr<PixelsInFlight> read_canvas_pixel(const CompositeFrame& frame, uint32_t x,
                                                    uint32_t y) override {
    auto readback = start_read("pixel", frame, 1, 1);
    // `reads.back()` is the Read that start_read just pushed for this call.
    reads.back()->x = x;
    reads.back()->y = y;
    return readback;
  }
  std::unique_ptr<PixelsInFlight> read_items(std::span<const DrawItem> items, uint32_t width,
                                             uint32_t height) override {
    // An items read belongs to no frame, so it stores an empty one.
    auto readback = start_read("items", CompositeFrame{}, width, height);
    reads.back()->item_count = items.size();
    return readback;
  }

  // A read-back the test finishes by hand: pending until `pixels` is set (empty: the map failed).
  struct Read {
    std::string kind;  // "canvas", "pixel" or "items"
    uint32_t width = 0, height = 0, x = 0, y = 0;
    size_t item_count = 0;
    CompositeFrame frame;  // without its layers
    std::vector<CompositeLayer> layers;
    std::optional<std::vector<uint8_t>> pixels;
    // Every pixel set to one premultiplied colour.
    void arrive(std::array<uint8_t, 4> rgba) {
      // Four bytes per pixel: a 2 by 1 read gets 8 bytes, the colour written twice.
      std::vector<uint8_t> bytes(size_t(width) * height * 4);
      for (size_t i = 0; i < bytes.size(); i += 4) std::copy(rgba.begin(), rgba.end(), &bytes[i]);
      pixels = std::move(bytes);
    }
  };
  class FakePixels : public PixelsInFlight {
   public:
    explicit FakePixels(std::shared_ptr<Read> read) : read_(std::move(read)) {}
    // Hands the pixels over once and leaves the Read pending again, so a second poll gets nothing
    // until the test calls arrive again.
    std::optional<std::vector<uint8_t>> poll() override { return std::exchange(read_->pixels, {}); }
    int width() const override { return int(read_->width); }
    int height() const override { return int(read_->height); }

   private:
    // Shared with `reads`, so the test can still finish a Read while the engine holds this handle,
    // and can inspect it after the engine drops it.
    std::shared_ptr<Read> read_;
  };
  std::unique_ptr<PixelsInFlight> start_read(std::string kind, const CompositeFrame& frame,
                                             uint32_t width, uint32_t height) {
    auto read = std::make_shared<Read>();
    read->kind = std::move(kind);
    read->width = width;
    read->height = height;
    read->frame = frame;
    // The layers go into the Read's own vector and the stored frame keeps none, so tests read them
    // from `layers`.
    read->frame.layers = {};
    read->layers.assign(frame.layers.begin(), frame.layers.end());
    reads.push_back(read);
    return std::make_unique<FakePixels>(std::move(read));
  }

  bool surface = true;
  bool present = true;
  bool low_memory = false;
  CanvasSize canvas;
  int frames_drawn = 0;
  std::vector<std::string> baked;  // layer ids in bake order (slot 0), over all ticks
  std::vector<std::pair<std::string, uint32_t>> baked_slots;  // every slot bake, in order
  std::map<std::string, uint32_t> kept_slots;                 // slot count per layer
  std::vector<std::string> drawn_into;  // layers that got new strokes without a bake
  size_t baked_item_count = 0;
  std::vector<std::string> kept_layers;
  std::map<std::string, uint32_t> pose_sets;  // pose count per layer
  std::vector<CompositeLayer> last_frame_layers;
  std::vector<DrawItem> last_frame_overlay;
  SurfaceSize last_frame_surface;  // device pixels asked for by the last frame
  RenderCounters frame_counters;
  struct UploadedImage {
    std::string id;
    uint32_t width = 0, height = 0;
  };
  std::vector<UploadedImage> uploaded_images;
  std::vector<std::string> kept_images;
  uint32_t gpu_errors = 0;  // handed to the engine at its next take
  uint32_t max_texture = 16384;
  std::vector<std::shared_ptr<Read>> reads;  // every read-back started, in order
};

class EngineHarness {
 public:
  // The engine gets the canvas size; 1000 by 1000 unless a test asks otherwise.
  explicit EngineHarness(uint32_t width = 1000, uint32_t height = 1000) : engine(width, height) {}

  // Sends a command that must be accepted.
  void send(const std::string& text) {
    const auto error = engine.handle_command_json(text);
    // An ASSERT inside this helper returns only from send, not from the calling test, so the test
    // goes on after a rejected command with the failure recorded.
    ASSERT_FALSE(error.has_value()) << *error << " for " << text;
  }

  // Drains and returns the event type names in order.
  std::vector<std::string> event_types() {
    // Each call replaces the previous drain, so `last` sees only the events of the most recent
    // call.
    drained.Parse(engine.drain_events().c_str());
    std::vector<std::string> types;
    for (const auto& event : drained.GetArray()) types.emplace_back(event["type"].GetString());
    return types;
  }

  // The last drained event of the given type.
  const rapidjson::Value* last(const char* type) const {
    const rapidjson::Value* found = nullptr;
    // Scanning to the end keeps the latest match; without one the result is null.
    for (const auto& event : drained.GetArray())
      if (std::string(event["type"].GetString()) == type) found = &event;
    return found;
  }

  FakeRenderer* attach_renderer() {
    auto renderer = std::make_unique<FakeRenderer>();
    FakeRenderer* raw = renderer.get();
    // The engine owns the renderer from here; the returned pointer stays usable only while the
    // engine keeps it.
    engine.set_renderer(std::move(renderer));
    return raw;
  }

  void stroke(float x0, float y0, float x1, float y1, bool eraser = false) {
    // Starts at (x0, y0) with fixed pressure, red colour, width 4 and the pen brush; `eraser` only
    // sets is_eraser.
    send(
        R"({"type":"BeginStroke","x":)" + std::to_string(x0) + R"(,"y":)" + std::to_string(y0) +
        R"(,"pressure":0.5,"color":"#FF0000","width":4,"opacity":1,"brush_id":"pen","is_eraser":)" +
        (eraser ? "true" : "false") + "}");
    // One move and an end make the whole stroke, so it passes through the engine's touch rules
    // like a real gesture.
    engine.touch_move(x1, y1, 0.5f, 0, 0);
    engine.touch_end();
  }

  Engine engine;
  // Holds the parsed events of the last event_types call; `last` returns pointers into it that the
  // next drain invalidates.
  rapidjson::Document drained;
};

}  // namespace scrivel::testing_support
