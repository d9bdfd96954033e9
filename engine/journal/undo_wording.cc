/*
 * Builds the sentences from the fields of an UndonePage alone and touches no file: most reasons
 * need one phrase, while a failure also tells what state the page is in and where its original
 * lies.
 */
#include "engine/journal/undo_wording.h"

#include "engine/sys/error_words.h"

namespace quillane {

std::string NotRestoredText(const UndonePage& page, ShowAs as) {
  // Only kFailed gets past this line, so a page with that reason must carry its error, which is
  // dereferenced below.
  if (page.reason != UndoReason::kFailed) return "not restored: " + ReasonText(page.reason);
  const std::string state = page.scratch_copy.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete scratch copy is " +
                                      ShowBytes(page.scratch_copy, as);
  return "not restored: " + Describe(*page.error) + " while restoring it; " + state +
         "; its original is the " + std::to_string(page.original_size) + " bytes at byte " +
         std::to_string(page.original_offset) + " of " + ShowBytes(page.original_copy, as);
}

std::string ScratchCopyLeftText(const UndonePage& page, ShowAs as) {
  if (page.scratch_copy_left.empty()) return {};
  return ShowBytes(page.scratch_copy_left, as) +
         ": the finished scratch copy could not be removed (the page is restored; delete it)";
}

}  // namespace quillane
