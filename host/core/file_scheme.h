// The "scrivel-fs" scheme: the page's file system, confined to the documents and caches folders.
// A plain request handler; the window shell only carries requests and responses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_dirs.h"

namespace scrivel::host {

struct FileSchemeConfig {
  AppDirs dirs;
  // The origin of the app's own pages; requests from any other origin are refused.
  std::string app_origin;
};

struct FileRequest {
  std::string_view method;    // "GET", "POST", ...
  std::string_view url_path;  // the operation, with leading "/" characters
  std::string_view query;     // without the "?"
  std::string_view body;
  std::string_view origin;  // the request's Origin header, empty when it had none
};

struct FileResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

inline constexpr std::string_view kPathRefusedText = "path outside the app directories";
inline constexpr std::string_view kOriginRefusedText = "origin not allowed";

// Serves one request. Thread-safe: it keeps no state, so every request may run on its own thread.
FileResponse handle_file_request(const FileSchemeConfig& config, const FileRequest& request);

// The reason phrase that goes with each status the handler answers.
std::string_view status_reason(int status);

}  // namespace scrivel::host
