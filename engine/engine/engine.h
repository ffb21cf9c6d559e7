// The engine: owns the document, the renderer and the tool state; takes JSON commands, touch
// samples and frame ticks, and answers with events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "data/camera.h"
#include "data/commands.h"
#include "data/events.h"
#include "data/project_file.h"
#include "data/scene.h"
#include "engine/bake_slots.h"
#include "engine/dirty_bakes.h"
#include "engine/export_session.h"
#include "engine/frame_state.h"
#include "engine/gpu_jobs.h"
#include "engine/layer_bakes.h"
#include "engine/layer_effect.h"
#include "engine/moving_strokes.h"
#include "engine/pose_cycle.h"
#include "engine/selection.h"
#include "renderer/renderer_api.h"
#include "strokes/blend_mix.h"
#include "strokes/stroke_builder.h"

namespace scrivel {

struct ViewSize {
  float width = 1, height = 1;
};

// The drawing surface in device pixels.
struct SurfaceSize {
  uint32_t width = 0, height = 0;
  bool operator==(const SurfaceSize&) const = default;
};

// Renderer state codes reported to the host.
enum class RendererState : int { Failed = -1, None = 0, Attached = 1, Detached = 2 };

class Engine {
 public:
  Engine(uint32_t canvas_width, uint32_t canvas_height);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Parses and applies one command; on a parse error returns "Invalid command JSON: {error}".
  std::optional<std::string> handle_command_json(std::string_view text);
  void handle_command(EngineCommand command);

  // Pointer samples in screen points of the view.
  void touch_move(float x, float y, float pressure, float tilt, float azimuth);
  void touch_end();
  void touch_cancel();

  void render_frame(float time);
  void poll_pending_renderer();
  void set_renderer(std::unique_ptr<Renderer> renderer);
  void start_renderer_build(std::unique_ptr<PendingRendererBuild> build);
  void release_surface();
  // Hands the renderer over to a new engine: its surface is released, its caches stay.
  std::unique_ptr<Renderer> take_renderer();
  bool has_renderer() const { return renderer_ != nullptr; }
  bool renderer_build_pending() const { return pending_renderer_ != nullptr; }
  // A build is pending and its surface has not been released since it started.
  bool renderer_build_pending_for_surface() const {
    return pending_renderer_ && pending_renderer_generation_ == surface_generation_;
  }
  RendererState renderer_state() const;
  // Whether read-back jobs wait for their pixels or an animated export runs: the host keeps
  // ticking until they are done.
  bool gpu_work_pending() const;
  // Bakes what is dirty and starts reading back the composited canvas at canvas size (document
  // background and every visible layer); nothing without a renderer.
  std::unique_ptr<PixelsInFlight> read_canvas();

  // Exported frames. A read-back started, or why none could be.
  using StartedRead = std::variant<std::unique_ptr<PixelsInFlight>, std::string>;
  struct ExportFrameRequest {
    // No background: transparent black, read back premultiplied.
    bool transparent = false;
    // Progressive reveal: how much of the drawing is drawn, stroke by stroke (0..1).
    std::optional<float> progress;
    // Twice the canvas size where it fits (still images).
    bool high_resolution = false;
    // An animated export: the frame-by-frame layer follows the clock alone and layer effects
    // move the layers.
    bool animated = false;
    // The loop length the layer effects' periods are fitted to.
    std::optional<float> effect_loop_length;
  };
  // Renders the document as an export sees it, at the animation clock, and starts reading it
  // back.
  StartedRead export_frame_readback(const ExportFrameRequest& request);
  struct Motion {
    std::optional<float> time;  // the live clock when absent
    float speed = 1, wiggle = 1;
  };
  // An animated export's frame under the speed and wiggle multipliers: the clock becomes
  // speed × time, every layer's animation strength is multiplied by the wiggle (at most 4); both
  // are put back afterwards.
  StartedRead export_frame_with_motion(const Motion& motion, ExportFrameRequest request);
  // The flood fill's read of a layer alone (its strokes still at clock 0, full opacity, normal
  // blending, no background); `deliver` gets the pixels in a later tick. False, without a call,
  // for an unknown layer or without a renderer.
  bool queue_flood_fill_read(std::string_view layer_id,
                             std::function<void(readbacks::ReadResult)> deliver);
  const readbacks::Queue& gpu_jobs() const { return gpu_jobs_; }
  // Fills the region of similar colour around a screen point of the active layer with the
  // colour: queues the layer's read-back; the fill completes in a later tick.
  void handle_color_drop(float x, float y, std::string_view color, std::optional<float> tolerance);

