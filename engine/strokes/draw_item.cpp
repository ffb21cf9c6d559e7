/*
 * Names a DrawItem's kind for logs and tells whether it erases, looking through nested Blurred
 * items to their inner item.
 */
#include "strokes/draw_item.h"

namespace scrivel {

const char* DrawItem::kind_name() const {
  static constexpr const char* kNames[] = {"plain",  "grain", "circles", "stamps",
                                           "eraser", "image", "blurred"};
  // The names are indexed by the variant's alternative, so their order must match the payload's
  // alternatives.
  return kNames[payload.index()];
}

bool DrawItem::erases() const {
  if (std::holds_alternative<item::Eraser>(payload)) return true;
  if (const auto* blurred = std::get_if<item::Blurred>(&payload))
    return blurred->inner && blurred->inner->erases();
  return false;
}

}  // namespace scrivel
