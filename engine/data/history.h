// Undo history: entries that hold the state to put back, with coalescing and a bound.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/document.h"

namespace scrivel {

enum class HistoryKind : uint8_t {
  Stroke,
  Erase,
  Fill,
  ImageImport,
  Selection,
  SelectionPaste,
  LayerAdd,
  LayerDelete,
  LayerDuplicate,
  LayerReorder,
  LayerMerge,
  LayerVisibility,
  LayerOpacity,
  LayerBlend,
  LayerRename,
  LayerLock,
  LayerEffect,
  Background,
  Clear
};
inline constexpr std::array<std::string_view, 19> kHistoryKindNames = {
    "stroke",         "erase",           "fill",         "imageImport",    "selection",
    "selectionPaste", "layerAdd",        "layerDelete",  "layerDuplicate", "layerReorder",
    "layerMerge",     "layerVisibility", "layerOpacity", "layerBlend",     "layerRename",
    "layerLock",      "layerEffect",     "background",   "clear"};
inline std::string_view name_of(HistoryKind kind) {
  return kHistoryKindNames[size_t(kind)];
}

struct HistoryTag {
  uint32_t count = 1;
  HistoryKind kind = HistoryKind::Stroke;
};

// The layer properties a meta entry restores; all of them are kept whatever changed.
struct LayerMetaSnapshot {
  std::string name;
  float opacity = 1;
  bool visible = true;
  bool locked = false;
  LayerBlendMode blendMode = LayerBlendMode::Normal;
  std::optional<LayerEffect> effect;

  static LayerMetaSnapshot of(const Layer& layer);
  void apply_to(Layer& layer) const;
};

enum class MetaProperty : uint8_t { Visibility, Opacity, Blend, Rename, Lock, Effect };
HistoryKind kind_of(MetaProperty property);

namespace undo {
struct LayerContent {
  std::string layer_id;
  StrokeList strokes;
  std::optional<std::vector<LayerImage>> images;
};
struct LayerAdded {
  std::string layer_id;
  std::string previous_active_id;
};
struct LayerRemoved {
  size_t index = 0;
  Layer layer;
  std::string active_id;
};
struct LayerRange {
  std::vector<Layer> layers;
  std::string active_id;
  size_t start = 0, count = 0;
};
struct LayerReorder {
  size_t from = 0, to = 0;
};
struct LayerMeta {
  std::string layer_id;
  LayerMetaSnapshot snapshot;
  MetaProperty property = MetaProperty::Visibility;
};
struct Background {
  Color color;
};
struct Clear {
  std::vector<LayerContent> layers;
};
}  // namespace undo

using UndoEntry =
    std::variant<undo::LayerContent, undo::LayerAdded, undo::LayerRemoved, undo::LayerRange,
                 undo::LayerReorder, undo::LayerMeta, undo::Background, undo::Clear>;

struct UndoStack {
  static constexpr size_t kMaxEntries = 50;

  std::deque<std::pair<HistoryTag, UndoEntry>> undo_entries;
  std::deque<std::pair<HistoryTag, UndoEntry>> redo_entries;

  void push(uint32_t count, HistoryKind kind, UndoEntry entry);
  // Consecutive edits of one property of one layer keep the entry from before the first edit.
  void push_meta(std::string_view layer_id, MetaProperty property, LayerMetaSnapshot snapshot);
  // Consecutive background changes keep the colour from before the first one.
  void push_background(Color old_color);
  bool can_undo() const { return !undo_entries.empty(); }
  bool can_redo() const { return !redo_entries.empty(); }
  void clear();
};

// What an undo or redo did: its tag and the layers whose content or properties it changed.
struct HistoryOutcome {
  HistoryTag tag;
  std::vector<std::string> affected_layers;
};

}  // namespace scrivel
