/*
 * Reads and writes the saved window geometries as one JSON object keyed by window label, each
 * value an object with six members. Loading is lenient: a file that cannot be read or is not a
 * JSON object gives an empty map, and read_state checks each record on its own, so one bad record
 * drops only that window. Saving writes the whole map and hands the text to write_file_replacing.
 */
#include "core/window_state.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>

#include "core/file_io.h"

namespace scrivel::host {
namespace {

// All six members must be present with exactly the right JSON type; IsInt rejects fractions and
// numbers outside the int range, so a width of 1.5 or 3000000000 skips the record.
std::optional<WindowState> read_state(const rapidjson::Value& record) {
  if (!record.IsObject()) return std::nullopt;
  const auto integer = [&](const char* name) -> std::optional<int> {
    const auto member = record.FindMember(name);
    if (member == record.MemberEnd() || !member->value.IsInt()) return std::nullopt;
    return member->value.GetInt();
  };
  const auto boolean = [&](const char* name) -> std::optional<bool> {
    const auto member = record.FindMember(name);
    if (member == record.MemberEnd() || !member->value.IsBool()) return std::nullopt;
    return member->value.GetBool();
  };
  const std::optional<int> width = integer("width");
  const std::optional<int> height = integer("height");
  const std::optional<int> x = integer("x");
  const std::optional<int> y = integer("y");
  const std::optional<bool> maximized = boolean("maximized");
  const std::optional<bool> fullscreen = boolean("fullscreen");
  if (!width || !height || !x || !y || !maximized || !fullscreen) return std::nullopt;
  // Only width and height have a lower bound; x and y are not range-checked and may be negative.
  if (*width < 1 || *height < 1) return std::nullopt;
  return WindowState{*width, *height, *x, *y, *maximized, *fullscreen};
}

}  // namespace

WindowStates load_window_states(const std::filesystem::path& file) {
  WindowStates states;
  std::string text;
  // A nonzero result from read_whole_file means the file could not be read, and the empty map lets
  // every window open with its defaults.
  if (read_whole_file(file, text)) return states;
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return states;
  // With a repeated label, insert_or_assign lets the last valid record for it win; an invalid
  // record never replaces an earlier valid one.
  for (const auto& window : document.GetObject()) {
    if (const std::optional<WindowState> state = read_state(window.value)) {
      states.insert_or_assign(std::string(window.name.GetString(), window.name.GetStringLength()),
                              *state);
    }
  }
  return states;
}

std::error_code save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  // std::map visits labels in sorted order, so the same states always produce the same file text.
  for (const auto& [label, state] : states) {
    writer.String(label.data(), static_cast<rapidjson::SizeType>(label.size()));
    writer.StartObject();
    writer.Key("width");
    writer.Int(state.width);
    writer.Key("height");
    writer.Int(state.height);
    writer.Key("x");
    writer.Int(state.x);
    writer.Key("y");
    writer.Int(state.y);
    writer.Key("maximized");
    writer.Bool(state.maximized);
    writer.Key("fullscreen");
    writer.Bool(state.fullscreen);
    writer.EndObject();
  }
  writer.EndObject();
  return write_file_replacing(file, std::string_view(buffer.GetString(), buffer.GetSize()));
}

}  // namespace scrivel::host