  // Writes the project file into the file table; the outcome is what ProjectFileSaved reports.
  ev::ProjectFileSaved save_project_file(const cmd::SaveProjectToFile& request);

  // Takes the whole event queue as one JSON array.
  std::string drain_events();
  void set_view_size(float width, float height);
  // The surface size the renderer is asked for (a size of 0 in either direction is ignored); it
  // is kept without a renderer and applies to the next one.
  void set_surface_size(uint32_t width, uint32_t height);
  const std::optional<SurfaceSize>& surface_size() const { return surface_size_; }

  const Scene& scene() const { return scene_; }
  ToolMode tool_mode() const { return tool_mode_; }
  const AnimationModeState& animation_mode() const { return animation_mode_; }
  const FramePacing& frame_pacing() const { return frame_pacing_; }
  const DrawGuide& draw_guide() const { return draw_guide_; }
  const WiggleMode& wiggle_mode() const { return wiggle_mode_; }
  float pressure_sensitivity() const { return pressure_sensitivity_; }
  float eraser_hardness() const { return eraser_hardness_; }
  const BrushRender& brush_render() const { return brush_render_; }
  float clock() const { return clock_; }
  bool animations_paused() const { return animations_paused_; }
  uint64_t command_counter() const { return command_counter_; }
  const DirtyBakes& dirty_bakes() const { return dirty_bakes_; }
  const std::optional<std::string>& project_id() const { return project_id_; }
  const Symmetry& symmetry() const { return symmetry_; }
  bool scene_ready_pending() const { return scene_ready_pending_; }
  size_t queued_event_count() const { return events_.size(); }

  // Moving strokes.
  using Throttle = moving::Throttle;
  using SlotBuildStats = moving::SlotBuildStats;
  // Refreshes the live slots of the visible layers at the animation clock. A partial pass
  // (`partial` given) looks only at the due strokes of the existing `slots`; a full pass lays
  // the slots out anew, keeping a stroke's items when its keys match (a stroke that is not due
  // under `full` only needs its content key to match). `whole_layer_id` names a layer the frame
  // composites as a whole.
  void build_animated_slots(std::optional<std::string_view> whole_layer_id,
                            std::optional<Throttle> partial, std::optional<Throttle> full,
                            std::vector<bake::LayerSlots>& slots, SlotBuildStats& stats);
  // What the slots are laid out for (`moving::fingerprint` of this document).
  uint64_t animated_fingerprint(std::optional<std::string_view> whole_layer_id) const;
  // Rebuilds the baked slots of the layer (nothing for an unknown id or without a renderer).
  void bake_one_layer(std::string_view layer_id);
  const std::vector<bake::LayerSlots>& animated_slots() const { return moving_.slots; }
  uint32_t rebuild_divisor() const { return moving_.throttle.divisor; }
  uint32_t rebuild_phase() const { return moving_.throttle.phase; }
  uint32_t frames_at_max_divisor() const { return moving_.frames_at_max_divisor; }

  // The pose cycle: which layers hold a pose set and the pose a layer shows this frame (none
  // when it is drawn live).
  const pose_cycle::State& pose_cycle_state() const { return poses_; }
  std::optional<uint32_t> shown_pose(std::string_view layer_id) const;

