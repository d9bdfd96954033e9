/*
 * Undoes a kept run and tells its outcome: the status becomes 1 once any page was not restored.
 */
#include "cli/commands/commands.h"
#include "cli/output/messages.h"
#include "engine/journal/undo.h"
#include "engine/journal/undo_wording.h"

namespace quillane {

int Undo(const std::string& folder) {
  int status = 0;
  for (const UndonePage& page : UndoRun(folder).pages) {
    if (const std::string left = ScratchCopyLeftText(page, ShowAs::kTerminal); !left.empty())
      PrintLine("warning: " + left);
    // The warning above comes even for a restored page and leaves the status alone.
    if (page.reason == UndoReason::kRestored) continue;
    PrintFailure(page.path, NotRestoredText(page, ShowAs::kTerminal));
    status = 1;
  }
  return status;
}

}  // namespace quillane
