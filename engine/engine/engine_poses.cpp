// The pose cycle in the frame tick: which heavy moving layers hold a pose set, drawing their
// poses a few per frame, and which pose each layer shows.
#include <algorithm>
#include <cmath>

#include "data/random.h"
#include "data/siphash.h"
#include "engine/engine.h"
#include "strokes/pose_time.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

// Poses drawn per drawn frame: a pose costs about as much as drawing the layer live once, so a
// set fills over a few frames instead of stalling one.
constexpr uint32_t kPosesPerFrame = 2;

uint32_t moving_stroke_count(const Layer& layer) {
  if (!layer.visible || !(layer.animStrength > 0.001f)) return 0;
  uint32_t count = 0;
  for (size_t i = 0; i < layer.strokes.size(); ++i)
    if (stroke_motion::is_animated(layer.strokes[i], layer.animStrength)) ++count;
  return count;
}

}  // namespace

void Engine::reset_pose_cycle() {
  if (renderer_)
    for (const pose_cycle::LayerCycle& cycle : poses_.layers)
      renderer_->drop_pose_set(cycle.layer_id);
  poses_ = pose_cycle::State{};
  // Layers shown from poses kept their live items as they were: lay them out afresh.
  moving_.laid_out_for.reset();
}

void Engine::pose_layer_changed(std::string_view layer_id) {
  pose_cycle::LayerCycle* cycle = pose_cycle::find(poses_, layer_id);
  if (!cycle) return;
  std::fill(cycle->ready.begin(), cycle->ready.end(), false);
  cycle->refresh_pending_since = clock_;
  moving_.laid_out_for.reset();
}

uint64_t Engine::pose_content_key(const Layer& layer, uint32_t poses) const {
  // The layer's strokes and images are followed by its bakes (`pose_layer_changed`); this
  // covers what moves them without a bake.
  SipHasher13 hash;
  hash.write_u64(layer.strokes.size());
  hash.write_u64(layer.image_count());
  hash.write_f32(layer.animStrength);
  hash.write_f32(layer.animSpeed);
  hash.write_f32(scene_.animation.amplitude);
  hash.write_f32(scene_.animation.speed);
  hash.write_f32(scene_.animation.frequency);
  hash.write_f32(scene_.animation.wavelength);
  hash.write_u8(uint8_t(scene_.animation.style));
  hash.write_u32(poses);
  hash.write_f32(wiggle_mode_.cadence);
  hash.write_u32(scene_.canvas.width);
  hash.write_u32(scene_.canvas.height);
  hash.write_f32(renderer_ ? renderer_->bake_scale() : 0.0f);
  return hash.finish();
}

void Engine::reconcile_pose_sets(uint32_t poses, uint64_t fingerprint) {
  std::vector<pose_cycle::Demand> demands;
  demands.reserve(scene_.layers.size());
  for (const Layer& layer : scene_.layers) {
    const bool appearing =
        layer.images && std::any_of(layer.images->begin(), layer.images->end(),
                                    [](const LayerImage& image) { return image.appearing; });
    demands.push_back({layer.id, moving_stroke_count(layer),
                       pose_cycle::find(poses_, layer.id) != nullptr, appearing});
  }
  const uint64_t cost = pose_cycle::set_cost(poses, scene_.canvas, renderer_->bake_scale(),
                                             renderer_->max_texture_size());
  const bool relaxed = wiggle_mode_.force || poses_.overload >= pose_cycle::kOverloadRetunings;
  const std::vector<std::string> granted =
      pose_cycle::grant(demands, cost, pose_cycle::budget(low_memory_), relaxed);
  const auto is_granted = [&](std::string_view id) {
    return std::find(granted.begin(), granted.end(), id) != granted.end();
  };

  std::erase_if(poses_.layers, [&](const pose_cycle::LayerCycle& cycle) {
    if (is_granted(cycle.layer_id)) return false;
    renderer_->drop_pose_set(cycle.layer_id);
    return true;
  });
  for (const std::string& id : granted) {
    const Layer* layer = scene_.find_layer(id);
    pose_cycle::LayerCycle* cycle = pose_cycle::find(poses_, id);
    if (!cycle) {
      if (!renderer_->ensure_pose_set(id, poses)) continue;
      cycle = &poses_.layers.emplace_back();
      cycle->layer_id = id;
      cycle->ready.assign(poses, false);
    }
    const uint64_t key = pose_content_key(*layer, poses);
    if (cycle->content_key != key) {
      // A layer granted anew is drawn at once; an edited one waits until edits pause.
      if (cycle->content_key) cycle->refresh_pending_since = clock_;
      cycle->content_key = key;
      std::fill(cycle->ready.begin(), cycle->ready.end(), false);
    } else if (cycle->refresh_pending_since &&
               !(clock_ - *cycle->refresh_pending_since < pose_cycle::kRefreshDelay)) {
      cycle->refresh_pending_since.reset();
    }
  }
  poses_.reconcile_stamp = fingerprint;
  // Layers no longer shown from poses have not been rebuilt meanwhile: lay every layer out anew.
  moving_.laid_out_for.reset();
}