  // Canvas coordinates of a screen point of the view.
  StrokePoint screen_to_canvas(float x, float y) const;
  // Shapes a pen pressure with the pressure sensitivity.
  float apply_pressure_curve(float pressure) const;
  // Whether one more layer fits the layer budget; emits LayerLimitReached when it does not.
  bool layer_fits(std::string_view source);

  // Merges the layer into the one below it, or emits LayerMergeRefused; an unknown id does
  // nothing.
  void merge_layer_down(const std::string& id);
  // Sets (or removes, without an effect) the layer's effect live; `commit` ends the edit and
  // records it as one history entry when it changed anything.
  void set_layer_effect(const std::string& id, std::optional<LayerEffect> effect, bool commit);
  const std::vector<layer_effect::Live>& live_effects() const { return live_effects_; }

  // The lasso selection, the clipboard and the imported picture being placed.
  const selection::Tools& selection_tools() const { return selection_; }
  // The layers as a save writes them: a floating selection merged back into its layer.
  std::vector<Layer> layers_for_save() const;

#define SCRIVEL_DECLARE_APPLY(Name) void apply(cmd::Name& c);
  SCRIVEL_DECLARE_APPLY(BeginStroke)
  SCRIVEL_DECLARE_APPLY(AddPoint)
  SCRIVEL_DECLARE_APPLY(EndStroke)
  SCRIVEL_DECLARE_APPLY(CancelStroke)
  SCRIVEL_DECLARE_APPLY(SetCamera)
  SCRIVEL_DECLARE_APPLY(SetBrushRender)
  SCRIVEL_DECLARE_APPLY(SetAnimationParams)
  SCRIVEL_DECLARE_APPLY(SetAnimationsPaused)
  SCRIVEL_DECLARE_APPLY(Undo)
  SCRIVEL_DECLARE_APPLY(Redo)
  SCRIVEL_DECLARE_APPLY(Clear)
  SCRIVEL_DECLARE_APPLY(ResetScene)
  SCRIVEL_DECLARE_APPLY(SetBackgroundColor)
  SCRIVEL_DECLARE_APPLY(Resize)
  SCRIVEL_DECLARE_APPLY(SetCanvasSize)
  SCRIVEL_DECLARE_APPLY(SetLayerAnimation)
  SCRIVEL_DECLARE_APPLY(SetPerfFlags)
  SCRIVEL_DECLARE_APPLY(SetWiggleMode)
  SCRIVEL_DECLARE_APPLY(StressGen)
  SCRIVEL_DECLARE_APPLY(AddLayer)
  SCRIVEL_DECLARE_APPLY(DeleteLayer)
  SCRIVEL_DECLARE_APPLY(SetActiveLayer)
  SCRIVEL_DECLARE_APPLY(SetLayerVisibility)
  SCRIVEL_DECLARE_APPLY(SetLayerOpacity)
  SCRIVEL_DECLARE_APPLY(SetLayerBudget)
  SCRIVEL_DECLARE_APPLY(SetLayerBlendMode)
  SCRIVEL_DECLARE_APPLY(RenameLayer)
  SCRIVEL_DECLARE_APPLY(SetLayerLocked)
  SCRIVEL_DECLARE_APPLY(SetEraserHardness)
  SCRIVEL_DECLARE_APPLY(SetMemoryClass)
  SCRIVEL_DECLARE_APPLY(SetPressureSensitivity)
  SCRIVEL_DECLARE_APPLY(SetAnimationMode)
  SCRIVEL_DECLARE_APPLY(SetProjectId)
  SCRIVEL_DECLARE_APPLY(ReorderLayer)
  SCRIVEL_DECLARE_APPLY(DuplicateLayer)
  SCRIVEL_DECLARE_APPLY(SetDrawGuide)
  SCRIVEL_DECLARE_APPLY(SetFramePacing)
  SCRIVEL_DECLARE_APPLY(SetToolMode)
  SCRIVEL_DECLARE_APPLY(AutoFitCamera)
  SCRIVEL_DECLARE_APPLY(SetSymmetry)
  SCRIVEL_DECLARE_APPLY(SaveProject)
  SCRIVEL_DECLARE_APPLY(LoadProject)
  SCRIVEL_DECLARE_APPLY(SaveProjectToFile)
  SCRIVEL_DECLARE_APPLY(LoadProjectFromFile)
  SCRIVEL_DECLARE_APPLY(MergeLayerDown)
  SCRIVEL_DECLARE_APPLY(SetLayerEffect)
  SCRIVEL_DECLARE_APPLY(ExportImage)
  SCRIVEL_DECLARE_APPLY(BeginGifExport)
  SCRIVEL_DECLARE_APPLY(BeginApngExport)
  SCRIVEL_DECLARE_APPLY(CancelGifExport)
  SCRIVEL_DECLARE_APPLY(BeginStickerExport)
  SCRIVEL_DECLARE_APPLY(BeginFrameSequenceExport)
  SCRIVEL_DECLARE_APPLY(RenderProjectThumbnail)
  SCRIVEL_DECLARE_APPLY(RenderLayerThumbnail)
  SCRIVEL_DECLARE_APPLY(RenderSharePreview)
  SCRIVEL_DECLARE_APPLY(RenderBrushPreview)
  SCRIVEL_DECLARE_APPLY(ColorDrop)
  SCRIVEL_DECLARE_APPLY(ImportImage)
  SCRIVEL_DECLARE_APPLY(TransformImportedImage)
  SCRIVEL_DECLARE_APPLY(TransformImportedImageBy)
  SCRIVEL_DECLARE_APPLY(CommitImportedImage)
  SCRIVEL_DECLARE_APPLY(CancelImportedImage)
  SCRIVEL_DECLARE_APPLY(DeleteSelection)
  SCRIVEL_DECLARE_APPLY(CopySelection)
  SCRIVEL_DECLARE_APPLY(CutSelection)
  SCRIVEL_DECLARE_APPLY(PasteClipboard)
  SCRIVEL_DECLARE_APPLY(FlipSelection)
  SCRIVEL_DECLARE_APPLY(TransformSelection)
  SCRIVEL_DECLARE_APPLY(TransformSelectionBy)
  SCRIVEL_DECLARE_APPLY(ClearSelection)
  SCRIVEL_DECLARE_APPLY(SetSelectionTool)
#undef SCRIVEL_DECLARE_APPLY

