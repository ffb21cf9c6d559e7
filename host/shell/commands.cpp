// The command bridge: the main window's script message handler "scrivel" receives
// {command, args}; the reply resolves the page's promise, an error message rejects it.
#include <libsecret/secret.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/commands.h"
#include "core/diag.h"
#include "core/log_file.h"
#include "shell/shell.h"

namespace scrivel::host {
namespace {

// A reply that may be given later (dialogs, the secret service).
class PendingReply {
 public:
  // Holds its own references to the reply and the JavaScript context, so it can outlive the
  // message handler call and answer from a later callback; the destructor drops both.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void value_json(const std::string& json) {
    // The JSON text becomes a value in the page's context; callers pass "null", "true", "false" or
    // the output of json_text.
    JSCValue* value = jsc_value_new_from_json(context_, json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  // A command with nothing to return resolves the page's promise with null.
  void done() { value_json("null"); }
  void error(const std::string& text) {
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

using Reply = std::unique_ptr<PendingReply>;

struct Message {
  std::string command;
  // Defaults to an empty object, so a message with no "args", or with "args" that is not an
  // object, reaches the checkers as "{}".
  std::string arguments_json = "{}";
};

std::optional<Message> parse_message(JSCValue* value) {
  // The message is turned into JSON and parsed again, so commands work on plain data rather than
  // live script values.
  char* json = jsc_value_to_json(value, 0);
  if (!json) return std::nullopt;
  rapidjson::Document document;
  document.Parse(json);
  // Parse copies the strings it keeps into the document, so the text can be freed at once.
  g_free(json);
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto command = document.FindMember("command");
  if (command == document.MemberEnd() || !command->value.IsString()) return std::nullopt;
  Message message{command->value.GetString()};
  const auto arguments = document.FindMember("args");
  if (arguments != document.MemberEnd() && arguments->value.IsObject()) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Writing the arguments out again gives the checkers compact JSON text for them alone.
    arguments->value.Accept(writer);
    message.arguments_json.assign(buffer.GetString(), buffer.GetSize());
  }
  return message;
}

// The store's error text, if any, rejects the page's promise; no error resolves it with null.
void reply_checked_kv(PendingReply& reply, const std::optional<std::string>& error) {
  if (error)
    reply.error(*error);
  else
    reply.done();
}

void finish_self_test(Shell& shell, const SelfTestEnd& end) {
  // The report is the last thing on standard output: the windows (and their web processes) go
  // first, so nothing they print can follow it.
  shell.exit_status = end.exit_status;
  close_all_windows(shell);
  std::fwrite(end.report.data(), 1, end.report.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // The store is saved after the report is printed, and a failed save reaches only the diagnostic
  // line, not the exit status.
  if (const std::error_code error = shell.store->save_now())
    diag_line("[kv] save failed: " + error.message());
  g_application_quit(G_APPLICATION(shell.application));
}

// save_file_as: the native dialog runs without blocking the event loop; the copy runs on its own
// thread.
struct SaveJob {
  Shell* shell;
  Reply reply;
  SaveFileAs request;
  // Filled from the dialog's choice before the copy thread starts.
  std::string destination;
  // Written only by the copy thread and read only on the main loop in finish_save, after
  // g_idle_add hands the job back.
  std::string copy_error;
};

gboolean finish_save(gpointer data) {
  // Runs on the main loop; owning the job here frees it and its reply once the page has its
  // answer, true on success or the copy error.
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
  if (job->copy_error.empty())
    job->reply->value_json("true");
  else
    job->reply->error(job->copy_error);
  return G_SOURCE_REMOVE;
}

void on_save_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // While owned here, a cancelled dialog frees the job on return; when a file is chosen the job is
  // released to the copy thread.
  std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
  char* chosen = response == GTK_RESPONSE_ACCEPT
                     ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                     : nullptr;
  // Dropped once the file name has been taken, balancing the reference from
  // gtk_file_chooser_native_new.
  g_object_unref(dialog);
  if (!chosen) {
    // Cancelling resolves with false, so the page can tell a cancel (false) from a saved file
    // (true) and from a failure (rejection).
    job->reply->value_json("false");
    return;
  }
  job->destination = chosen;
  g_free(chosen);
  // The copy runs off the main thread, and the reply is answered only on the main loop through
  // finish_save.
  std::thread([job = job.release()] {
    job->copy_error = copy_saved_file(job->request.source, job->destination);
    g_idle_add(finish_save, job);
  }).detach();
}

void show_save_dialog(Shell& shell, Reply reply, SaveFileAs request) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Save", shell.main_window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks before replacing an existing file, so the copy may overwrite without a further check.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  // With no extension no filter is added.
  if (!request.extension.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_label.c_str());
    gtk_file_filter_add_pattern(filter, ("*." + request.extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // From here until a callback answers, the job owns the reply; the response handler takes the job
  // over.
  auto* job = new SaveJob{&shell, std::move(reply), std::move(request), {}, {}};
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_dialog_response), job);
  // Modal over the main window without a nested loop; the choice arrives later through the
  // response signal.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Secure items: the desktop's secret service through libsecret, asynchronously.
const SecretSchema* secure_item_schema() {
  // Items are found by the pair of instance and key; every lookup, store and clear passes both, so
  // the same key under two instances names two items.
  static const SecretSchema schema = {"com.oskelworks.scrivel.SecureItem",
                                      SECRET_SCHEMA_NONE,
                                      {{"instance", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

std::string take_error(GError* error, const char* fallback) {
  // Uses the fallback text when the call failed without an error, and frees the error either way.
  std::string text = error ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

void on_secret_service(GObject*, GAsyncResult* result, gpointer data) {
  // Each asynchronous callback takes back the reply released when its call was started, so the
  // reply is freed after answering.
  Reply reply(static_cast<PendingReply*>(data));
  GError* error = nullptr;
  SecretService* service = secret_service_get_finish(result, &error);
  // True only when a service answered and a session was opened; the error itself is discarded, and
  // the page gets only true or false.
  const bool available = service && secret_service_get_session_algorithms(service) != nullptr;
  if (service) g_object_unref(service);
  g_clear_error(&error);
  reply->value_json(available ? "true" : "false");
}

void on_secret_lookup(GObject*, GAsyncResult* result, gpointer data) {
  Reply reply(static_cast<PendingReply*>(data));
  GError* error = nullptr;
  // A lookup that finds nothing gives neither a secret nor an error and resolves with null; a
  // found secret goes back as a JSON string.
  gchar* secret = secret_password_lookup_finish(result, &error);
  if (error) {
    reply->error("secure storage: " + take_error(error, ""));
  } else if (!secret) {
    reply->done();
  } else {
    reply->value_json(json_text(secret));
    secret_password_free(secret);
  }
}

void on_secret_stored(GObject*, GAsyncResult* result, gpointer data) {
  Reply reply(static_cast<PendingReply*>(data));
  GError* error = nullptr;
  // A failure that comes without an error still rejects, with "not stored".
  if (secret_password_store_finish(result, &error))
    reply->done();
  else
    reply->error("secure storage: " + take_error(error, "not stored"));
}

void on_secret_cleared(GObject*, GAsyncResult* result, gpointer data) {
  Reply reply(static_cast<PendingReply*>(data));
  GError* error = nullptr;
  // Only the error decides the answer; the boolean result is ignored, so clearing when no item
  // matched still resolves with null.
  secret_password_clear_finish(result, &error);
  if (error)
    reply->error("secure storage: " + take_error(error, ""));
  else
    reply->done();
}

void run_secret_command(const Message& message, Reply reply) {
  if (message.command == "secret_available") {
    // secret_available takes no arguments and goes straight to the service.
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, on_secret_service, reply.release());
    return;
  }
  // Only secret_set carries a value; run_command sends only the four secret commands here, so a
  // command that is neither get nor set is secret_remove.
  const bool with_value = message.command == "secret_set";
  const Checked<KvChange> item = check_secret_item(message.arguments_json, with_value);
  if (!item.value) {
    reply->error(item.error);
    return;
  }
  const char* instance = item.value->instance.c_str();
  const char* key = item.value->key.c_str();
  if (message.command == "secret_get") {
    secret_password_lookup(secure_item_schema(), nullptr, on_secret_lookup, reply.release(),
                           "instance", instance, "key", key, nullptr);
  } else if (with_value) {
    // The label is only what is shown for the item; lookups go by the attributes.
    const std::string label = std::string(kProductName) + " secure item " + item.value->key;
    secret_password_store(secure_item_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                          item.value->value.c_str(), nullptr, on_secret_stored, reply.release(),
                          "instance", instance, "key", key, nullptr);
  } else {
    secret_password_clear(secure_item_schema(), nullptr, on_secret_cleared, reply.release(),
                          "instance", instance, "key", key, nullptr);
  }
}

// Each branch either answers the reply or hands it on; a failed argument check returns early with
// a rejection.
void run_command(Shell& shell, const Message& message, Reply reply) {
  const std::string& command = message.command;
  const std::string& arguments = message.arguments_json;
  if (command == "app_ready") {
    // exchange makes the timing line print only the first time the page reports ready, while every
    // call is still answered.
    if (!shell.splash->ready.exchange(true))
      diag_line("[host] app_ready " + milliseconds_since(shell.process_start, SteadyClock::now()) +
                " ms after start");
    reply->done();
  } else if (command == "log_error") {
    const Checked<std::string> text = check_log_error(arguments);
    if (!text.value) return reply->error(text.error);
    // Page errors go to the logs folder under the data root, with the build version and the
    // current time.
    log_page_error(shell.dirs.root / "logs", shell.build.version, *text.value,
                   std::chrono::system_clock::now());
    reply->done();
  } else if (command == "open_external") {
    const Checked<std::string> url = check_open_external(arguments);
    if (!url.value) return reply->error(url.error);
    if (const std::optional<std::string> failure = open_in_browser(shell, *url.value))
      return reply->error(*failure);
    reply->done();
  } else if (command == "save_file_as") {
    Checked<SaveFileAs> request = check_save_file_as(shell.dirs, arguments);
    if (!request.value) return reply->error(request.error);
    // The reply moves into the dialog job, and this returns before the user has chosen.
    show_save_dialog(shell, std::move(reply), std::move(*request.value));
  } else if (command == "self_test_done") {
    const Checked<SelfTestEnd> end = check_self_test_done(shell.self_test, arguments);
    if (!end.value) return reply->error(end.error);
    finish_self_test(shell, *end.value);
  } else if (command == "kv_set") {
    const Checked<KvChange> change = check_kv_set(arguments);
    if (!change.value) return reply->error(change.error);
    reply_checked_kv(
        *reply, shell.store->set(change.value->instance, change.value->key, change.value->value));
  } else if (command == "kv_remove") {
    const Checked<KvChange> change = check_kv_remove(arguments);
    if (!change.value) return reply->error(change.error);
    reply_checked_kv(*reply, shell.store->remove(change.value->instance, change.value->key));
  } else if (command.starts_with("secret_") &&
             (command == "secret_available" || command == "secret_get" || command == "secret_set" ||
              command == "secret_remove")) {
    run_secret_command(message, std::move(reply));
  } else {
    // An unknown name rejects instead of being ignored, so a misspelled command fails at once in
    // the page.
    reply->error("unknown command " + command);
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* message_reply, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // The reply is built first, so every outcome below, a refusal included, answers the page.
  Reply reply = std::make_unique<PendingReply>(message_reply, jsc_value_get_context(value));
  // Commands belong to the app's own pages only; the main window never leaves them, and this
  // guards the rule.
  if (!shell.main_view || !is_app_page(webkit_web_view_get_uri(shell.main_view))) {
    reply->error("commands are only available to the app's own pages");
    return TRUE;
  }
  const std::optional<Message> message = parse_message(value);
  if (!message) {
    reply->error("a command message is {command, args}");
    return TRUE;
  }
  run_command(shell, *message, std::move(reply));
  // TRUE tells WebKit the reply is handled here, whether it is answered now or later.
  return TRUE;
}

}  // namespace

// Writes `text` as one JSON string literal with quotes and escapes, so a"b becomes "a\"b".
std::string json_text(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return {buffer.GetString(), buffer.GetSize()};
}

void register_commands(Shell& shell, WebKitUserContentManager* content_manager) {
  // The "::scrivel" detail limits the signal to messages sent to that handler name; nullptr
  // registers it in the default script world, where the page's own scripts run.
  g_signal_connect(content_manager, "script-message-with-reply-received::scrivel",
                   G_CALLBACK(on_script_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, "scrivel",
                                                                         nullptr);
}

}  // namespace scrivel::host
