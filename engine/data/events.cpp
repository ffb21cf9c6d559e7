#include "data/events.h"

#include "data/json.h"

namespace scrivel {
namespace {

// Every field is written; an absent optional one as null.
struct FieldWriter {
  json::Writer& writer;
  template <class T>
  FieldWriter& operator()(std::string_view key, const T& value) {
    json::write_member(writer, key, value);
    return *this;
  }
};

}  // namespace

// In this namespace (not an unnamed one): the shared member writers find it by argument-dependent
// lookup.
static void write_json(json::Writer& w, const LayerCounts& value) {
  w.StartObject();
  value.fields(FieldWriter{w});
  w.EndObject();
}

namespace {

void write_event(json::Writer& w, const EngineEvent& event) {
  std::visit(
      [&w](const auto& e) {
        w.StartObject();
        json::write_member(w, "type", e.kType);
        e.fields(FieldWriter{w});
        w.EndObject();
      },
      event);
}

}  // namespace

std::string event_to_json(const EngineEvent& event) {
  return json::to_text([&](json::Writer& w) { write_event(w, event); });
}

std::string events_to_json(const std::vector<EngineEvent>& events) {
  return json::to_text([&](json::Writer& w) {
    w.StartArray();
    for (const EngineEvent& event : events) write_event(w, event);
    w.EndArray();
  });
}

}  // namespace scrivel
