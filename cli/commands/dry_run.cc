/*
 * Previews the batch and turns each page's result into a report entry or a failure, then takes the
 * exit status from the report's own count of failed pages.
 */
#include <cstdint>

#include "cli/commands/commands.h"
#include "cli/output/messages.h"
#include "engine/run/preview.h"

namespace quillane {

int DryRun(const FileList& pages, const Options& options, Output& out) {
  const bool diff = options.diff;
  PreviewBatch(
      pages, *options.find_text, *options.new_notice,
      [&](std::size_t, const PagePreview& page) {
        if (page.error.empty()) {
          out.Page(page);
        } else {
          // The failing file, as the run names it: the page, or its scratch copy.
          const std::string message = page.failure ? Describe(*page.failure) : page.error;
          PrintFailure(page.failure ? page.failure->path() : page.outcome.path, message);
          // The report files the failure under the page, even where the line printed above names
          // its scratch copy.
          out.FailedPage(page.outcome.path, message, {});
        }
        return true;
      },
      diff ? SIZE_MAX : 5, diff, options.mode);
  out.Summary();
  return out.totals().failed == 0 ? 0 : 1;
}

}  // namespace quillane
