// A fresh folder under the system's temporary folder, removed with everything inside at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace scrivel::host::testing_support {

// Owns one folder for its whole lifetime. Copying is deleted so two objects never remove the same
// folder.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is kept in a writable
    // std::string and read back after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "scrivel-host-XXXXXX").string();
    // No test can run without its folder, so a failure here aborts the process.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads raw bytes. A missing file leaves the stream unopened, and the result is an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  // Parent folders are created first, so tests can write into paths that do not exist yet.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace scrivel::host::testing_support
