// The engine's construction, command dispatch and event queue, and the answers to commands of
// features this build lacks.
#include "engine/engine.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "data/diag.h"
#include "data/document_json.h"
#include "strokes/stroke_motion.h"

namespace scrivel {
namespace {

// A command type meets this concept only when Engine has an apply overload that takes that command
// as a mutable reference.
template <class Command>
concept HasApply = requires(Engine& engine, Command& command) {
  engine.apply(command);
};

template <class... Commands>
constexpr bool every_command_has_apply(const std::variant<Commands...>*) {
  // The variant pointer is never dereferenced. It only lets the compiler deduce the alternatives,
  // and the fold is true only when each one has its apply.
  return (HasApply<Commands> && ...);
}
// If a command is added to EngineCommand without its apply, the build stops here instead of
// failing inside std::visit.
static_assert(every_command_has_apply(static_cast<const EngineCommand*>(nullptr)),
              "every command needs its own Engine::apply");

}  // namespace

Engine::Engine(uint32_t canvas_width, uint32_t canvas_height)
    : scene_(Scene::create(clamp_canvas_dims(canvas_width, canvas_height))) {}

Engine::~Engine() = default;

std::optional<std::string> Engine::handle_command_json(std::string_view text) {
  std::string error;
  auto command = parse_command(text, error);
  if (!command) {
    // The echo keeps the first 120 characters (UTF-8 sequences, not bytes).
    size_t cut = 0;
    for (size_t characters = 0; cut < text.size(); ++cut) {
      // Bytes of the form 10xxxxxx continue a UTF-8 sequence. Cut stops at the lead byte of the
      // 121st character, so 200 ASCII bytes give cut 120, and shorter text keeps all of it.
      const bool starts_character = (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80;
      if (starts_character && characters++ == 120) break;
    }
    diag::line("[ENGINE][ERR] command rejected: " + error +
               " \u2014 json: " + std::string(text.substr(0, cut)));
    return "Invalid command JSON: " + error;
  }
  handle_command(std::move(*command));
  return std::nullopt;
}

void Engine::handle_command(EngineCommand command) {
  // The counter rises before dispatch, so it also counts commands whose apply changes nothing.
  ++command_counter_;
  std::visit([this](auto& c) { apply(c); }, command);
}

std::string Engine::drain_events() {
  std::string text = events_to_json(events_);
  // Clearing after serializing returns each event once. Events emitted later go to the next drain.
  events_.clear();
  return text;
}

void Engine::emit_layers_changed() {
  emit(ev::LayersChanged{layer_summary_json(scene_.layers), scene_.active_layer_id});
}

void Engine::recompute_animated_flag() {
  // Any single layer with animated strokes sets the flag. With no layers it is false.
  animated_ = std::any_of(scene_.layers.begin(), scene_.layers.end(), [](const Layer& layer) {
    return stroke_motion::has_animated_strokes(layer);
  });
}

void Engine::emit_gif_failed(std::string message) {
  diag::line("[ENGINE] gif export failed: " + message);
  emit(ev::GifExportFailed{std::move(message)});
}

}  // namespace scrivel
