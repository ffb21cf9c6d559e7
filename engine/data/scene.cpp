/*
 * Keeps the document's layers and its undo history in step. Edits record an inverse entry through
 * UndoStack's push, push_meta or push_background, and push empties the redo side. undo and redo
 * pop the newest entry from one deque, apply it through EntryApplier, and push the entry that
 * reverses it onto the other deque under the same tag. Every applied entry returns its own
 * inverse, so an entry can move between the two deques any number of times. Paths that remove
 * layers keep at least one, and the active id is then reset to name an existing layer.
 */
#include "data/scene.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace scrivel {

// ---- history records ----------------------------------------------------------------------------

LayerMetaSnapshot LayerMetaSnapshot::of(const Layer& layer) {
  // Captures every field that apply_to writes back, so a snapshot and the layer's metadata
  // round-trip exactly.
  return {layer.name, layer.opacity, layer.visible, layer.locked, layer.blendMode, layer.effect};
}

void LayerMetaSnapshot::apply_to(Layer& layer) const {
  layer.name = name;
  layer.opacity = opacity;
  layer.visible = visible;
  layer.locked = locked;
  layer.blendMode = blendMode;
  layer.effect = effect;
}

HistoryKind kind_of(MetaProperty property) {
  switch (property) {
    case MetaProperty::Visibility:
      return HistoryKind::LayerVisibility;
    case MetaProperty::Opacity:
      return HistoryKind::LayerOpacity;
    case MetaProperty::Blend:
      return HistoryKind::LayerBlend;
    case MetaProperty::Rename:
      return HistoryKind::LayerRename;
    case MetaProperty::Lock:
      return HistoryKind::LayerLock;
    case MetaProperty::Effect:
      return HistoryKind::LayerEffect;
  }
  // Reached only for a value outside the listed enumerators; such a value is tagged as a
  // visibility change.
  return HistoryKind::LayerVisibility;
}

namespace {

// Both the undo and the redo side go through here: once kMaxEntries are held the oldest entry is
// dropped, so a deque never grows past that bound.
void push_bounded(std::deque<std::pair<HistoryTag, UndoEntry>>& entries, HistoryTag tag,
                  UndoEntry entry) {
  if (entries.size() >= UndoStack::kMaxEntries) entries.pop_front();
  entries.emplace_back(tag, std::move(entry));
}

}  // namespace

void UndoStack::push(uint32_t count, HistoryKind kind, UndoEntry entry) {
  push_bounded(undo_entries, HistoryTag{count, kind}, std::move(entry));
  // A new edit makes the undone entries unreachable, so they are dropped.
  redo_entries.clear();
}

void UndoStack::push_meta(std::string_view layer_id, MetaProperty property,
                          LayerMetaSnapshot snapshot) {
  if (!undo_entries.empty()) {
    const auto* meta = std::get_if<undo::LayerMeta>(&undo_entries.back().second);
    // Coalesces a run of edits of one property on one layer: the entry already on top holds the
    // snapshot from before the run, so the newer one is dropped. Dragging opacity 1 → 0.8 → 0.5
    // leaves one entry holding 1, and a single undo returns to it.
    if (meta && meta->layer_id == layer_id && meta->property == property) {
      redo_entries.clear();
      return;
    }
  }
  push(1, kind_of(property), undo::LayerMeta{std::string(layer_id), std::move(snapshot), property});
}

void UndoStack::push_background(Color old_color) {
  // Consecutive background changes likewise keep only the colour from before the first of them.
  if (!undo_entries.empty() && std::holds_alternative<undo::Background>(undo_entries.back().second))
    return;
  push(1, HistoryKind::Background, undo::Background{old_color});
}

void UndoStack::clear() {
  undo_entries.clear();
  redo_entries.clear();
}

// ---- scene --------------------------------------------------------------------------------------

Layer make_default_layer(std::string id, std::string name) {
  Layer layer;
  layer.id = std::move(id);
  layer.name = std::move(name);
  return layer;
}

Scene Scene::create(CanvasSize canvas) {
  Scene scene;
  scene.canvas = canvas;
  scene.layers.push_back(
      make_default_layer(std::string(kFirstLayerId), std::string(kFirstLayerName)));
  // layer_counter starts at 1, so no minted id can collide with this one.
  scene.active_layer_id = kFirstLayerId;
  return scene;
}

