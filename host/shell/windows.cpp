/*
 * Builds the shell's windows and runs setup. set_up_shell works in a fixed order: folders, then
 * the key-value store and host script, the splash clock, the file-scheme settings and saved window
 * states, the web context and schemes, then the banner (outside self-test), the main window and
 * the update thread. The main window is created hidden; outside self-test it appears only when the
 * banner watcher thread finds splash_should_close true and posts hand_over_to_main_window to the
 * main thread. Configure and state events keep shell.main_state current, and
 * save_main_window_state writes it out. A shared navigation policy keeps each view on the app's
 * pages and sends clicked outside links to the browser.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/diag.h"
#include "shell/shell.h"

namespace scrivel::host {
namespace {

// The default size is used on a first run and is also recorded as the geometry until the window is
// measured. The minimum is enforced through geometry hints.
constexpr int kMainWidth = 1280;
constexpr int kMainHeight = 820;
constexpr int kMainMinWidth = 900;
constexpr int kMainMinHeight = 600;
constexpr int kBannerWidth = 560;
constexpr int kBannerHeight = 320;
// set_background paints each colour on both the web view and its GTK window.
constexpr const char* kMainBackground = "#36353a";
constexpr const char* kBannerBackground = "#2b2d31";

// WebCodecs must not be the first user of GStreamer in the web process: a media query at
// document start loads it the ordinary way first.
constexpr const char* kGStreamerWarmUpScript =
    "document.createElement('video').canPlayType('video/mp4');";

// Takes ownership of `error` and frees it. A null error gives the fallback text.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

void add_document_start_script(WebKitUserContentManager* content_manager,
                               const std::string& source) {
  // Injected into the top frame only, before the page's own scripts, with no allow or block lists.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(script);
}

// "en_US.UTF-8" → "en-US"; the C and POSIX locales name no language.
std::vector<std::string> preferred_languages() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    std::string tag = *name;
    // Names that carry a codeset or modifier are skipped rather than trimmed. A list such as
    // en_US.UTF-8, en_US, en.UTF-8, en, C gives en-US and en.
    if (tag == "C" || tag == "POSIX" || tag.find_first_of(".@") != std::string::npos) continue;
    std::replace(tag.begin(), tag.end(), '_', '-');
    languages.push_back(tag);
  }
  // Happens when only C or POSIX is set.
  if (languages.empty()) languages.push_back("en-US");
  return languages;
}

WebKitWebContext* create_web_context(const Shell& shell) {
  // The web engine's own storage stays beside the app's folders, outside both folders the page
  // reaches through the file scheme.
  const std::string data_folder = (shell.dirs.root / "webkit").string();
  // The cache folder sits beside the caches folder: it takes the caches folder's parent and adds
  // "webkit".
  const std::string cache_folder = (shell.dirs.caches.parent_path() / "webkit").string();
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                      "base-cache-directory", cache_folder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context holds its own reference to the data manager.
  g_object_unref(data_manager);

  const std::vector<std::string> languages = preferred_languages();
  // These pointers point into `languages`, which lives until the function returns. The list is
  // null-terminated, as the call expects.
  std::vector<const char*> language_pointers;
  for (const std::string& language : languages) language_pointers.push_back(language.c_str());
  language_pointers.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, language_pointers.data());
  return context;
}

WebKitSettings* create_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // The engine renders with WebGL2 on a canvas transferred to its worker.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // The feature is found by identifier. If no feature has that name, nothing is enabled.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "AllowWebGLInWorkers") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The page's and its workers' console lines ("[SAVE] ...", "[ENGINE] ...") join the host's
  // diagnostic lines: WebKit writes them to standard error, whatever the setting's name says, so
  // standard output stays the self-test report's alone.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

void set_background(GtkWindow* window, WebKitWebView* view, const char* colour) {
  GdkRGBA rgba;
  // Each colour is one of the fixed constants above, so parsing is not checked.
  gdk_rgba_parse(&rgba, colour);
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + colour + "; }";
  // The CSS rule goes on this window's style context only, at application priority. The style
  // context keeps the provider, so our reference is dropped.
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Windows stay on the app's own pages. A link to anything else opens in the browser when the
// shell's address rule allows it (https only), and is dropped otherwise.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Response decisions fall through to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  Shell& shell = *static_cast<Shell*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_page(uri) || std::strcmp(uri, "about:blank") == 0)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Navigations without a user gesture, such as scripted redirects, are dropped with nothing
  // opened.
  if (webkit_navigation_action_is_user_gesture(action) && !is_app_page(uri)) {
    // The address is wrapped as {"url": ...} so check_open_external judges it as it would a
    // command argument.
    const std::string arguments = std::string(R"({"url":)") + json_text(uri) + "}";
    const Checked<std::string> url = check_open_external(arguments);
    if (url.value) {
      if (const std::optional<std::string> failure = open_in_browser(shell, *url.value))
        diag_line("[host] open " + *url.value + ": " + *failure);
    } else {
      diag_line("[host] link not opened: " + url.error);
    }
  }
  // TRUE tells WebKit the decision has been made.
  return TRUE;
}

// No page opens windows of its own; window.open reaches the same rule as a clicked link.
GtkWidget* on_create_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Returning null means no new view is created.
  return nullptr;
}

WebKitWebView* create_web_view(Shell& shell, WebKitUserContentManager* content_manager) {
  // Each view gets fresh settings but shares the shell's web context, and its signals receive the
  // Shell.
  WebKitSettings* settings = create_settings();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", content_manager, "settings",
                                            settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create_window), &shell);
  return WEBKIT_WEB_VIEW(view);
}

void on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // Only the finished load counts. Its time is recorded on the same Splash object that the banner
  // watcher checks.
  if (event != WEBKIT_LOAD_FINISHED) return;
  const SteadyClock::time_point now = SteadyClock::now();
  record_page_loaded(*shell.splash, now);
  diag_line("[host] main page loaded " + milliseconds_since(shell.process_start, now) +
            " ms after start");
}

// The geometry to restore: size and position while neither maximised nor full screen.
void remember_main_geometry(Shell& shell) {
  // Set even while maximised, so a later save still writes the flags.
  shell.main_state_seen = true;
  // While maximised or full screen, the last normal geometry is kept. A 1280×820 window maximised
  // to a full screen is saved as 1280×820 with its maximised flag.
  if (shell.main_state.maximized || shell.main_state.fullscreen) return;
  gtk_window_get_size(shell.main_window, &shell.main_state.width, &shell.main_state.height);
  gtk_window_get_position(shell.main_window, &shell.main_state.x, &shell.main_state.y);
}

gboolean on_main_configure(GtkWidget*, GdkEvent*, gpointer data) {
  remember_main_geometry(*static_cast<Shell*>(data));
  // FALSE lets GTK go on handling the event.
  return FALSE;
}

gboolean on_main_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // Both flags are recomputed from the new state on every event.
  shell.main_state.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  shell.main_state.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean on_main_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // The state is saved before the window is destroyed; FALSE lets the close proceed.
  save_main_window_state(*static_cast<Shell*>(data));
  return FALSE;
}

void on_main_destroy(GtkWidget*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // The pointers are cleared so later saves, raises and closes see no window.
  shell.main_window = nullptr;
  shell.main_view = nullptr;
  // The banner never outlives the app it announces.
  if (shell.banner_window) gtk_widget_destroy(GTK_WIDGET(shell.banner_window));
}

void on_banner_destroy(GtkWidget*, gpointer data) {
  static_cast<Shell*>(data)->banner_window = nullptr;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // Every reason other than a crash is reported with the second text.
  const char* why =
      reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended (memory limit or by request)";
  diag_line(std::string("[host] the main window's web process ") + why);
  // Outside self-test the event is only logged and the window stays open.
  if (!shell.self_test) return;
  // A self-test whose page is gone can no longer report; fail it instead of waiting forever.
  std::printf(
      "%s\n",
      R"({"ok": false, "userAgent": "", "checks": [{"name": "web process", "ok": false, "ms": 0, "detail": "the web process ended during the self-test"}]})");
  // The report is flushed before the windows close and the process ends.
  std::fflush(stdout);
  // `main` returns this status because it is non-zero. Closing the windows ends the event loop.
  shell.exit_status = 1;
  close_all_windows(shell);
}

void create_main_window(Shell& shell) {
  // Both scripts and the command handler are placed on the content manager before the view is
  // created from it.
  WebKitUserContentManager* content_manager = webkit_user_content_manager_new();
  add_document_start_script(content_manager, shell.host_script);
  add_document_start_script(content_manager, kGStreamerWarmUpScript);
  register_commands(shell, content_manager);

  GtkWidget* window = gtk_application_window_new(shell.application);
  shell.main_window = GTK_WINDOW(window);
  gtk_window_set_title(shell.main_window, kProductName);
  gtk_window_set_resizable(shell.main_window, TRUE);
  GdkGeometry minimum{};
  minimum.min_width = kMainMinWidth;
  minimum.min_height = kMainMinHeight;
  gtk_window_set_geometry_hints(shell.main_window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(shell.main_window, kMainWidth, kMainHeight);

  const auto saved = shell.window_states.find(kMainWindowLabel);
  if (saved != shell.window_states.end()) {
    const WindowState& state = saved->second;
    // The saved size, position and flags replace the defaults. Because main_state starts as the
    // saved state, a save with no new measurement writes it back unchanged.
    gtk_window_set_default_size(shell.main_window, state.width, state.height);
    gtk_window_move(shell.main_window, state.x, state.y);
    if (state.maximized) gtk_window_maximize(shell.main_window);
    if (state.fullscreen) gtk_window_fullscreen(shell.main_window);
    shell.main_state = state;
  } else {
    // On a first run the window is centred and its recorded size is seeded with the default.
    gtk_window_set_position(shell.main_window, GTK_WIN_POS_CENTER);
    shell.main_state.width = kMainWidth;
    shell.main_state.height = kMainHeight;
  }

  shell.main_view = create_web_view(shell, content_manager);
  // The view keeps its own reference to the content manager.
  g_object_unref(content_manager);
  set_background(shell.main_window, shell.main_view, kMainBackground);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.main_view));
  // Only the view is shown. The window itself stays hidden until the hand-over, or until the
  // self-test presents it below.
  gtk_widget_show(GTK_WIDGET(shell.main_view));

  g_signal_connect(shell.main_view, "load-changed", G_CALLBACK(on_main_load_changed), &shell);
  g_signal_connect(shell.main_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   &shell);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_main_configure), &shell);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_main_window_state), &shell);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_main_delete), &shell);
  g_signal_connect(window, "destroy", G_CALLBACK(on_main_destroy), &shell);

  webkit_web_view_load_uri(shell.main_view, (std::string(kAppOrigin) + "/").c_str());
  // A self-test has no banner and no watcher, so the window is shown here instead.
  if (shell.self_test) gtk_window_present(shell.main_window);
}

gboolean run_hand_over(gpointer data) {
  hand_over_to_main_window(*static_cast<Shell*>(data));
  return G_SOURCE_REMOVE;
}

// The banner watcher: evaluates the closing rule every 100 ms and posts the hand-over to the main
// thread. It only reads `Splash`.
void watch_banner(std::stop_token stop, Shell* shell) {
  // The thread sleeps and then checks, so a stop request is seen only between sleeps, and joining
  // in `main` can wait up to one poll interval.
  while (!stop.stop_requested()) {
    std::this_thread::sleep_for(kBannerPollInterval);
    if (splash_should_close(*shell->splash, SteadyClock::now())) {
      // The hand-over is posted once and the thread ends. The jthread stays joinable until `main`
      // joins it.
      g_idle_add(run_hand_over, shell);
      return;
    }
  }
}

void create_banner_window(Shell& shell) {
  WebKitUserContentManager* content_manager = webkit_user_content_manager_new();
  add_document_start_script(content_manager, banner_script(shell.build.version));

  GtkWidget* window = gtk_application_window_new(shell.application);
  shell.banner_window = GTK_WINDOW(window);
  gtk_window_set_title(shell.banner_window, kProductName);
  // The banner has no decorations, a fixed size and a splash type hint, and stays out of the
  // taskbar.
  gtk_window_set_decorated(shell.banner_window, FALSE);
  gtk_window_set_resizable(shell.banner_window, FALSE);
  gtk_window_set_type_hint(shell.banner_window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_skip_taskbar_hint(shell.banner_window, TRUE);
  gtk_widget_set_size_request(window, kBannerWidth, kBannerHeight);
  gtk_window_set_position(shell.banner_window, GTK_WIN_POS_CENTER);

  WebKitWebView* view = create_web_view(shell, content_manager);
  g_object_unref(content_manager);
  set_background(shell.banner_window, view, kBannerBackground);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_banner_destroy), &shell);
  // The banner page is splash.html from the asset table.
  webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/splash.html").c_str());
  gtk_widget_show_all(window);
  gtk_window_present(shell.banner_window);

  // The watcher starts only after the banner has been shown.
  shell.banner_watcher = std::jthread(watch_banner, &shell);
}

}  // namespace

std::string milliseconds_since(SteadyClock::time_point start, SteadyClock::time_point now) {
  // The duration is truncated, so 1999.9 ms prints "1999".
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

bool is_app_page(const char* uri) {
  const std::string_view text = uri ? uri : "";
  const std::string_view origin = kAppOrigin;
  return text.starts_with(origin) && text.size() > origin.size() && text[origin.size()] == '/';
}

std::optional<std::string> open_in_browser(Shell& shell, const std::string& url) {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(shell.main_window, url.c_str(), GDK_CURRENT_TIME, &error))
    return std::nullopt;
  return error_text(error);
}

std::string set_up_shell(Shell& shell) {
  diag_line("[host] setup " + milliseconds_since(shell.process_start, SteadyClock::now()) +
            " ms after start");
  if (shell.self_test) {
    // The self-test never touches the user's folders: it may run beside the app they belong to.
    ScratchAppDirsMade made = make_scratch_app_dirs(g_get_tmp_dir());
    // A returned error stops setup; on_activate prints it and sets exit status 1.
    if (!made.scratch) return made.error;
    shell.self_test_dirs = std::move(made.scratch);
    shell.dirs = shell.self_test_dirs->dirs();
  } else {
    const AppDirsLookup lookup = find_app_dirs([](const char* name) { return g_getenv(name); });
    if (!lookup.dirs) return lookup.error;
    shell.dirs = *lookup.dirs;
    if (std::string error = create_app_dirs(shell.dirs); !error.empty()) return error;
  }

  const std::filesystem::path kv_file = shell.dirs.root / "kv.json";
  KvLoad loaded = load_kv_file(kv_file);
  // A store that cannot be loaded stops setup before any window exists.
  if (!loaded.error.empty()) return loaded.error;
  // The host script reads loaded.data before the next line moves it into the store.
  shell.host_script = host_object_script(shell.dirs, loaded.data, shell.self_test, shell.build);
  shell.store = std::make_unique<KvStore>(kv_file, std::move(loaded.data));
  // The splash clock starts here, and the banner watcher measures its closing rule from it.
  shell.splash = std::make_unique<Splash>(SteadyClock::now());
  shell.file_scheme = {shell.dirs, kAppOrigin};
  shell.window_states = load_window_states(shell.dirs.root / kWindowStateFileName);

  // The web context must exist before the schemes are registered and the views are created on it.
  shell.web_context = create_web_context(shell);
  register_app_schemes(shell);
  if (!shell.self_test) create_banner_window(shell);
  create_main_window(shell);
  // A self-test never contacts the update service.
  if (!shell.self_test) start_update_thread(shell);
  return {};
}

void hand_over_to_main_window(Shell& shell) {
  // When claim_hand_over refuses, nothing happens.
  if (!claim_hand_over(*shell.splash)) return;
  // The main window may already be gone, in which case only the banner is closed.
  if (shell.main_window) {
    gtk_widget_show(GTK_WIDGET(shell.main_window));
    gtk_window_present(shell.main_window);
    diag_line("[host] main window shown " +
              milliseconds_since(shell.process_start, SteadyClock::now()) + " ms after start");
  }
  // Destroying the banner runs on_banner_destroy, which clears shell.banner_window.
  if (shell.banner_window) gtk_widget_destroy(GTK_WIDGET(shell.banner_window));
}

void raise_running_window(Shell& shell) {
  diag_line("[host] second start: raising the running window");
  // A visible main window is restored and raised. Otherwise the banner is raised if it is still
  // open, and if neither exists nothing happens.
  if (shell.main_window && gtk_widget_get_visible(GTK_WIDGET(shell.main_window))) {
    gtk_window_deiconify(shell.main_window);
    gtk_window_present(shell.main_window);
  } else if (shell.banner_window) {
    gtk_window_present(shell.banner_window);
  }
}

void save_main_window_state(Shell& shell) {
  if (!shell.main_window) return;
  // Only a visible window is measured; a hidden one keeps the last main_state.
  if (gtk_widget_get_visible(GTK_WIDGET(shell.main_window))) remember_main_geometry(shell);
  // A window closed before it was ever shown keeps the geometry saved before.
  if (!shell.main_state_seen) return;
  // Only the "main" entry is replaced; other labels in the map are written back as they were.
  shell.window_states[kMainWindowLabel] = shell.main_state;
  if (const std::error_code error =
          save_window_states(shell.dirs.root / kWindowStateFileName, shell.window_states))
    diag_line("[host] window state not saved: " + error.message());
}

void close_all_windows(Shell& shell) {
  // The banner goes first. Destroying the main window would also destroy the banner through
  // on_main_destroy, and both destroy handlers clear their pointers, so neither window is
  // destroyed twice.
  if (shell.banner_window) gtk_widget_destroy(GTK_WIDGET(shell.banner_window));
  if (shell.main_window) gtk_widget_destroy(GTK_WIDGET(shell.main_window));
}

}  // namespace scrivel::host
