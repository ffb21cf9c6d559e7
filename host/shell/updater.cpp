// The update thread: 4 s after setup it runs one update attempt (host/core/update_check.h). The
// question is a native dialog on the main thread that the thread waits for; the restart closes the
// windows and lets `main` start the new program in place of this process.
#include <sys/utsname.h>

#include <condition_variable>
#include <mutex>

#include "core/diag.h"
#include "core/update_check.h"
#include "shell/shell.h"

namespace scrivel::host {
namespace {

constexpr std::chrono::seconds kUpdateDelay{4};

// One question to the user, shared by the waiting update thread and the dialog.
struct Question {
  UpdatePrompt prompt;
  Shell* shell = nullptr;
  std::mutex mutex;
  std::condition_variable_any answered;
  std::optional<bool> accepted;  // behind mutex
};

void answer(Question& question, bool accepted) {
  {
    const std::lock_guard lock(question.mutex);
    question.accepted = accepted;
  }
  question.answered.notify_all();
}

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  answer(**static_cast<std::shared_ptr<Question>*>(data), response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void release_question(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<Question>*>(data);
}

gboolean show_question(gpointer data) {
  std::unique_ptr<std::shared_ptr<Question>> held(static_cast<std::shared_ptr<Question>*>(data));
  Question& question = **held;
  GtkWindow* parent =
      question.shell->main_window && gtk_widget_get_visible(GTK_WIDGET(question.shell->main_window))
          ? question.shell->main_window
          : nullptr;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_NONE, "%s", question.prompt.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.prompt.title.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.prompt.accept.c_str(), GTK_RESPONSE_ACCEPT,
                         question.prompt.decline.c_str(), GTK_RESPONSE_REJECT, nullptr);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_question_response), held.release(),
                        release_question, GConnectFlags{});
  gtk_window_present(GTK_WINDOW(dialog));
  return G_SOURCE_REMOVE;
}

// Shows the question on the main thread and waits for the answer; the program ending counts as
// declining.
bool ask_user(Shell& shell, const UpdatePrompt& prompt, std::stop_token stop) {
  auto question = std::make_shared<Question>();
  question->prompt = prompt;
  question->shell = &shell;
  g_idle_add(show_question, new std::shared_ptr<Question>(question));
  std::unique_lock lock(question->mutex);
  question->answered.wait(lock, stop, [&] { return question->accepted.has_value(); });
  return question->accepted.value_or(false);
}

gboolean restart_program(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  shell.restart_requested = true;
  save_main_window_state(shell);
  close_all_windows(shell);
  return G_SOURCE_REMOVE;
}

std::string processor_architecture() {
  utsname names{};
  return uname(&names) == 0 ? names.machine : "unknown";
}

void run_update_thread(std::stop_token stop, Shell* shell) {
  {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    if (never.wait_for(lock, stop, kUpdateDelay, [] { return false; }) || stop.stop_requested())
      return;
  }
  UpdateSettings settings;
  settings.config = embedded_update_config();
  // Only the update tests point the check at their own service and authority; the release key
  // stays the program's own, so no other service can install anything.
  if (const char* endpoint = g_getenv("SCRIVEL_UPDATE_ENDPOINT"))
    settings.config.endpoint = endpoint;
  if (const char* ca_file = g_getenv("SCRIVEL_UPDATE_CA_FILE"))
    settings.transport.ca_file = ca_file;
  settings.running_version = shell->build.version;
  settings.target = "linux";
  settings.arch = processor_architecture();
  settings.install_target = shell->program_file;

  UpdateHooks hooks;
  hooks.language = [shell] { return update_prompt_language(*shell->store); };
  hooks.ask = [shell, stop](const UpdatePrompt& prompt) { return ask_user(*shell, prompt, stop); };
  hooks.before_exit = [shell] {
    const std::error_code error = shell->store->save_now();
    return error ? "saving the settings: " + error.message() : std::string();
  };
  hooks.restart = [shell] { g_idle_add(restart_program, shell); };
  hooks.cancelled = [stop] { return stop.stop_requested(); };
  hooks.log = [](std::string_view line) { diag_line(line); };
  run_update_attempt(settings, hooks);
}

}  // namespace

void start_update_thread(Shell& shell) {
  std::error_code error;
  shell.program_file = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    diag_line("[updater] cannot find the program file: " + error.message());
    return;
  }
  shell.update_thread = std::jthread(run_update_thread, &shell);
}

}  // namespace scrivel::host