std::optional<std::string> Scene::mint_layer_id() {
  if (layer_counter == std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // The id takes the counter's current value, then the counter moves on.
  return "layer-" + std::to_string(layer_counter++);
}

std::optional<std::string> Scene::add_layer() {
  auto id = mint_layer_id();
  if (!id) return std::nullopt;
  const auto active = index_of(active_layer_id);
  // Directly above the active layer; an unknown active id puts it on top, at index layers.size().
  const size_t position = active ? *active + 1 : layers.size();
  // Numbered by the count after insertion: 3 existing layers give "Calque 4", whatever names are
  // already in use.
  std::string name = "Calque " + std::to_string(layers.size() + 1);
  layers.insert(layers.begin() + std::ptrdiff_t(position),
                make_default_layer(std::move(*id), std::move(name)));
  // Read back by index because the id was moved into the inserted layer.
  active_layer_id = layers[position].id;
  return active_layer_id;
}

std::optional<std::string> Scene::add_layer_on_top(std::string name) {
  auto id = mint_layer_id();
  if (!id) return std::nullopt;
  layers.push_back(make_default_layer(std::move(*id), std::move(name)));
  active_layer_id = layers.back().id;
  return active_layer_id;
}

std::optional<std::string> Scene::duplicate_layer(std::string_view id) {
  const auto source = index_of(id);
  if (!source) return std::nullopt;
  auto new_id = mint_layer_id();
  // The source is checked first, so an unknown id never uses up a counter value.
  if (!new_id) return std::nullopt;
  // A full copy of strokes, images and metadata; only the id and name change, and the active layer
  // stays as it was.
  Layer copy = layers[*source];
  copy.id = *new_id;
  copy.name += " copy";
  layers.insert(layers.begin() + std::ptrdiff_t(*source + 1), std::move(copy));
  return new_id;
}

std::optional<size_t> Scene::index_of(std::string_view id) const {
  // Linear search from the bottom; with duplicate ids the lowest one wins.
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].id == id) return i;
  return std::nullopt;
}

Layer* Scene::find_layer(std::string_view id) {
  const auto index = index_of(id);
  return index ? &layers[*index] : nullptr;
}

const Layer* Scene::find_layer(std::string_view id) const {
  const auto index = index_of(id);
  return index ? &layers[*index] : nullptr;
}

Layer* Scene::active_layer() {
  return find_layer(active_layer_id);
}
const Layer* Scene::active_layer() const {
  return find_layer(active_layer_id);
}

size_t Scene::total_strokes() const {
  size_t total = 0;
  for (const Layer& layer : layers) total += layer.strokes.size();
  return total;
}

size_t Scene::total_images() const {
  size_t total = 0;
  for (const Layer& layer : layers) total += layer.image_count();
  return total;
}

// ---- applying history entries -------------------------------------------------------------------

namespace {

// Applies one entry to the scene. Returns the inverse entry, or nothing when the entry no longer
// fits the document (it is then discarded). Affected layer ids are appended to `affected`.
class EntryApplier {
 public:
  EntryApplier(Scene& scene, std::vector<std::string>& affected)
      : scene_(scene), affected_(affected) {}

  std::optional<UndoEntry> operator()(undo::LayerContent& entry) {
    Layer* layer = scene_.find_layer(entry.layer_id);
    if (!layer) return std::nullopt;
    // Swapping leaves the replaced content in the entry, so the same entry is returned as its
    // inverse.
    std::swap(layer->strokes, entry.strokes);
    std::swap(layer->images, entry.images);
    affected_.push_back(entry.layer_id);
    return std::move(entry);
  }

  std::optional<UndoEntry> operator()(undo::LayerAdded& entry) {
    const auto index = scene_.index_of(entry.layer_id);
    // Undoing an addition removes the layer; refused when it is the only one, so the scene never
    // becomes empty.
    if (!index || scene_.layers.size() < 2) return std::nullopt;
    // The inverse holds the position, the layer itself and the current active id, so applying it
    // puts the layer back where it was with this selection.
    undo::LayerRemoved inverse{*index, std::move(scene_.layers[*index]), scene_.active_layer_id};
    scene_.layers.erase(scene_.layers.begin() + std::ptrdiff_t(*index));
    // previous_active_id may name a layer that is gone; keep_active_valid then falls back to the
    // neighbour of the removed position.
    scene_.active_layer_id = entry.previous_active_id;
    keep_active_valid(*index);
    return inverse;
  }

  std::optional<UndoEntry> operator()(undo::LayerRemoved& entry) {
    // Refused when a layer with this id already exists, which would otherwise leave two layers
    // sharing one id.
    if (scene_.index_of(entry.layer.id)) return std::nullopt;
    // The stored position is clamped to the current count: index 5 with 3 layers inserts on top,
    // at 3.
    const size_t index = std::min(entry.index, scene_.layers.size());
    undo::LayerAdded inverse{entry.layer.id, scene_.active_layer_id};
    affected_.push_back(entry.layer.id);
    scene_.layers.insert(scene_.layers.begin() + std::ptrdiff_t(index), std::move(entry.layer));
    scene_.active_layer_id = std::move(entry.active_id);
    keep_active_valid(index);
    return inverse;
  }

