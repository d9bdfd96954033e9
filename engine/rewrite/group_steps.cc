#include "engine/rewrite/group_steps.h"

#include <algorithm>

namespace quillane {

void GroupSteps::Each(const std::function<void(std::size_t job)>& step) {
  for (std::size_t i = 0; i < end_; ++i) {
    try {
      step(i);
    } catch (...) {
      Fail(i, std::current_exception());
    }
  }
}

void GroupSteps::Flush(const std::vector<std::pair<FileHandle*, std::size_t>>& files,
                       FlushMethod method) {
  std::vector<FileHandle*> handles;
  for (const auto& [file, job] : files) handles.push_back(file);
  const std::vector<std::exception_ptr> failures = FlushAll(pool_, handles, method);
  for (std::size_t k = 0; k < failures.size(); ++k)
    if (failures[k] != nullptr) Fail(files[k].second, failures[k]);
}

void GroupSteps::Fail(std::size_t job, std::exception_ptr failure) {
  if (failure_ != nullptr && failed_ <= job) return;
  failed_ = job;
  failure_ = std::move(failure);
  end_ = std::min(end_, job);
}

void GroupSteps::Stop(std::size_t job) { end_ = std::min(end_, job); }

}  // namespace quillane
