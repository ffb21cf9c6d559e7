#include "core/diag.h"

#include <cstdio>
#include <string>

namespace scrivel::host {

void diag_line(std::string_view text) {
  // One write per line so lines of concurrent threads do not interleave.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace scrivel::host
