#include "engine/flush_step.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace quillane {
namespace {

constexpr std::size_t kThreads = 32;

// Calls `work(i)` for every i below `count`, on up to kThreads threads (this
// one among them).
void ForEachAtOnce(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  };
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < std::min(kThreads, count); ++t) helpers.emplace_back(take);
  take();
}

}  // namespace

std::vector<std::exception_ptr> FlushAll(const std::vector<FileHandle*>& files,
                                         FlushMethod method) {
  std::vector<std::exception_ptr> failures(files.size());
  if (method == FlushMethod::kFileSystem) {
    std::map<std::uint64_t, std::size_t> first_on_device;
    for (std::size_t i = 0; i < files.size(); ++i)
      first_on_device.try_emplace(files[i]->Identity().device, i);
    for (const auto& [device, i] : first_on_device) {
      try {
        files[i]->SyncFileSystem();
        files[i]->Sync();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    return failures;
  }
  ForEachAtOnce(files.size(), [&](std::size_t i) {
    try {
      files[i]->Sync();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  return failures;
}

void RemoveAll(const std::vector<std::string>& paths) {
  ForEachAtOnce(paths.size(), [&](std::size_t i) { RemoveQuietly(paths[i]); });
}

}  // namespace quillane