 private:
  void emit(EngineEvent event) {
    events_.push_back(std::move(event));
  }
  void emit_undo_redo_changed();
  // The one way an animated export fails: logged, then `GifExportFailed`.
  void emit_gif_failed(std::string message);
  // Animated exports (engine_export_session.cpp). A session that could not start fails at once.
  void begin_export(gif_export::Started started);
  // Stops a running export and deletes what it wrote; no event.
  void cancel_gif_export();
  // Step 6 of the frame tick: one step of the running export.
  void advance_export();
  // Drops the running export, keeping what it wrote, and reports the failure.
  void fail_export(std::string message);
  // The export's read-back in flight will never arrive (its renderer went): the export fails.
  void abandon_export_read(const std::string& error);
  void emit_layers_changed();
  // Every command that adds a layer records it so: one undo entry that removes it again (and
  // makes `previous_active` active), its bake and the animated flag. The caller then emits.
  void record_added_layer(const std::string& id, HistoryKind kind, std::string previous_active);
  // Runs a save with a floating selection merged into its layer as if committed.
  void with_selection_committed(const std::function<void()>& save);
  ev::ProjectFileSaved write_project(const cmd::SaveProjectToFile& request);
  void begin_draw_stroke(const cmd::BeginStroke& c);
  // The eyedropper at a screen point of the view: queues a read-back of the canvas pixel there.
  void sample_color(float x, float y, bool preview);
  // The frame the canvas read-backs compose: the document as the view shows it, without chrome.
  CompositeFrame canvas_frame();
  // Collects the layers an export draws into `export_layers_`.
  void collect_export_layers(const ExportFrameRequest& request);
  // Appends the items of a layer's placed bitmaps and of its strokes [0, end), the stroke at
  // `end` with only `partial_points` of its points when that is set; built at `clock`, `still`
  // without stroke animation.
  void append_layer_items(const Layer& layer, size_t end, std::optional<size_t> partial_points,
                          float clock, bool still, std::vector<DrawItem>& out);
  // The layer drawn alone (opacity 1, normal blending, no background), its strokes still at
  // `clock`.
  StartedRead read_layer_alone(const Layer& layer, float clock);
  void queue_gpu_job(std::unique_ptr<PixelsInFlight> pixels, bool unpremultiply,
                     readbacks::Purpose purpose);
  // Renders every frame of the brush preview and queues their read-backs; a frame that cannot be
  // started ends the strip after the frames before it. While a stroke is drawn the strip waits in
  // `held_previews_` instead.
  void start_brush_preview(brush_preview::Strip strip);
  // Whether a stroke is being drawn on a shown surface, which preview frames wait for.
  bool previews_wait_for_stroke() const;
  // Starts the held previews once they need not wait.
  void resume_held_previews();
  // Step 2 of the frame tick: completes the jobs whose pixels have arrived, oldest first, up to
  // the first one still waiting.
  void complete_gpu_jobs();
  // Completes every queued job with the error (the renderer they read from goes away).
  void fail_gpu_jobs(const std::string& error);
  void complete(readbacks::StillImage& job, readbacks::ReadResult result);
  void complete(readbacks::ProjectThumbnail& job, readbacks::ReadResult result);
  void complete(readbacks::SharePreview& job, readbacks::ReadResult result);
  void complete(readbacks::LayerThumbnail& job, readbacks::ReadResult result);
  void complete(readbacks::ColorPick& job, readbacks::ReadResult result);
  void complete(readbacks::FloodFill& job, readbacks::ReadResult result);
  void complete(readbacks::BrushPreviewFrame& job, readbacks::ReadResult result);
  // Sends the strip's frames so far; its later frames are then dropped.
  void answer_brush_preview(readbacks::BrushPreviewFrames& strip);
  // Ends the stroke being drawn at the last raw sample and commits it (nothing without one).
  void finish_active_stroke();
  void commit_active_stroke();
  // Takes the canvas read back for the blend brush once it has arrived.
  void poll_blend_snapshot();
  void recompute_animated_flag();
  // Records the layer's current content as one history entry (nothing for an unknown layer).
  void push_layer_undo(std::string_view layer_id, uint32_t count, HistoryKind kind);
  // Applies a changed layer property with its history entry; false for an unknown layer.
  template <class Value>
  void set_layer_property(const std::string& id, MetaProperty property, Value Layer::*field,
                          Value value);
  void apply_history_step(bool undo);
  std::optional<uint32_t> active_visible_index() const;
  uint32_t visible_layer_count() const;
  bool something_moves() const;
  // Whether some layer holds an image still fading in.
  bool image_appearing() const;
  bool layer_effect_live() const;
  void draw_tick(float time);
  // Replaces the document's content and settings with a parsed project (layers: nothing keeps
  // the current ones), clears the history and emits the load events.
  void apply_project(std::optional<std::vector<Layer>> layers, const ProjectSettings& settings);
  AnimationAssist animation_assist() const;
  // Draws newly committed static strokes into their layers' textures, re-bakes the layers the
  // dirty set names and drops textures of deleted layers.
  void update_layer_textures();
  // Step 10 of a drawn tick: brings the moving strokes' items up to the clock, only the due ones
  // under the throttle; empties the slots when nothing moves.
  SlotBuildStats refresh_animated_strokes(Throttle throttle);
  // The layer whose eraser stroke is being drawn, or that a selection floats above: composited
  // as a whole.
  std::optional<std::string_view> live_eraser_layer() const;
  // Whether the layer is drawn into a copy of itself before compositing, so its live items must
  // not carry its opacity.
  bool composited_whole(const Layer& layer, const std::vector<bake::Slot>& slots,
                        std::optional<std::string_view> whole_layer_id) const;
  // Brings a live slot's items up to date; `due` asks for the time key to match as well.
  // `ahead` lets a stepping stroke that kept its items build those of its next step.
  void refresh_slot(const Layer& layer, bool whole, bake::Slot& slot, bool due, bool ahead,
                    SlotBuildStats& stats);
  // Builds the slot's items for the stroke's next step once its turn within the current step
  // has come (nothing for strokes whose look does not step).
  void build_next_step(StrokeItemsInput input, uint64_t content_key, bake::Slot& slot,
                       SlotBuildStats& stats);
  // The brush settings a committed stroke is built with (the layer's scaling kept in `slot`).
  const BrushRender& stroke_brush(const StrokeData& stroke) const;
  // What the builders need of a committed stroke, at the animation clock.
  StrokeItemsInput committed_stroke_input(const StrokeData& stroke, const BrushRender& brush,
                                          const AnimationParams& animation,
                                          float extra_opacity) const;
  // The brush a stroke of this layer draws with: scaled by the layer's motion settings where the
  // layer asks for it (held in live_brush_ until the next call), else the stroke's own.
  const BrushRender& layer_stroke_brush(const Layer& layer, const StrokeData& stroke);
  // What the builders need of a layer's stroke, drawn with `layer_stroke_brush` and the stroke's
  // effective animation (a still export's when `still`), at the animation clock.
  StrokeItemsInput layer_stroke_input(const Layer& layer, const StrokeData& stroke, bool still);
  // Appends the items of a layer's strokes [first, end) for its baked texture.
  void append_baked_items(const Layer& layer, size_t first, size_t end);
  // Appends the items of a layer's placed bitmaps, which bake under its strokes, uploading the
  // bitmaps the renderer does not hold yet; images still appearing only `with_appearing`.
  void append_image_items(const Layer& layer, bool with_appearing, std::vector<DrawItem>& out);
  // Uploads the image unless the renderer holds it already; false when it cannot be drawn.
  bool image_uploaded(const LayerImage& image);
  // A fill waiting for its layer's pixels: the seed in canvas pixels.
  struct FillJob {
    uint64_t document = 0;
    std::string layer_id;
    int64_t seed_x = 0, seed_y = 0;
    Color color;
    std::optional<float> tolerance;
  };
  // Grows the region, places the fill image with its history entry (nothing on a failed read,
  // an empty region or a layer that is gone).
  void complete_fill(const FillJob& job, readbacks::ReadResult result);
  // Step 8 of a drawn tick: images whose fade-in is over settle into their layer's bake.
  void settle_appearing_images();
  // The items of the layer's images still fading in, drawn live above its content.
  void append_appearing_images(const Layer& layer, bool whole, std::vector<DrawItem>& out);
  // Drops the renderer's textures of images that no layer holds any more.
  void prune_image_textures();
  // Drops the renderer's textures (layer slots, pose sets, images) of layers that are gone, at
  // once: a removed layer's memory is not kept until some later bake.
  void drop_textures_of_removed_layers();
  // Discards every pose set and the cycle's state; layers are drawn live until granted again.
  void reset_pose_cycle();
  // The layer's content changed (it was baked): its poses wait for edits to pause and are drawn
  // again.
  void pose_layer_changed(std::string_view layer_id);
  // What a layer's poses were drawn from, besides its content (followed by its bakes).
  uint64_t pose_content_key(const Layer& layer, uint32_t poses) const;
  // Grants, keeps and drops pose sets (most moving layers first, within the texture budget).
  void reconcile_pose_sets(uint32_t poses, uint64_t fingerprint);
  // Draws one pose of the layer into its set.
  void draw_pose(const Layer& layer, uint32_t poses, uint32_t pose);
  // Step 9 of a drawn tick while wiggle mode is on.
  void maintain_pose_cycle();
  // Whether the pose cycle needs this tick drawn: a new pose index, a set still being drawn or
  // sets awaiting reconciliation.
  bool pose_cycle_wants_draw() const;
  // Whether every visible layer with moving strokes is shown from a complete pose set.
  bool poses_show_every_moving_layer() const;
  // The visible layers with their live items, bottom first, into `composite_layers_`.
  void collect_composite_layers();
  // The renderer items of one stroke (committed or being drawn).
  void build_items(const StrokeItemsInput& input, std::vector<DrawItem>& out);
  // The live items of the stroke being drawn on `layer`, with its symmetry copies; `whole` when
  // the layer is composited as a whole (the items then carry no layer opacity).
  void append_live_items(const Layer& layer, bool whole, std::vector<DrawItem>& out);
  // Items of placed bitmaps, uploading the ones the renderer does not hold yet.
  void append_placed_images(std::span<const LayerImage> images, std::vector<DrawItem>& out);

