// Process start of the desktop app: single-instance application, setup on first activation, the
// event loop until the last window closes.
#include <glib-unix.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/diag.h"
#include "core/startup.h"
#include "shell/shell.h"

namespace {
using scrivel::host::Shell;

void on_activate(GApplication*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (shell.set_up) {
    scrivel::host::raise_running_window(shell);
    return;
  }
  shell.set_up = true;
  const std::string error = scrivel::host::set_up_shell(shell);
  if (!error.empty()) {
    std::fprintf(stderr, "error while building the Scrivel desktop app: %s\n", error.c_str());
    shell.exit_status = 1;
  }
}

gboolean on_termination_signal(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  scrivel::host::save_main_window_state(shell);
  scrivel::host::close_all_windows(shell);
  g_application_quit(G_APPLICATION(shell.application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  Shell shell;
  shell.process_start = scrivel::host::SteadyClock::now();
  shell.self_test = scrivel::host::has_self_test_argument(argc, argv);
  shell.build = {SCRIVEL_VERSION, SCRIVEL_BUILD_NUMBER, SCRIVEL_SOURCE_REVISION,
                 SCRIVEL_BUILD_DATE};

  // On a software GL rasteriser the web views paint their pages faster on the CPU than through GL
  // (WebGL keeps GL either way). Set before any thread starts; a value the user set is kept.
  if (!scrivel::host::has_gpu_render_node("/dev/dri"))
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);

  // A self-test is its own run with its own folders; it must not hand itself to a running app.
  const GApplicationFlags flags =
      shell.self_test ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  shell.application = gtk_application_new(scrivel::host::kAppIdentifier, flags);
  g_signal_connect(shell.application, "activate", G_CALLBACK(on_activate), &shell);
  g_unix_signal_add(SIGTERM, on_termination_signal, &shell);
  g_unix_signal_add(SIGINT, on_termination_signal, &shell);

  // Nothing on the command line but "--self-test" is interpreted, so GLib sees no argument.
  char* program_only[] = {argv[0], nullptr};
  const int run_status = g_application_run(G_APPLICATION(shell.application), 1, program_only);
  g_object_unref(shell.application);
  if (shell.banner_watcher.joinable()) {
    shell.banner_watcher.request_stop();
    shell.banner_watcher.join();
  }
  if (shell.update_thread.joinable()) {
    shell.update_thread.request_stop();
    shell.update_thread.join();
  }
  if (shell.web_context) g_object_unref(shell.web_context);
  if (shell.restart_requested) {
    // The new program starts in place of this process: write what the store still holds first.
    shell.store.reset();
    execv(shell.program_file.c_str(), argv);
    scrivel::host::diag_line(std::string("[updater] restart ") + shell.program_file.string() +
                             ": " + std::strerror(errno));
  }
  return shell.exit_status != 0 ? shell.exit_status : run_status;
}
