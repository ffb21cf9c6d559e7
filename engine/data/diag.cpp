/*
 * Writes each message to standard error, then a newline.
 */
#include "data/diag.h"

#include <cstdio>

namespace scrivel::diag {

void line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace scrivel::diag
