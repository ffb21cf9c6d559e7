// The drawing document: value types, strokes, layers and images.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/brush_render.h"

namespace scrivel {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // "#RRGGBB" or "#RRGGBBAA" ("#" optional, either case); nothing on any other text.
  static std::optional<Color> from_hex(std::string_view text);
  // Stroke colour text: "#" and six upper-case digits; alpha is not written.
  std::string to_hex() const;
  // Background colour text: as to_hex, plus two alpha digits when alpha is below 1.
  std::string to_hex_alpha() const;

  bool operator==(const Color&) const = default;
};

// One channel as a byte: value × 255 rounded half away from zero, clamped; NaN gives 0.
uint8_t channel_byte(float value);

struct StrokePoint {
  float x = 0, y = 0, pressure = 0.5f, tilt = 0, azimuth = 0;
  bool operator==(const StrokePoint&) const = default;
};

struct CanvasSize {
  uint32_t width = 1, height = 1;
  bool operator==(const CanvasSize&) const = default;
};

constexpr uint32_t kMaxCanvasSide = 8192;

// Brings each side into 1..8192 and logs when anything changed.
CanvasSize clamp_canvas_dims(uint32_t width, uint32_t height);

enum class AnimationStyle : uint8_t { Sine, Boil, Travel, Shake, Drift, Step, Breathe, Scribble };
inline constexpr std::array<std::string_view, 8> kAnimationStyleNames = {
    "sine", "boil", "travel", "shake", "drift", "step", "breathe", "scribble"};

struct AnimationParams {
  float amplitude = 3.0f;
  float speed = 2.0f;
  float frequency = 0.3f;
  float wavelength = 1.0f;
  AnimationStyle style = AnimationStyle::Sine;
  bool operator==(const AnimationParams&) const = default;
};

enum class LayerBlendMode : uint8_t {
  Normal,
  Multiply,
  Darken,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  Add,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity
};
inline constexpr std::array<std::string_view, 26> kBlendModeNames = {
    "normal",     "multiply",  "darken",     "colorBurn",   "linearBurn",   "darkerColor",
    "lighten",    "screen",    "colorDodge", "add",         "lighterColor", "overlay",
    "softLight",  "hardLight", "vividLight", "linearLight", "pinLight",     "hardMix",
    "difference", "exclusion", "subtract",   "divide",      "hue",          "saturation",
    "color",      "luminosity"};

enum class LayerEffectKind : uint8_t { Bounce, Wiggle, Float };
inline constexpr std::array<std::string_view, 3> kLayerEffectKindNames = {"bounce", "wiggle",
                                                                          "float"};

struct LayerEffect {
  LayerEffectKind kind = LayerEffectKind::Bounce;
  bool enabled = true;
  float speed = 0.5f, amount = 0.5f, extra = 0.5f;
  bool operator==(const LayerEffect&) const = default;
};

// Looks a name up in one of the name tables above; nothing when it is not there (exact match).
template <class Enum, size_t N>
std::optional<Enum> enum_from_name(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<Enum>(i);
  return std::nullopt;
}
inline std::string_view name_of(AnimationStyle s) {
  return kAnimationStyleNames[size_t(s)];
}
inline std::string_view name_of(LayerBlendMode m) {
  return kBlendModeNames[size_t(m)];
}
inline std::string_view name_of(LayerEffectKind k) {
  return kLayerEffectKindNames[size_t(k)];
}

// Immutable text that copies share, for payloads too large to copy with every copy of their
// record (an image's base64 goes into every history entry that keeps its layer's content).
// Absent or a text; compares by value.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

  explicit operator bool() const { return text_ != nullptr; }
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_.get(); }
  bool operator==(const SharedText& other) const {
    return text_ == other.text_ || (text_ && other.text_ && *text_ == *other.text_);
  }

 private:
  std::shared_ptr<const std::string> text_;
};

struct LayerImage {
  std::string id;
  std::string uri;
  SharedText base64;
  float x = 0, y = 0, width = 0, height = 0, rotation = 0;
  // In memory only: a fill result fades in from the animation-clock time it appeared.
  bool appearing = false;
  float appear_start = 0;
  bool operator==(const LayerImage&) const = default;
};

struct StrokeData {
  std::vector<StrokePoint> points;
  Color color;
  float strokeWidth = 4;
  float opacity = 1;
  std::string brushId;
  bool isEraser = false;
  std::optional<AnimationParams> animation;
  std::optional<BrushRender> renderOverrides;
  std::optional<float> eraserHardness;
  bool operator==(const StrokeData&) const = default;
};

// The strokes of a layer, shared between the document and its undo history. A stroke is
// immutable once in a list, and copying a list shares its strokes and its storage: a copy costs
// one pointer. A list sees the first size() strokes of its storage (chunks of 64 stroke pointers
// under a chunk index); appending where no other list sees further writes into the shared
// storage in place, so keeping a layer's strokes in a history entry and then drawing costs the
// same whatever the layer holds. Any other change copies only the index and the chunk it
// changes, never a stroke.
class StrokeList {
 public:
  class const_iterator;

