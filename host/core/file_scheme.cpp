/*
 * Answers the page's file requests. handle_file_request refuses other origins, strips leading
 * slashes from the URL path to get the operation, and asks check_app_path whether the query's path
 * may be used that way. It then dispatches to one serve_ function by method and operation. respond
 * builds every response with the same CORS and content-type headers. Success bodies are JSON, raw
 * bytes or empty; failures are a JSON object with one "error" text, and disk failures become
 * status 500 with the system's message.
 */
#include "core/file_scheme.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/app_paths.h"
#include "core/file_io.h"
#include "core/text.h"

namespace scrivel::host {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kJsonType = "application/json";

// Access-Control-Allow-Origin names only the configured app origin, whatever origin sent the
// request.
FileResponse respond(const FileSchemeConfig& config, int status, std::string_view content_type,
                     std::string body) {
  FileResponse response;
  response.status = status;
  response.headers = {{"Access-Control-Allow-Origin", config.app_origin},
                      {"Cross-Origin-Resource-Policy", "cross-origin"},
                      {"Content-Type", std::string(content_type)}};
  response.body = std::move(body);
  return response;
}

template <typename WriteJson>
std::string json_text(WriteJson write_json) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  write_json(writer);
  return {buffer.GetString(), buffer.GetSize()};
}

FileResponse respond_error(const FileSchemeConfig& config, int status, std::string_view text) {
  // Error texts may carry file names from the disk, which need not be valid UTF-8.
  const std::string valid_text = to_valid_utf8(text);
  return respond(config, status, kJsonType, json_text([&](auto& writer) {
                   writer.StartObject();
                   writer.Key("error");
                   writer.String(valid_text.data(),
                                 static_cast<rapidjson::SizeType>(valid_text.size()));
                   writer.EndObject();
                 }));
}

FileResponse respond_no_content(const FileSchemeConfig& config) {
  return respond(config, 204, "text/plain", {});
}

FileResponse respond_system_error(const FileSchemeConfig& config, std::error_code error) {
  return respond_error(config, 500, error.message());
}

// fs::status follows links. Any error, including a missing path, reports exists as false instead
// of failing the request.
FileResponse serve_info(const FileSchemeConfig& config, const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  const bool exists = !error && fs::exists(status);
  const bool is_directory = exists && fs::is_directory(status);
  return respond(config, 200, kJsonType, json_text([&](auto& writer) {
                   writer.StartObject();
                   writer.Key("exists");
                   writer.Bool(exists);
                   writer.Key("isDirectory");
                   writer.Bool(is_directory);
                   writer.EndObject();
                 }));
}

// A missing file answers 404 "not found" and other read errors answer 500. On success the bytes
// are sent unchanged as octet-stream.
FileResponse serve_read(const FileSchemeConfig& config, const fs::path& path) {
  std::string bytes;
  if (const std::error_code error = read_whole_file(path, bytes)) {
    if (error == std::errc::no_such_file_or_directory) {
      return respond_error(config, 404, "not found");
    }
    return respond_system_error(config, error);
  }
  return respond(config, 200, "application/octet-stream", std::move(bytes));
}

// Gives bare entry names, not full paths, made valid UTF-8 for the JSON and sorted by byte value,
// so the answer does not depend on the iteration order. An error while opening or advancing fails
// the whole listing with 500 instead of returning part of it.
FileResponse serve_list(const FileSchemeConfig& config, const fs::path& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(to_valid_utf8(entry->path().filename().string()));
  }
  if (error) return respond_system_error(config, error);
  std::sort(names.begin(), names.end());
  return respond(config, 200, kJsonType, json_text([&](auto& writer) {
                   writer.StartArray();
                   for (const std::string& name : names) {
                     writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
                   }
                   writer.EndArray();
                 }));
}

FileResponse serve_write(const FileSchemeConfig& config, const fs::path& path,
                         const FileRequest& request) {
  // Only the exact value "1" appends. A missing or any other value replaces the file atomically
  // through write_file_replacing.
  const bool append = query_value(request.query, "append") == "1";
  const std::error_code error =
      append ? append_to_file(path, request.body) : write_file_replacing(path, request.body);
  if (error) return respond_system_error(config, error);
  return respond_no_content(config);
}

FileResponse serve_mkdir(const FileSchemeConfig& config, const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return respond_system_error(config, error);
  return respond_no_content(config);
}

FileResponse serve_remove(const FileSchemeConfig& config, const fs::path& path) {
  std::error_code error;
  // symlink_status judges a link as itself, so a link to a folder goes to fs::remove and is not
  // followed by remove_all. A path that is already gone answers 204, so repeating a removal
  // succeeds.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error == std::errc::no_such_file_or_directory || (!error && !fs::exists(status))) {
    return respond_no_content(config);
  }
  if (!error) {
    if (fs::is_directory(status)) {
      fs::remove_all(path, error);
    } else {
      fs::remove(path, error);
    }
  }
  if (error) return respond_system_error(config, error);
  return respond_no_content(config);
}

}  // namespace

FileResponse handle_file_request(const FileSchemeConfig& config, const FileRequest& request) {
  if (request.origin != config.app_origin) return respond_error(config, 403, kOriginRefusedText);

  std::string_view operation = request.url_path;
  while (!operation.empty() && operation.front() == '/') operation.remove_prefix(1);
  const bool is_get = request.method == "GET";
  const bool is_post = request.method == "POST";
  // The path check follows the operation. Every GET, and any POST other than write or remove
  // (mkdir included), is checked as PathUse::inspect.
  const PathUse use = !is_post                ? PathUse::inspect
                      : operation == "write"  ? PathUse::replace
                      : operation == "remove" ? PathUse::remove
                                              : PathUse::inspect;

  const std::optional<std::string> requested = query_value(request.query, "path");
  const std::optional<fs::path> path =
      requested ? check_app_path(config.dirs, *requested, use) : std::nullopt;
  // A missing path parameter and a refused path both answer 403 before the operation is matched.
  // So an unknown operation without a path gets 403, not 404.
  if (!path) return respond_error(config, 403, kPathRefusedText);

  if (is_get && operation == "info") return serve_info(config, *path);
  if (is_get && operation == "read") return serve_read(config, *path);
  if (is_get && operation == "list") return serve_list(config, *path);
  if (is_post && operation == "write") return serve_write(config, *path, request);
  if (is_post && operation == "mkdir") return serve_mkdir(config, *path);
  if (is_post && operation == "remove") return serve_remove(config, *path);
  // Example: POST to "//frobnicate" with an allowed path answers 404 "unknown operation POST
  // /frobnicate".
  return respond_error(
      config, 404,
      "unknown operation " + std::string(request.method) + " /" + std::string(operation));
}

// Any status not listed, including the 500 answers, maps to "Internal Server Error".
std::string_view status_reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    default:
      return "Internal Server Error";
  }
}

}  // namespace scrivel::host
