/*
 * Turns a JSON command text into the matching EngineCommand alternative and provides the typed
 * readers that command and file records use for enums and nested records. The name table is built
 * at compile time from each alternative's kType and its `fields` reader. parse_command finds the
 * first table entry whose name equals the `type` member, and that entry fills a default-built
 * record. command_name indexes the same table by variant index.
 */
#include "data/commands.h"

#include <array>
#include <utility>

namespace scrivel {
namespace {

// A value that is not a string fails with `error` left as it is. Only an unknown name writes its
// own message.
template <class Enum, size_t N>
bool read_enum(const json::Value& value, const std::array<std::string_view, N>& names, Enum& out,
               std::string& error) {
  if (!value.IsString()) return false;
  const std::string_view text(value.GetString(), value.GetStringLength());
  if (const auto parsed = enum_from_name<Enum>(names, text)) {
    out = *parsed;
    return true;
  }
  error = "unknown variant `" + std::string(text) + "`";
  return false;
}

using CommandParser = bool (*)(json::ObjectReader&, EngineCommand&);

// Starts from the record's defaults, so optional members that are absent keep them. `out` is
// assigned only when every read succeeds.
template <class Command>
bool parse_as(json::ObjectReader& reader, EngineCommand& out) {
  Command command;
  if (!command.fields(reader)) return false;
  out = std::move(command);
  return true;
}

struct CommandEntry {
  std::string_view name;
  CommandParser parse;
};

// Builds one entry per alternative in variant order, so entry i always names alternative i, which
// command_name relies on.
template <size_t... I>
constexpr std::array<CommandEntry, sizeof...(I)> make_command_table(std::index_sequence<I...>) {
  return {CommandEntry{std::variant_alternative_t<I, EngineCommand>::kType,
                       &parse_as<std::variant_alternative_t<I, EngineCommand>>}...};
}

constexpr auto kCommandTable = make_command_table(std::make_index_sequence<kCommandCount>{});

}  // namespace

bool read(const json::Value& value, AnimationStyle& out, std::string& error) {
  return read_enum(value, kAnimationStyleNames, out, error);
}

bool read(const json::Value& value, LayerBlendMode& out, std::string& error) {
  return read_enum(value, kBlendModeNames, out, error);
}

bool read(const json::Value& value, LayerEffect& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
  return r.required("kind", out.kind) && r.required("enabled", out.enabled) &&
         r.required("speed", out.speed) && r.required("amount", out.amount) &&
         r.required("extra", out.extra);
}

bool read(const json::Value& value, LayerEffectKind& out, std::string& error) {
  return read_enum(value, kLayerEffectKindNames, out, error);
}

bool read(const json::Value& value, AnimationParams& out, std::string& error, json::Nulls nulls) {
  if (!value.IsObject()) return false;
  json::ObjectReader r(value, error, nulls);
  // Presets Sine before the optional read, so an absent style gives Sine whatever `out` held
  // before.
  out.style = AnimationStyle::Sine;
  return r.required("amplitude", out.amplitude) && r.required("speed", out.speed) &&
         r.required("frequency", out.frequency) && r.required("wavelength", out.wavelength) &&
         r.optional("style", out.style);
}

std::optional<EngineCommand> parse_command(std::string_view text, std::string& error) {
  rapidjson::Document document;
  if (!json::parse(text, document, error)) return std::nullopt;
  if (!document.IsObject()) {
    error = "a command must be a JSON object";
    return std::nullopt;
  }
  json::ObjectReader reader(document, error);
  const json::Value* type = reader.find("type");
  if (type == nullptr) {
    error = "missing field `type`";
    return std::nullopt;
  }
  if (!type->IsString()) {
    error = "invalid value for field `type`";
    return std::nullopt;
  }
  const std::string_view name(type->GetString(), type->GetStringLength());
  // Scans the whole table linearly; the compare is exact and case-sensitive.
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.name != name) continue;
    EngineCommand command;
    // A failing member read returns here with `error` already set by the reader, naming that
    // member.
    if (!entry.parse(reader, command)) return std::nullopt;
    return command;
  }
  error = "unknown command type `" + std::string(name) + "`";
  return std::nullopt;
}

std::string_view command_name(const EngineCommand& command) {
  return kCommandTable[command.index()].name;
}

}  // namespace scrivel
