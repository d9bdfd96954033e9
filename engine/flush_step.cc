#include "engine/flush_step.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <system_error>
#include <thread>

namespace quillane {
namespace {

constexpr std::size_t kThreads = 32;

// Calls `work(i)` for every i below `count`, on up to kThreads threads (this
// one among them). A thread that cannot be started leaves its share to the
// others, this one at least.
void ForEachAtOnce(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  };
  std::vector<std::jthread> helpers;
  try {
    for (std::size_t t = 1; t < std::min(kThreads, count); ++t) helpers.emplace_back(take);
  } catch (const std::system_error&) {
    // No thread to be had: the ones started and this one do it all.
  }
  take();
}

}  // namespace

std::vector<std::exception_ptr> FlushAll(const std::vector<FileHandle*>& files,
                                         FlushMethod method) {
  std::vector<std::exception_ptr> failures(files.size());
  if (method == FlushMethod::kFileSystem) {
    std::map<std::uint64_t, std::size_t> first_on_device;
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        first_on_device.try_emplace(files[i]->Identity().device, i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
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

std::vector<bool> RemoveAll(const std::vector<PageRewrite::Leftover>& files) {
  // Not a vector<bool>, whose elements share their bytes across threads.
  std::vector<char> removed(files.size());
  ForEachAtOnce(files.size(),
                [&](std::size_t i) { removed[i] = files[i].folder->Remove(files[i].name); });
  return {removed.begin(), removed.end()};
}

}  // namespace quillane
