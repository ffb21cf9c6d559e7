/*
 * Keeps the moving strokes' state in step with the scene. drop clears the slots, their layout
 * fingerprint and the throttle together. retune turns one frame's build stats into the next
 * rebuild divisor and advances the phase. fingerprint hashes, with SipHash-1-3, what decides which
 * strokes move and how they are laid out, in the form stored in laid_out_for.
 */
#include "engine/moving_strokes.h"

#include <cstdint>

#include "data/siphash.h"

namespace scrivel::moving {

void drop(MovingStrokes& moving) {
  moving.slots.clear();
  moving.laid_out_for.reset();
  moving.throttle = Throttle{};
}

size_t live_count(const std::vector<bake::LayerSlots>& slots) {
  size_t live = 0;
  for (const bake::LayerSlots& layer : slots)
    for (const bake::Slot& slot : layer.slots) live += slot.baked_slot ? 0 : 1;
  return live;
}

void retune(MovingStrokes& moving, const SlotBuildStats& stats, bool low_memory) {
  Throttle& throttle = moving.throttle;
  // A frame that built nothing keeps its divisor and the max-divisor count; only the phase
  // advances.
  if (stats.built > 0) {
    // The average build time per built stroke times the live strokes, in ms: the cost of
    // rebuilding them all. Example: 2,000,000 ns over 100 built strokes is 20,000 ns each; with
    // 500 live strokes that is 10 ms.
    const double cost_ms =
        double(stats.build_ns) / stats.built * double(live_count(moving.slots)) / 1e6;
    throttle.divisor = throttle::divisor_for(cost_ms, low_memory);
    // The count restarts below the maximum divisor and stops at UINT32_MAX instead of wrapping to
    // 0.
    if (throttle.divisor < throttle::kMaxDivisor)
      moving.frames_at_max_divisor = 0;
    else if (moving.frames_at_max_divisor < UINT32_MAX)
      ++moving.frames_at_max_divisor;
  }
  // The modulo keeps the phase below a divisor that just shrank; divisor 3 steps the phase 0, 1,
  // 2, 0.
  throttle.phase = (throttle.phase + 1) % throttle.divisor;
}

uint64_t fingerprint(const Scene& scene, std::optional<std::string_view> whole_layer_id) {
  SipHasher13 hash;
  hash.write_u64(scene.layers.size());
  for (const Layer& layer : scene.layers) {
    // Each id's length goes in before its bytes, so ids "ab" and "c" do not hash like "a" and
    // "bc".
    hash.write_u64(layer.id.size());
    hash.write(layer.id);
    hash.write_u8(layer.visible ? 1 : 0);
    hash.write_f32(layer.opacity);
    hash.write_u8(uint8_t(layer.blendMode));
    hash.write_f32(layer.animStrength);
    hash.write_f32(layer.animSpeed);
    hash.write_u8(layer.effect && layer.effect->enabled ? 1 : 0);
    hash.write_u64(layer.strokes.size());
    hash.write_u64(layer.image_count());
    // Only the number of appearing images is hashed, not which ones they are.
    size_t appearing = 0;
    if (layer.images)
      for (const LayerImage& image : *layer.images) appearing += image.appearing ? 1 : 0;
    hash.write_u64(appearing);
  }
  hash.write_u64(scene.history.undo_entries.size());
  hash.write_u64(scene.history.redo_entries.size());
  const AnimationParams& a = scene.animation;
  for (float value : {a.amplitude, a.speed, a.frequency, a.wavelength}) hash.write_f32(value);
  hash.write_u8(uint8_t(a.style));
  // The flag before the id keeps "no whole layer" apart from an empty id.
  hash.write_u8(whole_layer_id ? 1 : 0);
  if (whole_layer_id) {
    hash.write_u64(whole_layer_id->size());
    hash.write(*whole_layer_id);
  }
  return hash.finish();
}

}  // namespace scrivel::moving