  std::optional<UndoEntry> operator()(undo::LayerRange& entry) {
    // Checked as count > size − start so that start + count cannot overflow; start == size with
    // count 0 is a pure insertion on top.
    if (entry.start > scene_.layers.size() || entry.count > scene_.layers.size() - entry.start)
      return std::nullopt;
    // Refused when it would take out every layer and put none back.
    if (entry.layers.empty() && entry.count == scene_.layers.size()) return std::nullopt;
    const auto first = scene_.layers.begin() + std::ptrdiff_t(entry.start);
    undo::LayerRange inverse;
    inverse.layers.assign(std::make_move_iterator(first),
                          std::make_move_iterator(first + std::ptrdiff_t(entry.count)));
    inverse.active_id = scene_.active_layer_id;
    inverse.start = entry.start;
    // The inverse removes as many layers as this entry inserts and restores the ones taken out.
    // With 4 layers, start 1, count 2 and one new layer: layers 1 and 2 move into the inverse, the
    // new one lands at 1, and the inverse is start 1, count 1 holding the two old layers.
    inverse.count = entry.layers.size();
    scene_.layers.erase(first, first + std::ptrdiff_t(entry.count));
    // Ids are recorded before the insertion below moves the layers out of entry.layers.
    for (const Layer& layer : entry.layers) affected_.push_back(layer.id);
    scene_.layers.insert(scene_.layers.begin() + std::ptrdiff_t(entry.start),
                         std::make_move_iterator(entry.layers.begin()),
                         std::make_move_iterator(entry.layers.end()));
    scene_.active_layer_id = std::move(entry.active_id);
    keep_active_valid(entry.start);
    return inverse;
  }

  std::optional<UndoEntry> operator()(undo::LayerReorder& entry) {
    const size_t n = scene_.layers.size();
    if (entry.from >= n || entry.to >= n) return std::nullopt;
    // Both indices refer to the current list; the layer at `to` goes back to `from`, and the
    // inverse is built from the same two indices in reverse order.
    move_layer(scene_.layers, entry.to, entry.from);
    // After the move that layer sits at entry.from.
    affected_.push_back(scene_.layers[entry.from].id);
    return undo::LayerReorder{entry.to, entry.from};
  }

  std::optional<UndoEntry> operator()(undo::LayerMeta& entry) {
    Layer* layer = scene_.find_layer(entry.layer_id);
    if (!layer) return std::nullopt;
    // Through a temporary: the layer takes the stored snapshot and the entry keeps the replaced
    // one, making it its own inverse.
    LayerMetaSnapshot replaced = LayerMetaSnapshot::of(*layer);
    entry.snapshot.apply_to(*layer);
    entry.snapshot = std::move(replaced);
    affected_.push_back(entry.layer_id);
    return std::move(entry);
  }

  std::optional<UndoEntry> operator()(undo::Background& entry) {
    // Never refused, and reports no affected layer.
    std::swap(scene_.background, entry.color);
    return entry;
  }

  std::optional<UndoEntry> operator()(undo::Clear& entry) {
    undo::Clear inverse;
    // Each layer is restored on its own; layers that have since gone are skipped, and the entry is
    // refused only when none could be applied.
    for (undo::LayerContent& content : entry.layers) {
      if (auto replaced = (*this)(content))
        inverse.layers.push_back(std::get<undo::LayerContent>(std::move(*replaced)));
    }
    if (inverse.layers.empty()) return std::nullopt;
    return inverse;
  }

  static void move_layer(std::vector<Layer>& layers, size_t from, size_t to) {
    // `to` indexes the list after the removal: moving 0 to 2 in [A, B, C] gives [B, C, A].
    Layer moved = std::move(layers[from]);
    layers.erase(layers.begin() + std::ptrdiff_t(from));
    layers.insert(layers.begin() + std::ptrdiff_t(to), std::move(moved));
  }

 private:
  // The active id must name a layer: fall back to the layer nearest the changed position.
  void keep_active_valid(size_t position) {
    if (scene_.index_of(scene_.active_layer_id)) return;
    // Clamped to the last index: removing index 3 of 4 layers picks index 2. Every caller gets
    // here with at least one layer left.
    scene_.active_layer_id = scene_.layers[std::min(position, scene_.layers.size() - 1)].id;
  }

  Scene& scene_;
  std::vector<std::string>& affected_;
};

std::optional<HistoryOutcome> step_history(Scene& scene,
                                           std::deque<std::pair<HistoryTag, UndoEntry>>& from,
                                           std::deque<std::pair<HistoryTag, UndoEntry>>& to) {
  if (from.empty()) return std::nullopt;
  // The entry leaves `from` before it is applied, so an entry that no longer fits is dropped
  // rather than kept for a retry.
  auto [tag, entry] = std::move(from.back());
  from.pop_back();
  // The tag travels with the inverse, so both directions show the same count and kind.
  HistoryOutcome outcome{tag, {}};
  EntryApplier applier(scene, outcome.affected_layers);
  auto inverse = std::visit(applier, entry);
  if (!inverse) return std::nullopt;
  push_bounded(to, tag, std::move(*inverse));
  return outcome;
}

}  // namespace

std::optional<HistoryOutcome> Scene::undo() {
  return step_history(*this, history.undo_entries, history.redo_entries);
}

std::optional<HistoryOutcome> Scene::redo() {
  // The same step as undo with the two deques exchanged.
  return step_history(*this, history.redo_entries, history.undo_entries);
}

}  // namespace scrivel