  // Lasso and image placement (engine_lasso.cpp, engine_selection_*.cpp, engine_image_import.cpp).
  // Pointer input in lasso mode: a press grabs the frame or starts a lasso, moves draw the
  // outline or drag the frame.
  void lasso_begin(float x, float y);
  void lasso_move(float x, float y);
  void lasso_end();
  void lasso_cancel();
  void image_grab(float x, float y);
  void image_drag(float x, float y);
  // Closes the lasso on its layer: a pending selection, or none when nothing lies inside.
  void split_for_lasso();
  // Splits the layer's content along the outline into the state; false when nothing is inside.
  bool split_layer_content(selection::State& state, const Layer& layer);
  // The frame set up anew on the selection's bounds.
  void rebase_frame();
  // Applies a pending split to the layer with its history entry; false when there is no
  // selection (any more) to lift.
  bool lift_selection();
  // Ends a frame drag: the content is mapped through the frame for good.
  void finish_frame_drag();
  // The layer with the floating selection merged back, in its former stroke order where the
  // layer kept its strokes since the lift.
  Layer merged_with_selection(const Layer& layer) const;
  // Merges a floating selection back and drops it; true when a selection existed.
  bool commit_selection();
  // Drops the selection without touching any layer (the document is being replaced).
  void drop_selection_silently();
  void emit_selection_changed();
  void transform_selection(float factor, float rotation_delta, float dx, float dy);
  void resize_pending_image(float scale, float rotation);
  // A new image id made of the base, the suffix and a number no image of the document holds.
  std::string derived_image_id(std::string_view base, std::string_view suffix);
  // Adds a floating selection above the content of its layer.
  void append_selection_content(const Layer& layer, CompositeLayer& out);
  // The screen-only items: the pending picture, the lasso and the frame.
  std::span<const DrawItem> overlay_items();

