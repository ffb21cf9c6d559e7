// The clipboard and the selection's end: copy, cut, paste into a new layer, delete, and commit.
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/engine_detail.h"

namespace scrivel {
namespace {

// A pasted copy lies this far (canvas px, in x and in y) from where it was copied.
constexpr float kPasteOffset = 10;

}  // namespace

void Engine::apply(cmd::CopySelection&) {
  if (!selection::has_selection(selection_)) return;
  finish_frame_drag();
  selection_.clipboard.clear();
  for (const lasso::StrokePiece& piece : selection_.state->strokes)
    selection_.clipboard.push_back(piece.stroke);
  emit_selection_changed();
}

void Engine::apply(cmd::CutSelection&) {
  if (!lift_selection()) return;
  finish_frame_drag();
  selection_.clipboard.clear();
  for (lasso::StrokePiece& piece : selection_.state->strokes)
    selection_.clipboard.push_back(std::move(piece.stroke));
  selection_.state.reset();
  ++selection_.revision;
  emit_selection_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::DeleteSelection&) {
  if (!lift_selection()) return;
  selection_.state.reset();
  ++selection_.revision;
  emit_selection_changed();
  emit_layers_changed();
}

void Engine::apply(cmd::ClearSelection&) {
  commit_selection();
}

void Engine::apply(cmd::PasteClipboard&) {
  // A refused paste leaves the selection as it was.
  if (selection_.clipboard.empty() || !layer_fits("paste")) return;
  commit_selection();
  std::string previous_active = scene_.active_layer_id;
  const std::string name = selection::numbered_layer_name(scene_.layers, "Collage ");
  const auto id = scene_.add_layer();
  if (!id) {
    emit(ev::Error{std::string(kNoLayerIdLeft)});
    return;
  }
  Layer& layer = *scene_.find_layer(*id);
  layer.name = name;
  for (StrokeData stroke : selection_.clipboard) {
    for (StrokePoint& p : stroke.points) {
      p.x += kPasteOffset;
      p.y += kPasteOffset;
    }
    layer.strokes.push_back(std::move(stroke));
  }
  record_added_layer(*id, HistoryKind::SelectionPaste, std::move(previous_active));
  emit_undo_redo_changed();
  emit_layers_changed();
}

}  // namespace scrivel
