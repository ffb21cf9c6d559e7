// Layers whose baked pixels must be rebuilt on the next drawn frame.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace scrivel {

class DirtyBakes {
 public:
  void mark(std::string_view layer_id) {
    if (!all_) layers_.emplace(layer_id);
  }
  void mark_all() {
    all_ = true;
    layers_.clear();
  }
  bool pending() const { return all_ || !layers_.empty(); }
  bool all() const { return all_; }
  const std::set<std::string, std::less<>>& layers() const { return layers_; }
  void reset() {
    all_ = false;
    layers_.clear();
  }

 private:
  bool all_ = false;
  std::set<std::string, std::less<>> layers_;
};

}  // namespace scrivel
