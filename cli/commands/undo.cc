#include "cli/commands/commands.h"
#include "cli/output/messages.h"
#include "engine/journal/undo.h"
#include "engine/text/show_bytes.h"

namespace quillane {
namespace {

// Why a page was not restored, in words.
std::string NotRestored(const UndonePage& page) {
  if (page.reason != UndoReason::kFailed) return ReasonText(page.reason);
  const std::string state = page.scratch_copy.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete scratch copy is " +
                                      ShowBytes(page.scratch_copy);
  return Describe(*page.error) + " while restoring it; " + state + "; its original is the " +
         std::to_string(page.original_size) + " bytes at byte " + std::to_string(page.original_offset) +
         " of " + ShowBytes(page.original_copy);
}

}  // namespace

int Undo(const std::string& folder) {
  int status = 0;
  for (const UndonePage& page : UndoRun(folder).pages) {
    if (!page.scratch_copy_left.empty())
      PrintLine("warning: " + ShowBytes(page.scratch_copy_left) +
                ": the finished scratch copy could not be removed (the page is restored; delete it)");
    if (page.reason == UndoReason::kRestored) continue;
    PrintFailure(page.path, "not restored: " + NotRestored(page));
    status = 1;
  }
  return status;
}

}  // namespace quillane
