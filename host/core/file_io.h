// File writes shared by the file scheme, the key-value store, the log and the window state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace scrivel::host {

// Replaces `target` atomically: writes the bytes to the target name with ".tmp" appended, flushes
// them to the storage device, renames over the target. Missing parent folders are created. On
// failure the previous file is intact and the temporary file is gone; the first error is returned.
std::error_code write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// Appends the bytes to `target`, creating it and its missing parent folders.
std::error_code append_to_file(const std::filesystem::path& target, std::string_view bytes);

// Reads the whole file into `bytes`.
std::error_code read_whole_file(const std::filesystem::path& source, std::string& bytes);

}  // namespace scrivel::host
