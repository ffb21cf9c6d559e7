// Document and tool settings: camera, brush, animation, guides, pacing, tool and memory class.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "data/diag.h"
#include "engine/engine_detail.h"

namespace scrivel {
namespace {

// Only ASCII A–Z are folded. Other bytes must match exactly, and the lengths must be equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

void Engine::apply(cmd::SetCamera& c) {
  // The negated test also catches a NaN scale. Any bad field leaves the whole camera unchanged.
  if (!(c.scale > 0) || !std::isfinite(c.scale) || !std::isfinite(c.translate_x) ||
      !std::isfinite(c.translate_y) || !std::isfinite(c.rotation))
    return;
  scene_.camera = Camera{c.translate_x, c.translate_y, c.scale, c.rotation};
}

void Engine::apply(cmd::SetBrushRender& c) {
  brush_render_ = std::move(c.config);
}

void Engine::apply(cmd::SetAnimationParams& c) {
  AnimationParams& params = scene_.animation;
  // Each field changes only when its new value is finite. A non-finite value keeps the old one.
  if (std::isfinite(c.amplitude)) params.amplitude = c.amplitude;
  if (std::isfinite(c.speed)) params.speed = c.speed;
  if (std::isfinite(c.frequency)) params.frequency = c.frequency;
  if (std::isfinite(c.wavelength)) params.wavelength = c.wavelength;
  if (c.style) params.style = *c.style;
  // The cached motion state is dropped and every layer's bakes are marked to rebuild under the new
  // parameters.
  moving::drop(moving_);
  dirty_bakes_.mark_all();
}

void Engine::apply(cmd::SetAnimationsPaused& c) {
  animations_paused_ = c.paused;
}

void Engine::apply(cmd::SetBackgroundColor& c) {
  const auto color = Color::from_hex(c.color);
  // A colour that does not parse, or one equal to the current background, changes nothing and
  // records no undo entry.
  if (!color || *color == scene_.background) return;
  const Color old = scene_.background;
  scene_.background = *color;
  if (c.record) {
    scene_.history.push_background(old);
    emit_undo_redo_changed();
  }
}

void Engine::apply(cmd::SetPerfFlags& c) {
  disable_blur_passes_ = c.disable_blur_passes;
  group_blur_passes_ = c.group_blur_passes;
  if (c.stats) stats_enabled_ = *c.stats;
  // Clearing this mark makes the renderer flags count as not yet applied.
  renderer_flags_applied_ = false;
  diag::line(std::string("[PERF] disable_blur_passes=") + bool_text(c.disable_blur_passes) +
             " group_blur_passes=" + bool_text(c.group_blur_passes));
}

void Engine::apply(cmd::SetWiggleMode& c) {
  WiggleMode mode;
  // Zero poses or a cadence that is not finite and positive leaves the mode disabled. Otherwise
  // poses 2 becomes 4 and cadence 90 becomes 60.
  if (c.poses > 0 && std::isfinite(c.cadence) && c.cadence > 0) {
    mode.enabled = true;
    mode.poses = std::clamp<uint32_t>(c.poses, 4, 12);
    mode.cadence = std::clamp(c.cadence, 1.0f, 60.0f);
    mode.force = c.force;
  }
  // An unchanged mode keeps the current pose cycle running.
  if (mode.enabled == wiggle_mode_.enabled && mode.poses == wiggle_mode_.poses &&
      mode.cadence == wiggle_mode_.cadence && mode.force == wiggle_mode_.force)
    return;
  wiggle_mode_ = mode;
  reset_pose_cycle();
}

void Engine::apply(cmd::SetEraserHardness& c) {
  if (std::isfinite(c.hardness)) eraser_hardness_ = clamp_unit(c.hardness);
}

void Engine::apply(cmd::SetMemoryClass& c) {
  // The same class again returns early, so nothing is re-baked.
  if (c.low_memory == low_memory_) return;
  low_memory_ = c.low_memory;
  reset_pose_cycle();
  if (renderer_) renderer_->set_low_memory(low_memory_);
  // The class sets the bake scale and how many particles a stroke scatters.
  dirty_bakes_.mark_all();
}

void Engine::apply(cmd::SetPressureSensitivity& c) {
  if (std::isfinite(c.sensitivity)) pressure_sensitivity_ = clamp_unit(c.sensitivity);
}

void Engine::apply(cmd::SetLayerBudget& c) {
  layer_budget_ = c.bytes;
}

void Engine::apply(cmd::SetProjectId& c) {
  project_id_ = std::move(c.id);
}

void Engine::apply(cmd::SetDrawGuide& c) {
  // The mode is matched without case, and "dot" and "dots" both work. Any other text, empty
  // included, turns the guide off. Spacing changes only when given and finite, and is held to
  // 8–512.
  if (ascii_iequals(c.mode, "grid")) {
    draw_guide_.mode = GuideMode::Grid;
  } else if (ascii_iequals(c.mode, "dots") || ascii_iequals(c.mode, "dot")) {
    draw_guide_.mode = GuideMode::Dots;
  } else {
    draw_guide_.mode = GuideMode::None;
  }
  if (c.spacing && std::isfinite(*c.spacing))
    draw_guide_.spacing = std::clamp(*c.spacing, 8.0f, 512.0f);
}

void Engine::apply(cmd::SetFramePacing& c) {
  frame_pacing_.on_demand = c.on_demand;
  // An absent, zero or negative rate clears the frame-rate cap.
  frame_pacing_.animation_fps.reset();
  if (c.animation_fps && *c.animation_fps > 0) frame_pacing_.animation_fps = *c.animation_fps;
}

void Engine::apply(cmd::SetToolMode& c) {
  // Names are matched with case here. Any unknown name means Draw, and ImageTransform cannot be
  // picked this way.
  ToolMode mode = ToolMode::Draw;
  if (c.mode == "lasso") mode = ToolMode::Lasso;
  if (c.mode == "pick") mode = ToolMode::Pick;
  if (c.mode == "fill") mode = ToolMode::Fill;
  // Picking the current mode again keeps the stroke being drawn and the selection.
  if (mode == tool_mode_) return;
  // A stroke being drawn ends where the pen is: it is kept, not left drawn but never saved.
  finish_active_stroke();
  // Leaving the lasso commits its selection. The armed fill point and the pick state are kept only
  // in their own modes.
  if (tool_mode_ == ToolMode::Lasso) commit_selection();
  if (mode != ToolMode::Fill) armed_fill_.reset();
  if (mode != ToolMode::Pick) {
    last_picked_color_.reset();
    pick_pointer_.reset();
  }
  tool_mode_ = mode;
}

void Engine::apply(cmd::SetAnimationMode& c) {
  AnimationModeState& m = animation_mode_;
  const bool was_playing = m.playing;
  m.enabled = c.enabled;
  // A NaN rate falls back to 12. Any other value, infinity included, is held to 1–60. Onion counts
  // are capped at 5.
  m.fps = std::isnan(c.fps) ? 12.0f : std::clamp(c.fps, 1.0f, 60.0f);
  m.onion_before = std::min<uint8_t>(c.onion_prev, 5);
  m.onion_after = std::min<uint8_t>(c.onion_next, 5);
  m.onion_opacity = std::isnan(c.onion_opacity) ? 0.45f : clamp_unit(c.onion_opacity);
  m.color_tint = c.color_tint;
  m.loop_mode = loop_mode_from_name(c.loop_mode);
  m.playing = c.playing;
  // Playback restarts its clock and frame only when it goes from stopped to playing. With no
  // active visible frame it starts at frame 0.
  if (m.playing && !was_playing) {
    m.playback_start = clock_;
    m.start_frame = active_visible_index().value_or(0);
  }
  if (!m.playing) m.last_reported_frame.reset();
}

void Engine::apply(cmd::AutoFitCamera& c) {
  // When no fit can be found, the camera stays as it is.
  if (const auto camera = auto_fit_camera(scene_.canvas, c.view_width, c.view_height, c.padding))
    scene_.camera = *camera;
}

void Engine::apply(cmd::SetSymmetry& c) {
  symmetry_ = Symmetry::from_settings(c.mode, c.branches, c.rotational);
}

}  // namespace scrivel
