/*
 * Parses and formats colour hex text, clamps canvas sizes, and implements the copy-on-write stroke
 * list. A StrokeList holds a shared chunk index plus its own size, and sees only the first size()
 * strokes of that storage. Before any write that other lists could see, own_index and own_chunk
 * trim or copy the index and the touched chunk down to what this list sees. append writes in place
 * when no list sees past this one, and mutate also copies the stroke itself when it is shared.
 */
#include "data/document.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "data/diag.h"

namespace scrivel {
namespace {

// Any non-hex character gives -1, which makes from_hex reject the whole text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_byte_hex(std::string& out, uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[value >> 4]);
  out.push_back(kDigits[value & 15]);
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // The "#" is stripped first, so "#ABCDEF" and "ABCDEF" both pass, while "#ABCDE" has five digits
  // and fails.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  // Alpha stays 1 for six digits; the loop fills three or four channels. For example, "FF8000"
  // gives 1, 128/255 (about 0.502) and 0.
  float channels[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = float(high * 16 + low) / 255.0f;
  }
  return Color{channels[0], channels[1], channels[2], channels[3]};
}

uint8_t channel_byte(float value) {
  if (std::isnan(value)) return 0;
  // Rounding happens before clamping, so 0.5 gives 127.5, which rounds to 128. Values outside 0..1
  // end at 0 or 255.
  const float scaled = std::round(value * 255.0f);
  if (scaled <= 0) return 0;
  if (scaled >= 255) return 255;
  return static_cast<uint8_t>(scaled);
}

std::string Color::to_hex() const {
  std::string out = "#";
  out.reserve(9);
  append_byte_hex(out, channel_byte(r));
  append_byte_hex(out, channel_byte(g));
  append_byte_hex(out, channel_byte(b));
  return out;
}

std::string Color::to_hex_alpha() const {
  std::string out = to_hex();
  // Alpha of 1 or more, or NaN (NaN < 1 is false), adds no digits, so an opaque colour gives the
  // same text as to_hex.
  if (a < 1) append_byte_hex(out, channel_byte(a));
  return out;
}

CanvasSize clamp_canvas_dims(uint32_t width, uint32_t height) {
  const auto clamp_side = [](uint32_t side) {
    // A zero side becomes 1 and anything above 8192 becomes 8192; for example, 0x10000 becomes
    // 1x8192 and is logged.
    return side == 0 ? 1u : (side > kMaxCanvasSide ? kMaxCanvasSide : side);
  };
  const CanvasSize clamped{clamp_side(width), clamp_side(height)};
  if (clamped.width != width || clamped.height != height) {
    diag::line("[ENGINE] canvas " + std::to_string(width) + "x" + std::to_string(height) +
               " out of bounds \u2014 clamped to " + std::to_string(clamped.width) + "x" +
               std::to_string(clamped.height));
  }
  return clamped;
}

StrokeList::StrokeList(std::vector<StrokeData> strokes) {
  // Strokes are appended one by one, so every chunk but the last fills to 64.
  reserve(strokes.size());
  for (StrokeData& stroke : strokes) push_back(std::move(stroke));
}

const StrokeData& StrokeList::at(size_t i) const {
  // The check is against size_, not the storage, because shared storage may hold strokes another
  // list appended past this one's end.
  if (i >= size_) throw std::out_of_range("StrokeList::at");
  return (*this)[i];
}

// There are three cases. With no index, an empty one is made. With a shared index, only the first
// chunk_count() chunk pointers are copied, and the chunks stay shared. With a sole owner, entries
// past what this list sees are dropped in place.
StrokeList::Chunks& StrokeList::own_index() {
  if (!chunks_) {
    chunks_ = std::make_shared<Chunks>();
  } else if (chunks_.use_count() > 1) {
    chunks_ = std::make_shared<Chunks>(chunks_->begin(),
                                       chunks_->begin() + std::ptrdiff_t(chunk_count()));
  } else {
    chunks_->resize(chunk_count());
  }
  return *chunks_;
}

StrokeList::Chunk& StrokeList::own_chunk(size_t c) {
  // own_index runs first, so the slot replaced below is in an index no other list holds.
  std::shared_ptr<Chunk>& chunk = own_index()[c];
  const size_t seen = seen_in(c);
  // With a shared chunk, only the seen stroke pointers are copied, with room for 64; the strokes
  // stay shared. With a sole owner, it is trimmed to what this list sees.
  if (chunk.use_count() > 1) {
    auto copy = std::make_shared<Chunk>();
    copy->reserve(kChunk);
    copy->assign(chunk->begin(), chunk->begin() + std::ptrdiff_t(seen));
    chunk = std::move(copy);
  } else {
    chunk->resize(seen);
  }
  return *chunk;
}

void StrokeList::append(std::shared_ptr<StrokeData> stroke) {
  const size_t chunks = chunk_count();
  // A size that is a multiple of 64 needs a new chunk; for example, size 64 has one chunk and the
  // stroke goes first into chunk 1.
  if (size_ % kChunk == 0) {
    // A new chunk: in place when no list sees past this one's chunks.
    if (!chunks_ || chunks_->size() != chunks) own_index();
    // When the index holds exactly this list's chunks, pushing onto it, even while shared, is
    // invisible to other lists, since each sees only its own size.
    chunks_->push_back(std::make_shared<Chunk>());
    chunks_->back()->reserve(kChunk);
    chunks_->back()->push_back(std::move(stroke));
  } else {
    // Into the last chunk: in place when no list sees past this one's strokes in it.
    Chunk& last = *(*chunks_)[chunks - 1];
    // An equal size means no other list appended into this chunk, so the push stays unseen by
    // shorter lists. Otherwise own_chunk copies the chunk and the index first.
    if (last.size() == seen_in(chunks - 1))
      last.push_back(std::move(stroke));
    else
      own_chunk(chunks - 1).push_back(std::move(stroke));
  }
  ++size_;
}

void StrokeList::push_back(StrokeData stroke) {
  append(std::make_shared<StrokeData>(std::move(stroke)));
}

void StrokeList::reserve(size_t count) {
  // Only the index that append would push onto in place is reserved: ceil(count / 64) chunks, so
  // 130 strokes reserve 3.
  if (count > size_ && (!chunks_ || chunks_->size() == chunk_count()))
    (chunks_ ? *chunks_ : own_index()).reserve((count + kChunk - 1) / kChunk);
}

StrokeData& StrokeList::mutate(size_t i) {
  // i must be below size(). The index and chunk become private first, so replacing the stroke
  // pointer leaves other lists untouched.
  std::shared_ptr<StrokeData>& stroke = own_chunk(i / kChunk)[i % kChunk];
  if (stroke.use_count() > 1) stroke = std::make_shared<StrokeData>(*stroke);
  return *stroke;
}

bool StrokeList::operator==(const StrokeList& other) const {
  if (size_ != other.size_) return false;
  // The same index and size mean the same strokes.
  if (chunks_ == other.chunks_) return true;
  for (size_t i = 0; i < size_; ++i)
    if (&(*this)[i] != &other[i] && (*this)[i] != other[i]) return false;
  return true;
}

size_t Layer::point_count() const {
  size_t total = 0;
  // Sums the points of every stroke in the layer.
  for (const StrokeData& stroke : strokes) total += stroke.points.size();
  return total;
}

}  // namespace scrivel
