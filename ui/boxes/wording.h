// The texts the windows compose from figures: counts with thousands
// separators, and the one-line summaries of a run, an undo and the list.
#pragma once

#include <QString>
#include <cstddef>

// 10000 as "10,000".
QString Thousands(std::size_t number);

// "1 file", "1,234 files".
QString FilesCount(std::size_t number);

// "Cancelled: N of M pages rewritten; the others are as they were."
QString CancelledRunText(std::size_t rewritten, std::size_t pages);

// "Restored N of M pages." and, when some were left alone,
// "Restored N of M pages; K left as they were."
QString UndoSummary(std::size_t restored, std::size_t pages);

// "Cancelled: restored N of M pages; the others are as they were."
QString CancelledUndoText(std::size_t restored, std::size_t pages);

// The file list's caption: " File List " for an empty list, otherwise
// " File List (1,234 pages, 1,200 checked) ".
QString FileListCaption(std::size_t pages, std::size_t checked);
