// The desktop shell on GTK 3 and WebKitGTK 4.1: windows, web views, the app's schemes and the
// command bridge. Every rule that needs no window lives in host/core; this side only carries
// requests, replies and window effects, all on the GTK main thread unless a comment says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/app_dirs.h"
#include "core/file_scheme.h"
#include "core/kv_store.h"
#include "core/startup.h"
#include "core/window_state.h"

namespace scrivel::host {

inline constexpr const char* kProductName = "Scrivel";
// The private scheme that serves the asset table, and the origin of the app's own pages.
inline constexpr const char* kAssetScheme = "scrivel";
inline constexpr const char* kAppOrigin = "scrivel://app";
inline constexpr const char* kFileScheme = "scrivel-fs";
inline constexpr const char* kMainWindowLabel = "main";

// The state of the one running shell. Created in `main`, filled by setup.
struct Shell {
  SteadyClock::time_point process_start;
  bool self_test = false;
  BuildInfo build;
  GtkApplication* application = nullptr;
  bool set_up = false;
  int exit_status = 0;

  // A self-test's own folders. Declared before everything that writes into them, so it is removed
  // after they are gone.
  std::unique_ptr<ScratchAppDirs> self_test_dirs;
  AppDirs dirs;
  std::unique_ptr<KvStore> store;
  std::unique_ptr<Splash> splash;
  FileSchemeConfig file_scheme;
  std::string host_script;
  WindowStates window_states;

  WebKitWebContext* web_context = nullptr;
  GtkWindow* main_window = nullptr;
  WebKitWebView* main_view = nullptr;
  GtkWindow* banner_window = nullptr;
  // The main window's geometry while it is neither maximised nor full screen, and its flags.
  WindowState main_state;
  bool main_state_seen = false;  // the window has been placed on screen at least once
  std::jthread banner_watcher;

  // The running program's file, which an update replaces; set when the update thread starts.
  std::filesystem::path program_file;
  std::jthread update_thread;
  // An update was installed: once the event loop ends, `main` starts the new program in place.
  bool restart_requested = false;
};

// Setup: folders (the self-test's own in self-test mode), store, host object, web context, banner
// (unless self-test), main window. The error text when the app cannot start.
std::string set_up_shell(Shell& shell);

// Registers "scrivel" (the asset table) and "scrivel-fs" (the file API) on the web context.
void register_app_schemes(Shell& shell);

// The script message handler "scrivel" of the main window's content manager.
void register_commands(Shell& shell, WebKitUserContentManager* content_manager);

// The update check, 4 s from now on a thread of its own (normal mode only).
void start_update_thread(Shell& shell);

// Shows and focuses the main window and closes the banner, once per process.
void hand_over_to_main_window(Shell& shell);

// A second start of the program: raise what the user sees of the running one.
void raise_running_window(Shell& shell);

// Saves the main window's geometry (visibility excluded).
void save_main_window_state(Shell& shell);

// Closes every window; the application ends once none is left.
void close_all_windows(Shell& shell);

// Whole milliseconds from `start` to `now`, as text for diagnostic lines.
std::string milliseconds_since(SteadyClock::time_point start, SteadyClock::time_point now);

// `text` as a JSON string.
std::string json_text(std::string_view text);

// Whether `uri` is one of the app's own pages.
bool is_app_page(const char* uri);

// Opens an https address in the user's browser; the system's error text, or nothing.
std::optional<std::string> open_in_browser(Shell& shell, const std::string& url);

}  // namespace scrivel::host
