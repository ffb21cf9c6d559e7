// The moving strokes' own state: their live slots per visible layer, the content those slots were
// laid out for, and the rebuild throttle tuned from what rebuilding cost. The engine builds the
// slots' items; what only concerns this state lives here.
#pragma once

#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/scene.h"
#include "engine/bake_slots.h"

namespace scrivel::moving {

// A rebuild throttle: stroke i of a layer is rebuilt in frames whose phase is i mod divisor.
struct Throttle {
  uint32_t divisor = 1, phase = 0;
  // At divisor 1, a stepping stroke that kept its items builds those of its next step in one
  // of the frames before that step, so that strokes stepping together do not all rebuild in
  // the frame of the step (the frame loop; not exports, whose slots are not kept).
  bool build_ahead = false;
  // Layers the pose cycle shows from their pose textures keep their items unbuilt (the frame
  // loop; exports and read-backs build every moving stroke).
  bool posed_layers_kept = false;
};

// Added up by slot builds: time spent building items, strokes built (of which `built_ahead`
// for their next step) and strokes kept (or given the items built ahead for this step).
struct SlotBuildStats {
  uint64_t build_ns = 0;
  uint32_t built = 0, reused = 0, built_ahead = 0;
};

struct MovingStrokes {
  std::vector<bake::LayerSlots> slots;
  // The slots of the last layout while a new one takes their items; kept for its buffers.
  std::vector<bake::LayerSlots> previous_slots;
  // The `fingerprint` of the content `slots` were laid out for.
  std::optional<uint64_t> laid_out_for;
  Throttle throttle;
  // Consecutive re-tunings of the throttle that ended at its maximum divisor.
  uint32_t frames_at_max_divisor = 0;
  // Scratch text for the strokes' freshness keys.
  rapidjson::StringBuffer freshness_json;
};

// Forgets the slots and their layout and resets the throttle (nothing moves any more, or what
// moves changed as a whole).
void drop(MovingStrokes& moving);

// The strokes drawn live in `slots`.
size_t live_count(const std::vector<bake::LayerSlots>& slots);

// Picks the next frame's divisor from what rebuilding cost and advances the phase.
void retune(MovingStrokes& moving, const SlotBuildStats& stats, bool low_memory);

// A hash of everything that changes which strokes move and how they are laid out: layers and
// their settings, stroke and image counts, history depths, the document stroke animation and
// the layer composited as a whole.
uint64_t fingerprint(const Scene& scene, std::optional<std::string_view> whole_layer_id);

}  // namespace scrivel::moving
