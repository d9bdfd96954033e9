#include "engine/rewrite/removal.h"

namespace quillane {

void Removal::Start(const std::vector<Leftover>& files) {
  removed_.assign(files.size(), 0);
  pool_.Start(files.size(), [this, &files](std::size_t i) {
    removed_[i] = files[i].folder->Remove(files[i].name);
  });
}

std::vector<bool> Removal::Wait() {
  pool_.Wait();
  return {removed_.begin(), removed_.end()};
}

}  // namespace quillane
