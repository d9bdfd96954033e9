/*
 * Counts pages as they start and prints the count, the size so far and the average rate to
 * standard error.
 */
#include "cli/output/progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli/output/messages.h"

namespace quillane {

Progress::Progress(const FileList& pages)
    : terminal_(::isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {
  for (std::size_t i = 0; i < pages.size(); ++i) total_ += pages[i].checked;
}

Progress::~Progress() {
  // Ends the line that was written over in place, so that later output starts on a fresh one.
  if (terminal_ && page_ > 0) std::fputc('\n', stderr);
}

void Progress::Started(const PageOutcome& page) {
  ++page_;
  bytes_ += page.bytes_before;
  const auto now = std::chrono::steady_clock::now();
  // The last page, where page_ reaches total_, is shown however soon it comes; off a terminal
  // nothing is held back.
  if (terminal_ && page_ < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
  shown_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double mib = static_cast<double>(bytes_) / (1 << 20);
  std::fprintf(stderr, "%s%s: page %zu of %zu, %.1f MiB, %.1f MiB/s%s", terminal_ ? "\r" : "",
               kProgram, page_, total_, mib, seconds > 0 ? mib / seconds : 0.0,
               terminal_ ? "\033[K" : "\n");
}

}  // namespace quillane