  Scene scene_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<PendingRendererBuild> pending_renderer_;
  std::chrono::steady_clock::time_point pending_renderer_started_;
  uint64_t pending_renderer_generation_ = 0;
  uint64_t surface_generation_ = 0;
  // Counts the documents this engine has held: a read-back begun on one is not applied to the next.
  uint64_t document_generation_ = 0;
  std::optional<std::string> renderer_failure_;
  std::optional<ViewSize> view_size_;
  std::optional<SurfaceSize> surface_size_;
  // Frames presented since a surface was attached or resized. Some web views drop the first
  // frame presented after that, so a second one follows at once, whatever the pacing.
  uint32_t presents_on_surface_ = 0;
  Symmetry symmetry_;

  ToolMode tool_mode_ = ToolMode::Draw;
  BrushRender brush_render_;
  // The latest drawing sample before stabilisation; appended when the stroke ends.
  std::optional<StrokePoint> last_raw_sample_;
  // The blend brush's paint pick-up: the canvas under the stroke (empty until the renderer
  // reads it back) and the paints carried so far.
  blend::Snapshot blend_snapshot_;
  std::vector<uint8_t> blend_snapshot_pixels_;
  std::unique_ptr<PixelsInFlight> blend_snapshot_read_;
  blend::CarryState blend_carry_;
  float pressure_sensitivity_ = 0.5f;
  float eraser_hardness_ = 1.0f;
  float clock_ = 0;
  bool animations_paused_ = false;
  AnimationModeState animation_mode_;
  WiggleMode wiggle_mode_;
  DrawGuide draw_guide_;
  FramePacing frame_pacing_;
  std::optional<uint64_t> layer_budget_;
  bool low_memory_ = false;
  bool disable_blur_passes_ = true, group_blur_passes_ = false, stats_enabled_ = true;
  bool renderer_flags_applied_ = false;
  DirtyBakes dirty_bakes_;
  bool animated_ = false;
  // Layer effects being shown or fading out, and the effect a layer had before the effect edit
  // in progress (a slider drag), recorded when the edit is committed.
  std::vector<layer_effect::Live> live_effects_;
  struct EffectEdit {
    std::string layer_id;
    std::optional<LayerEffect> before;
  };
  std::optional<EffectEdit> effect_edit_;
  std::vector<EngineEvent> events_;
  std::optional<std::string> project_id_;
  bool scene_ready_pending_ = false;

