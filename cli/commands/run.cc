/*
 * Sets up the hooks through which the batch reports each page, runs it, and turns what happened
 * into messages, report entries and an exit status. The hooks hold references to locals here, so
 * those must outlive the batch. An exception that ends the batch is kept until the progress
 * display is gone, and the journal is closed before the summary.
 */
#include <exception>
#include <optional>

#include "cli/commands/commands.h"
#include "cli/output/messages.h"
#include "cli/output/progress.h"
#include "engine/journal/journal.h"
#include "engine/run/replace_batch.h"

namespace quillane {

int Run(const FileList& pages, const Options& options, Output& out) {
  PageOutcome failed;
  BatchHooks hooks;
  hooks.group_pages = options.group_pages.value_or(kDefaultGroupPages);
  hooks.flush_method = options.flush_method.value_or(FlushMethod::kEachFile);
  hooks.mode = options.mode;
  std::optional<Progress> progress;
  if (options.progress) {
    progress.emplace(pages);
    hooks.page_started = [&](const PageOutcome& page) { progress->Started(page); };
  }
  std::optional<Journal> journal;
  if (options.journal_folder) {
    journal.emplace(*options.journal_folder);
    hooks.journal = &*journal;
  }
  hooks.page_rewritten = [&](const PageOutcome& outcome) {
    if (!outcome.scratch_copy_left.empty())
      out.Warning("the finished scratch copy could not be removed (the page is rewritten; delete it)",
                  &outcome.scratch_copy_left);
    out.Page(PagePreview{.outcome = outcome});
  };
  hooks.keep_going = options.keep_going;
  std::size_t gone_past = 0;  // pages failed that the run went on past
  hooks.page_failed = [&](const PageOutcome& outcome) {
    // No failure in the outcome means that this page ends the run: it is only remembered, as the
    // cause is said once, from the exception caught below.
    if (!outcome.failure) {
      failed = outcome;
      return;
    }
    ++gone_past;
    PrintAnyFailure(std::make_exception_ptr(*outcome.failure), outcome.kept_scratch_copy);
    out.FailedPage(outcome.path, Describe(*outcome.failure), outcome.kept_scratch_copy);
  };
  hooks.page_unchanged = [&](const PageOutcome& outcome) { out.Page(PagePreview{.outcome = outcome}); };
  // Whatever stops the batch, the journal is closed and flushed and the
  // report finished before the failure is said.
  std::exception_ptr failure;
  try {
    RunReplaceBatch(pages, *options.find_text, *options.new_notice, hooks);
  } catch (const EAbort&) {
    // A list or a scan that gave no page: nothing to do.
  } catch (...) {
    failure = std::current_exception();
  }
  progress.reset();
  // With one page failed and passed over, the batch can end without an exception and the status is
  // still 1.
  int status = gone_past > 0 ? 1 : 0;
  if (failure != nullptr) {
    PrintAnyFailure(failure, failed.kept_scratch_copy);
    status = 1;
    try {
      // Thrown again only to learn its type: a file error also gets a report entry, under the page
      // if the hook named one, otherwise under the error's own path. Others have already been
      // printed.
      std::rethrow_exception(failure);
    } catch (const EInOutError& error) {
      out.FailedPage(failed.path.empty() ? error.path() : failed.path, Describe(error),
                     failed.kept_scratch_copy);
    } catch (...) {
    }
  }
  if (journal) {
    try {
      // Closing can itself fail, and that alone makes the status 1, even when every page was
      // rewritten.
      journal->Close();
    } catch (...) {
      PrintAnyFailure(std::current_exception());
      status = 1;
    }
  }
  out.Summary();
  return status;
}

}  // namespace quillane
