// Projects: saving and loading them, in memory and through the file table.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "data/diag.h"

namespace scrivel {

// Only onion_before goes into the saved assist; a load sets both onion_before and onion_after from
// that one count (see apply_project), so the two always match after a load.
AnimationAssist Engine::animation_assist() const {
  const AnimationModeState& m = animation_mode_;
  return AnimationAssist{m.enabled,       m.fps,        m.onion_before,
                         m.onion_opacity, m.color_tint, m.loop_mode};
}

// The project JSON leaves as an event instead of going to a file, and is built inside
// with_selection_committed so that a lifted selection shows up in the saved layers.
void Engine::apply(cmd::SaveProject&) {
  with_selection_committed(
      [&] { emit(ev::ProjectSaved{project_json(scene_, animation_assist())}); });
}

// When a selection is lifted, the committed copies from layers_for_save are swapped into the scene
// only for the duration of save(). The second swap puts the live layers back, so the floating
// selection carries on as before.
void Engine::with_selection_committed(const std::function<void()>& save) {
  // A floating selection is saved as if committed; the layers go back afterwards.
  if (!selection::is_lifted(selection_)) return save();
  std::vector<Layer> layers = layers_for_save();
  std::swap(scene_.layers, layers);
  save();
  std::swap(scene_.layers, layers);
}

ev::ProjectFileSaved Engine::save_project_file(const cmd::SaveProjectToFile& c) {
  ev::ProjectFileSaved saved;
  with_selection_committed([&] { saved = write_project(c); });
  return saved;
}

ev::ProjectFileSaved Engine::write_project(const cmd::SaveProjectToFile& c) {
  ev::ProjectFileSaved saved = project_save_summary(c.path, scene_);
  std::optional<std::string> error;
  // An engine bound to a project refuses to save under another id; with project_id_ unset, any
  // project id is accepted.
  if (project_id_ && *project_id_ != c.project_id) {
    error = "engine belongs to project " + *project_id_ + "; save for project " + c.project_id +
            " refused";
  } else if (saved.stroke_count == 0 && saved.image_count == 0 && !c.allow_empty) {
    return saved;
  } else {
    // write_project_file gives back an error text, or nothing on success.
    error = write_project_file(c.path, scene_, animation_assist(), c.meta_json);
  }
  // Every failure is logged and carried in the summary; only a save with no error is marked
  // written.
  if (error) {
    diag::line("[ENGINE][ERR] SaveProjectToFile " + c.path + ": " + *error);
    saved.error = std::move(error);
  } else {
    saved.written = true;
  }
  return saved;
}

void Engine::apply(cmd::SaveProjectToFile& c) {
  emit(save_project_file(c));
}

void Engine::apply(cmd::LoadProject& c) {
  // Set before parsing, so a failed parse also counts as a load.
  scene_ready_pending_ = true;
  ProjectContent project;
  std::string error;
  if (!parse_project_json(c.project_json, project, error)) {
    diag::line("[ENGINE][ERR] LoadProject: invalid JSON: " + error);
    // A bad JSON still runs apply_project, with no layers and default settings: the current layers
    // stay, while the selection, history and animation assist are reset as on any load.
    apply_project(std::nullopt, ProjectSettings{});
    return;
  }
  apply_project(std::move(project.layers), project.settings);
}

void Engine::apply(cmd::LoadProjectFromFile& c) {
  // The GIF export is cancelled even when the read below fails.
  cancel_gif_export();
  ProjectContent project;
  if (const auto error = read_project_file(c.path, project)) {
    diag::line("[ENGINE][ERR] LoadProjectFromFile " + c.path + ": " + *error);
    // A failed read leaves the scene untouched and reports failure with an empty "{}" meta and
    // zero counts.
    emit(ev::ProjectLoaded{c.path, false, "{}", 0, 0, *error});
    return;
  }
  scene_ready_pending_ = true;
  if (project.settings.canvas) {
    const CanvasSize size =
        clamp_canvas_dims(project.settings.canvas->width, project.settings.canvas->height);
    // Applied here, before the camera fit that depends on it.
    project.settings.canvas.reset();
    // At the same size the current scene is kept and apply_project replaces its layers.
    if (size != scene_.canvas) {
      // Another canvas size gets a fresh document; brush settings and the tool stay.
      selection_.state.reset();
      scene_ = Scene::create(size);
      if (renderer_) renderer_->set_canvas_size(size);
      dirty_bakes_.mark_all();
    }
  }
  // A camera fit needs both view sizes to be positive. A saved camera in the settings, if valid,
  // is applied afterwards by apply_project and overrides this fit.
  if (c.view_width && c.view_height && *c.view_width > 0 && *c.view_height > 0) {
    if (const auto camera =
            auto_fit_camera(scene_.canvas, *c.view_width, *c.view_height, c.padding))
      scene_.camera = *camera;
  }
  apply_project(std::move(project.layers), project.settings);
  emit(ev::ProjectLoaded{c.path, true, std::move(project.meta_json),
                         uint32_t(std::min<size_t>(scene_.total_strokes(), UINT32_MAX)),
                         uint32_t(std::min<size_t>(scene_.total_images(), UINT32_MAX)),
                         std::nullopt});
}

void Engine::apply_project(std::optional<std::vector<Layer>> layers,
                           const ProjectSettings& settings) {
  scene_.active_stroke.reset();
  selection_.state.reset();
  ++selection_.revision;
  selection_.pending_image.reset();
  if (tool_mode_ == ToolMode::ImageTransform) tool_mode_ = ToolMode::Draw;
  // With no layers given, the current ones stay. An empty list gets one default layer, so
  // scene_.layers.front() below always has a layer to read.
  if (layers) {
    ++document_generation_;
    scene_.layers = std::move(*layers);
    if (scene_.layers.empty())
      scene_.layers.push_back(
          make_default_layer(std::string(kFirstLayerId), std::string(kFirstLayerName)));
    make_layer_ids_unique(scene_.layers);
  }
  // The saved active layer is used only if it exists among the loaded layers; otherwise the first
  // layer becomes active.
  scene_.active_layer_id = settings.active_layer_id && scene_.index_of(*settings.active_layer_id)
                               ? *settings.active_layer_id
                               : scene_.layers.front().id;

  if (settings.animation) {
    // The same rule as SetAnimationParams: only finite values are taken.
    AnimationParams& params = scene_.animation;
    const AnimationParams& loaded = *settings.animation;
    if (std::isfinite(loaded.amplitude)) params.amplitude = loaded.amplitude;
    if (std::isfinite(loaded.speed)) params.speed = loaded.speed;
    if (std::isfinite(loaded.frequency)) params.frequency = loaded.frequency;
    if (std::isfinite(loaded.wavelength)) params.wavelength = loaded.wavelength;
    // style is taken unchecked, while each float is taken only when it is finite.
    params.style = loaded.style;
  }
  // The camera is replaced only when its scale is positive and every field is finite; otherwise
  // the current camera stays.
  if (const auto& camera = settings.camera;
      camera && camera->scale > 0 && std::isfinite(camera->scale) &&
      std::isfinite(camera->translateX) && std::isfinite(camera->translateY) &&
      std::isfinite(camera->rotation))
    scene_.camera = *camera;
  if (settings.canvas)
    scene_.canvas = clamp_canvas_dims(settings.canvas->width, settings.canvas->height);
  if (settings.background) scene_.background = *settings.background;

  const AnimationAssist& assist = settings.assist;
  animation_mode_.enabled = assist.enabled;
  animation_mode_.fps = assist.fps;
  // One saved count sets both onion directions.
  animation_mode_.onion_before = animation_mode_.onion_after = assist.onion_frames;
  animation_mode_.onion_opacity = assist.onion_opacity;
  animation_mode_.color_tint = assist.color_tint;
  animation_mode_.loop_mode = assist.loop_mode;
  animation_mode_.playing = false;
  animation_mode_.last_reported_frame.reset();
  emit(ev::AnimationAssistLoaded{assist.enabled, assist.fps, assist.onion_frames,
                                 assist.onion_opacity, assist.color_tint,
                                 std::string(name_of(assist.loop_mode))});

  emit(ev::SelectionChanged{false, !selection_.clipboard.empty()});
  // The history is cleared, so undo cannot reach back into the document that was replaced.
  scene_.history.clear();
  // The counter never goes down and is at least the value the loaded layers call for.
  scene_.layer_counter = std::max(scene_.layer_counter, layer_counter_for(scene_.layers));

  // The pose sets are dropped before the canvas is set on the renderer, so no set drawn for the
  // old canvas or the old layers survives.
  reset_pose_cycle();
  if (renderer_) renderer_->set_canvas_size(scene_.canvas);
  drop_textures_of_removed_layers();
  dirty_bakes_.mark_all();
  live_effects_.clear();
  effect_edit_.reset();
  moving::drop(moving_);
  recompute_animated_flag();
  emit_layers_changed();
  emit_undo_redo_changed();
}

}  // namespace scrivel
