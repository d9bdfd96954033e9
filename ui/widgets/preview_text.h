// The texts of the preview dialog: the totals of a preview, and the changed
// lines of a page with each change marked.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "engine/run/preview.h"

// The figures of the pages previewed so far.
struct PreviewTotals {
  std::size_t pages = 0;
  std::size_t changing = 0;  // pages whose bytes would change
  std::size_t replacements = 0;
  std::size_t without_match = 0;
  std::size_t unreadable = 0;  // pages that cannot be rewritten
  std::size_t repeated = 0;    // pages the list names more than once

  void Add(const quillane::PagePreview& page);
};

// "3 pages: 2 changes, 4 replacements, 1 without a match, 0 cannot be
// rewritten." (a change: a page whose bytes change), and "; 2 listed more
// than once" before the full stop when the list names pages twice; after a cancel, "Previewed 3 of 10 pages: ..." instead;
// "No checked pages" when there are none.
QString TotalsText(const PreviewTotals& totals, std::size_t checked, bool cancelled);

// The changed lines, each as
//   line N
//   - the line before
//   + the line after
//     ^^^^ under the part of its text that changes
// with control bytes shown as escapes (a line end as \r\n). A long line is
// cut to a little context on each side of its change, with "..." where it
// is cut, and keeps its line end.
QString ChangedLinesText(const std::vector<quillane::LineChange>& changes);