  // A fill armed by a pointer down in fill mode: the point and the colour text.
  struct ArmedFill {
    float x = 0, y = 0;
    std::string color;
  };
  std::optional<ArmedFill> armed_fill_;
  // Numbers the fill images.
  uint64_t fill_counter_ = 0;
  std::optional<std::string> last_picked_color_;
  // The eyedropper's pointer while it is down, in screen points.
  struct PickPointer {
    float x = 0, y = 0;
  };
  std::optional<PickPointer> pick_pointer_;

  // Frame pacing stamps of the last drawn tick.
  struct DrawnStamps {
    float time = 0;
    uint64_t command_counter = 0;
    uint64_t surface_generation = 0;
  };
  std::optional<DrawnStamps> last_drawn_;
  bool last_present_failed_ = false;
  uint64_t present_failures_ = 0;
  uint64_t gpu_errors_ = 0;
  // Strokes still to be drawn into their layers' textures, the images the renderer holds and the
  // bakes' buffers.
  bake::Bookkeeping bakes_;
  // Reused every drawn tick so that frames do not allocate.
  std::vector<CompositeLayer> composite_layers_;
  // Read-backs waiting for their pixels, oldest first. Declared after the renderer, so they go
  // before it does.
  readbacks::Queue gpu_jobs_;
  // Brush previews held back while a stroke is drawn: each frame costs a render, a read-back and
  // an encode, which would delay the frames that show the stroke.
  std::vector<brush_preview::Strip> held_previews_;
  // The running animated export, with its read-back in flight (so also declared after the
  // renderer).
  std::unique_ptr<gif_export::GifExportSession> export_session_;
  // The layers and items of the last exported frame (items of layers drawn stroke by stroke).
  std::vector<CompositeLayer> export_layers_;
  std::vector<std::vector<DrawItem>> export_items_;
  StrokeBuildWorkspace stroke_build_;
  // Families without a builder that the diagnostic stream has already been told about.
  std::vector<std::vector<StrokePoint>> live_paths_;
  BrushRender live_brush_;
  // Moving strokes: their slots per visible layer, the content they were laid out for and the
  // rebuild throttle.
  moving::MovingStrokes moving_;
  pose_cycle::State poses_;
  selection::Tools selection_;
  StatsWindow stats_;
  bool stats_started_ = false;
  uint64_t command_counter_ = 0;
};

}  // namespace scrivel