  StrokeList() = default;
  explicit StrokeList(std::vector<StrokeData> strokes);
  StrokeList(const StrokeList&) = default;
  StrokeList& operator=(const StrokeList&) = default;
  StrokeList(StrokeList&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
  StrokeList& operator=(StrokeList&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const StrokeData& operator[](size_t i) const { return *(*(*chunks_)[i / kChunk])[i % kChunk]; }
  // Throws std::out_of_range past the end, as std::vector::at does.
  const StrokeData& at(size_t i) const;
  const StrokeData& front() const { return (*this)[0]; }
  const StrokeData& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const;
  const_iterator end() const;

  void push_back(StrokeData stroke);
  void reserve(size_t count);
  void clear() {
    chunks_.reset();
    size_ = 0;
  }
  // The one way to change a stroke in place: it is copied first when anything else shares it.
  // The reference is good until the list is next copied or changed.
  StrokeData& mutate(size_t i);
  // Removes the strokes `remove` picks, keeping the order of the rest; returns how many.
  template <class Predicate>
  size_t erase_if(Predicate remove);

  bool operator==(const StrokeList& other) const;

 private:
  static constexpr size_t kChunk = 64;
  using Chunk = std::vector<std::shared_ptr<StrokeData>>;
  using Chunks = std::vector<std::shared_ptr<Chunk>>;

  size_t chunk_count() const { return (size_ + kChunk - 1) / kChunk; }
  // How many strokes of chunk `c` this list sees.
  size_t seen_in(size_t c) const { return std::min(kChunk, size_ - c * kChunk); }
  // The chunk index with exactly the chunks this list sees, no other list holding it.
  Chunks& own_index();
  // Chunk `c` with exactly the strokes this list sees, no other list holding it.
  Chunk& own_chunk(size_t c);
  void append(std::shared_ptr<StrokeData> stroke);

  // Every chunk but the last this list sees holds kChunk strokes.
  std::shared_ptr<Chunks> chunks_;
  size_t size_ = 0;
};

class StrokeList::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = StrokeData;
  using difference_type = std::ptrdiff_t;
  using pointer = const StrokeData*;
  using reference = const StrokeData&;

  const_iterator() = default;
  const_iterator(const StrokeList* list, size_t index) : list_(list), index_(index) {}

  reference operator*() const { return (*list_)[index_]; }
  pointer operator->() const { return &**this; }
  reference operator[](difference_type n) const { return *(*this + n); }
  const_iterator& operator++() { return ++index_, *this; }
  const_iterator operator++(int) { return {list_, index_++}; }
  const_iterator& operator--() { return --index_, *this; }
  const_iterator operator--(int) { return {list_, index_--}; }
  const_iterator& operator+=(difference_type n) { return index_ += size_t(n), *this; }
  const_iterator& operator-=(difference_type n) { return index_ -= size_t(n), *this; }
  friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
  friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
  friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
    return difference_type(a.index_) - difference_type(b.index_);
  }
  bool operator==(const const_iterator& other) const { return index_ == other.index_; }
  auto operator<=>(const const_iterator& other) const { return index_ <=> other.index_; }

 private:
  const StrokeList* list_ = nullptr;
  size_t index_ = 0;
};

inline StrokeList::const_iterator StrokeList::begin() const {
  return {this, 0};
}
inline StrokeList::const_iterator StrokeList::end() const {
  return {this, size_};
}

template <class Predicate>
size_t StrokeList::erase_if(Predicate remove) {
  StrokeList kept;
  for (size_t i = 0; i < size_; ++i) {
    const std::shared_ptr<StrokeData>& stroke = (*(*chunks_)[i / kChunk])[i % kChunk];
    if (!remove(std::as_const(*stroke))) kept.append(stroke);
  }
  const size_t removed = size_ - kept.size_;
  if (removed > 0) *this = std::move(kept);
  return removed;
}

struct Layer {
  std::string id;
  std::string name;
  bool visible = true;
  float opacity = 1;
  LayerBlendMode blendMode = LayerBlendMode::Normal;
  bool locked = false;
  float animStrength = 1;
  float animSpeed = 1;
  std::optional<LayerEffect> effect;
  StrokeList strokes;
  std::optional<std::vector<LayerImage>> images;

  size_t image_count() const { return images ? images->size() : 0; }
  size_t point_count() const;
  bool has_content() const { return !strokes.empty() || image_count() > 0; }
  bool operator==(const Layer&) const = default;
};

struct Camera {
  float translateX = 0, translateY = 0, scale = 1, rotation = 0;
  bool operator==(const Camera&) const = default;
};

}  // namespace scrivel
