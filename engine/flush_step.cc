#include "engine/flush_step.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quillane {
namespace {

constexpr std::size_t kFlushThreads = 16;

}  // namespace

std::vector<std::exception_ptr> FlushAll(const std::vector<FileHandle*>& files) {
  std::vector<std::exception_ptr> failures(files.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      try {
        files[i]->Sync();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const std::size_t helpers = std::min(kFlushThreads, files.size()) - (files.empty() ? 0 : 1);
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  work();
  return failures;
}

}  // namespace quillane
