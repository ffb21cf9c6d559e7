// The one document in memory: layers, document settings, history and the stroke being drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "data/history.h"

namespace scrivel {

// The stroke under construction, owned by the scene until it is committed.
struct ActiveStroke {
  std::vector<StrokePoint> points;
  std::string brush_id;
  Color color;
  float width = 4;
  float opacity = 1;
  bool is_eraser = false;
};

// Id and name of the first layer of every new document.
inline constexpr std::string_view kFirstLayerId = "layer-0";
inline constexpr std::string_view kFirstLayerName = "Calque 1";

Layer make_default_layer(std::string id, std::string name);

struct Scene {
  std::vector<Layer> layers;  // bottom first
  std::string active_layer_id;
  UndoStack history;
  AnimationParams animation;
  Camera camera;
  Color background{1, 1, 1, 1};
  CanvasSize canvas;
  uint32_t layer_counter = 1;
  std::optional<ActiveStroke> active_stroke;

  // A fresh document with one layer, at the given (already clamped) canvas size.
  static Scene create(CanvasSize canvas);

  // Inserts a default layer directly above the active one (on top when the active id is
  // unknown) and makes it active. Returns the new id; nothing, and no change, when no id is left.
  std::optional<std::string> add_layer();
  // Appends a layer with the given name on top and makes it active. Returns the new id; nothing,
  // and no change, when no id is left.
  std::optional<std::string> add_layer_on_top(std::string name);
  // Copies the layer into a new layer directly above it; nothing when the id is unknown or no id
  // is left.
  std::optional<std::string> duplicate_layer(std::string_view id);
  // The next "layer-N" id. The counter stops at its largest value instead of wrapping round to
  // ids in use, so once "layer-4294967294" is minted nothing more is (only a crafted file gets
  // there).
  std::optional<std::string> mint_layer_id();

  Layer* active_layer();
  const Layer* active_layer() const;
  Layer* find_layer(std::string_view id);
  const Layer* find_layer(std::string_view id) const;
  std::optional<size_t> index_of(std::string_view id) const;

  // Steps the history; nothing when there was nothing to apply (an entry whose layer is gone
  // is discarded).
  std::optional<HistoryOutcome> undo();
  std::optional<HistoryOutcome> redo();

  size_t total_strokes() const;
  size_t total_images() const;
};

}  // namespace scrivel
