/*
 * POSIX file helpers built on raw descriptors: a replacing write through a temporary sibling file,
 * an appending write, and a whole-file read. Each returns a std::error_code made from errno at the
 * call that failed, and is empty on success. Calls interrupted by a signal are retried. Both
 * writers first create missing parent folders, then share write_all to push every byte.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace scrivel::host {
namespace fs = std::filesystem;
namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

// Loops because write may accept fewer bytes than asked; each partial count trims the view. An
// EINTR failure retries the same bytes, and any other failure stops with its errno.
std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code create_parent_folders(const fs::path& target) {
  std::error_code error;
  // A bare file name has no parent path, so nothing is created and the empty code is returned.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  return error;
}

}  // namespace

std::error_code write_file_replacing(const fs::path& target, std::string_view bytes) {
  if (std::error_code error = create_parent_folders(target)) return error;
  fs::path temporary = target;
  temporary += ".tmp";
  // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, bytes);
  // fsync runs before the rename so the new bytes are on the device before the target name points
  // at them. A close error is kept only when there is no earlier one, so the first error wins.
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && std::rename(temporary.c_str(), target.c_str()) != 0) error = last_error();
  if (error) ::unlink(temporary.c_str());
  return error;
}

std::error_code append_to_file(const fs::path& target, std::string_view bytes) {
  if (std::error_code error = create_parent_folders(target)) return error;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, bytes);
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

std::error_code read_whole_file(const fs::path& source, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[65536];
  std::error_code error;
  while (true) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = last_error();
      break;
    }
    if (count == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return error;
}

}  // namespace scrivel::host
