// The saved geometry of the windows that keep theirs (every window but the banner), by window
// label, in "window-state.json" of the data root. Visibility is never saved.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace scrivel::host {

struct WindowState {
  int width = 0;  // logical pixels
  int height = 0;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState>;

inline constexpr const char* kWindowStateFileName = "window-state.json";

// The saved states; a missing or unreadable file gives none, and a record with a missing member,
// a wrong type or a size below 1 is skipped, so the window opens with its defaults.
WindowStates load_window_states(const std::filesystem::path& file);

// Replaces the file with the given states.
std::error_code save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace scrivel::host