void Engine::draw_pose(const Layer& layer, uint32_t poses, uint32_t pose) {
  if (!renderer_->begin_pose(layer.id, pose)) return;
  // The pose starts as the layer's bottom slot; what lies above it is drawn in paint order, the
  // moving strokes each at its own time of this pose.
  bake::merge_slots(layer, bakes_.layout);
  bakes_.items.clear();
  for (const bake::Slot& slot : bakes_.layout) {
    if (slot.baked_slot) {
      if (*slot.baked_slot > 0) append_baked_items(layer, slot.first, slot.end);
      continue;
    }
    const StrokeData& stroke = layer.strokes[slot.stroke_index];
    StrokeItemsInput input = layer_stroke_input(layer, stroke, false);
    const StrokePoint first = stroke.points.empty() ? StrokePoint{} : stroke.points.front();
    input.clock = cycle::pose_time(input.animation, *input.brush, stroke_seed(first.x, first.y),
                                   pose, poses, wiggle_mode_.cadence);
    build_items(input, bakes_.items);
  }
  renderer_->draw_into_pose(layer.id, pose, bakes_.items);
  bakes_.items.clear();
}

void Engine::maintain_pose_cycle() {
  const uint32_t poses = pose_cycle::pose_count(wiggle_mode_, low_memory_);
  if (poses == 0 || !renderer_) return;
  poses_.pose = pose_cycle::pose_index(wiggle_mode_.cadence, poses, clock_);
  const uint64_t fingerprint = animated_fingerprint(live_eraser_layer());
  const bool refresh_due =
      std::any_of(poses_.layers.begin(), poses_.layers.end(), [&](const auto& cycle) {
        return cycle.refresh_pending_since &&
               !(clock_ - *cycle.refresh_pending_since < pose_cycle::kRefreshDelay);
      });
  if (poses_.reconcile_stamp != fingerprint || refresh_due) reconcile_pose_sets(poses, fingerprint);

  uint32_t budget = kPosesPerFrame;
  for (pose_cycle::LayerCycle& cycle : poses_.layers) {
    if (cycle.refresh_pending_since) continue;
    const Layer* layer = scene_.find_layer(cycle.layer_id);
    if (!layer) continue;
    // The pose on show first, then the ones after it.
    for (uint32_t step = 0; step < poses && budget > 0; ++step) {
      const uint32_t pose = (poses_.pose + step) % poses;
      if (cycle.ready[pose]) continue;
      draw_pose(*layer, poses, pose);
      cycle.ready[pose] = true;
      --budget;
    }
  }
  poses_.last_drawn_pose = poses_.pose;
}

std::optional<uint32_t> Engine::shown_pose(std::string_view layer_id) const {
  if (!wiggle_mode_.enabled) return std::nullopt;
  const pose_cycle::LayerCycle* cycle = pose_cycle::find(poses_, layer_id);
  if (!cycle || cycle->refresh_pending_since) return std::nullopt;
  return pose_cycle::shown_pose(*cycle, poses_.pose);
}

bool Engine::pose_cycle_wants_draw() const {
  if (pose_cycle::pose_count(wiggle_mode_, low_memory_) == 0) return false;
  if (!poses_.reconcile_stamp) return true;
  const uint32_t poses = pose_cycle::pose_count(wiggle_mode_, low_memory_);
  if (pose_cycle::pose_index(wiggle_mode_.cadence, poses, clock_) != poses_.last_drawn_pose)
    return true;
  return std::any_of(poses_.layers.begin(), poses_.layers.end(), [](const auto& cycle) {
    return std::find(cycle.ready.begin(), cycle.ready.end(), false) != cycle.ready.end();
  });
}

bool Engine::poses_show_every_moving_layer() const {
  if (pose_cycle::pose_count(wiggle_mode_, low_memory_) == 0 || !poses_.reconcile_stamp)
    return false;
  return std::all_of(scene_.layers.begin(), scene_.layers.end(), [&](const Layer& layer) {
    if (!layer.visible || !stroke_motion::has_animated_strokes(layer)) return true;
    const pose_cycle::LayerCycle* cycle = pose_cycle::find(poses_, layer.id);
    return cycle && !cycle->refresh_pending_since &&
           std::find(cycle->ready.begin(), cycle->ready.end(), false) == cycle->ready.end();
  });
}

}  // namespace scrivel
