/*
 * Serves the two custom schemes to the web views. Asset requests are answered at once from the
 * embedded asset table: each file is looked up and decompressed on every request. File-API
 * requests are copied into a heap job and handed to a detached thread, which reads the request
 * body and calls handle_file_request. The job then goes back to the main loop through g_idle_add,
 * so the WebKit request is finished on the main thread. Both paths build their reply through
 * finish_with.
 */
#include <libsoup/soup.h>

#include <string>
#include <thread>

#include "core/asset_table.h"
#include "core/diag.h"
#include "shell/embedded_assets.h"
#include "shell/shell.h"

namespace scrivel::host {
namespace {

constexpr const char* kAppHost = "app";

// Turns a status, body and headers into a WebKit response. The body is moved into a heap string
// that the GBytes frees through its free function, so the text lives exactly as long as the stream
// that reads it.
void finish_with(WebKitURISchemeRequest* request, int status, std::string body,
                 const std::vector<std::pair<std::string, std::string>>& headers) {
  const gsize length = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The memory stream keeps its own reference to the bytes, so dropping ours here does not free
  // the body.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                        std::string(status_reason(status)).c_str());
  SoupMessageHeaders* response_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    // The match ignores case, so "content-type" also sets the response's content type. Every
    // header, this one included, is appended as well.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(response_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, response_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The asset table: small files decompressed at once on the main thread.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  // Without G_URI_FLAGS_ENCODED the path comes back decoded, so "%20" is looked up as a space.
  // File requests below keep the escapes instead.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool app_host = uri && g_strcmp0(g_uri_get_host(uri), kAppHost) == 0;
  // An unparseable URI gives an empty path and a false app_host, which ends in the 404 below.
  const std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);

  const AssetEntry* entry = app_host ? find_asset(embedded_assets(), path) : nullptr;
  // nullopt means either no entry or failed decompression. Only the second case is logged as
  // damaged.
  std::optional<std::string> bytes = entry ? decompress_asset(*entry) : std::nullopt;
  if (!bytes) {
    if (entry) diag_line("[host] damaged asset " + std::string(entry->path));
    finish_with(request, 404, "not found", {{"Content-Type", "text/plain"}});
    return;
  }
  finish_with(
      request, 200, std::move(*bytes),
      {{"Content-Type", std::string(mime_type_for(entry->path))}, {"Cache-Control", "no-cache"}});
}

// Owned through a raw pointer while it crosses threads: start_file_request releases it,
// serve_file_request fills it, and finish_file_request takes it back into a unique_ptr.
struct FileRequestData {
  // A copy, so a request still running while the app closes never reaches the shell's state.
  FileSchemeConfig config;
  WebKitURISchemeRequest* request;  // referenced until finished
  std::string method;
  std::string path;
  std::string query;
  std::string origin;
  GInputStream* body_stream;  // may be null
  // Written on the worker thread and read on the main thread only after g_idle_add has handed the
  // job over.
  FileResponse response;
};

// Runs once on the main thread: it finishes the request, drops the reference taken in
// start_file_request, and frees the job when `job` goes out of scope.
gboolean finish_file_request(gpointer data) {
  std::unique_ptr<FileRequestData> job(static_cast<FileRequestData*>(data));
  finish_with(job->request, job->response.status, std::move(job->response.body),
              job->response.headers);
  g_object_unref(job->request);
  return G_SOURCE_REMOVE;
}

// Reads 64 KiB chunks until end of stream (count 0) or an error. A null stream gives an empty
// body, and on error `error` is set and the bytes read so far are returned.
std::string read_body(GInputStream* stream, std::string& error) {
  std::string body;
  if (!stream) return body;
  char chunk[64 * 1024];
  for (;;) {
    GError* read_error = nullptr;
    const gssize count = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, &read_error);
    if (count < 0) {
      error = read_error ? read_error->message : "cannot read the request body";
      g_clear_error(&read_error);
      break;
    }
    if (count == 0) break;
    body.append(chunk, static_cast<std::size_t>(count));
  }
  // Reached on both the end-of-stream and the error path, so the stream is released exactly once.
  g_object_unref(stream);
  return body;
}

// One thread per request: the page's blocking requests never wait for the event loop, and the
// request is finished back on the main thread.
void serve_file_request(FileRequestData* job) {
  std::string body_error;
  const std::string body = read_body(job->body_stream, body_error);
  // read_body has already released the stream.
  job->body_stream = nullptr;
  if (!body_error.empty()) {
    // A body that cannot be read gets a 500 carrying the app origin's CORS header, so the page can
    // still read it. An error "X" gives {"error":"request body: X"}.
    job->response = {500,
                     {{"Access-Control-Allow-Origin", job->config.app_origin},
                      {"Cross-Origin-Resource-Policy", "cross-origin"},
                      {"Content-Type", "application/json"}},
                     R"({"error":)" + json_text("request body: " + body_error) + "}"};
  } else {
    job->response =
        handle_file_request(job->config, {job->method, job->path, job->query, body, job->origin});
  }
  // After this hand-off the worker no longer touches the job.
  g_idle_add(finish_file_request, job);
}

void start_file_request(WebKitURISchemeRequest* request, gpointer data) {
  auto job = std::make_unique<FileRequestData>();
  job->config = static_cast<Shell*>(data)->file_scheme;
  // This reference keeps the request alive until finish_file_request runs on the main thread.
  job->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request with no method is treated as GET.
  job->method = method ? method : "GET";
  // The path and query keep their percent escapes for handle_file_request. If parsing fails, both
  // stay empty.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri) {
    job->path = g_uri_get_path(uri);
    job->query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
    g_uri_unref(uri);
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // A request without an Origin header gets an empty origin.
  job->origin = origin ? origin : "";
  job->body_stream = webkit_uri_scheme_request_get_http_body(request);
  // The detached thread owns the job from here on and is never joined.
  std::thread(serve_file_request, job.release()).detach();
}

}  // namespace

void register_app_schemes(Shell& shell) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  // The app's pages are a secure context (workers, WebCodecs) and may read the file scheme's
  // answers, which name the app's origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFileScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFileScheme);
  // The user data is the Shell from `main`, which outlives the event loop. Both handlers receive
  // it, but start_file_request only copies its file_scheme.
  webkit_web_context_register_uri_scheme(shell.web_context, kAssetScheme, serve_asset, &shell,
                                         nullptr);
  webkit_web_context_register_uri_scheme(shell.web_context, kFileScheme, start_file_request, &shell,
                                         nullptr);
}

}  // namespace scrivel::host
