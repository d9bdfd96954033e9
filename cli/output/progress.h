// The progress line on standard error: "page N of M, X MiB, Y MiB/s". On a
// terminal it is written over in place, a few times a second; elsewhere
// each page gets a line of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/run/page_outcome.h"

namespace quillane {

class Progress {
 public:
  explicit Progress(const FileList& pages);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Started(const PageOutcome& page);

 private:
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
  std::size_t total_ = 0;
  std::size_t page_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace quillane
