#include "data/events.h"

#include "data/json.h"

namespace scrivel {
namespace {

void write_value(json::Writer& w, bool value) {
  w.Bool(value);
}
void write_value(json::Writer& w, float value) {
  json::write_f32(w, value);
}
void write_value(json::Writer& w, uint8_t value) {
  w.Uint(value);
}
void write_value(json::Writer& w, uint32_t value) {
  w.Uint(value);
}
void write_value(json::Writer& w, uint64_t value) {
  w.Uint64(value);
}
void write_value(json::Writer& w, const std::string& value) {
  json::write_string(w, value);
}
void write_value(json::Writer& w, const LayerCounts& value);
template <class T>
void write_value(json::Writer& w, const std::optional<T>& value) {
  if (value) {
    write_value(w, *value);
  } else {
    w.Null();
  }
}
template <class T>
void write_value(json::Writer& w, const std::vector<T>& values) {
  w.StartArray();
  for (const T& value : values) write_value(w, value);
  w.EndArray();
}

struct FieldWriter {
  json::Writer& writer;
  template <class T>
  FieldWriter& operator()(std::string_view key, const T& value) {
    json::write_key(writer, key);
    write_value(writer, value);
    return *this;
  }
};

void write_value(json::Writer& w, const LayerCounts& value) {
  w.StartObject();
  value.fields(FieldWriter{w});
  w.EndObject();
}

void write_event(json::Writer& w, const EngineEvent& event) {
  std::visit(
      [&w](const auto& e) {
        w.StartObject();
        json::write_key(w, "type");
        json::write_string(w, e.kType);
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
