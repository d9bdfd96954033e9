// The texts the windows compose from figures: counts with thousands
// separators in the plural form their number takes (Qt's "%Ln" forms, from
// the program's English numerus table, translations/quillane_en.ts), and
// the one-line summaries of a run, an undo and the list.
#pragma once

#include <QString>
#include <cstddef>

// 10000 as "10,000".
QString Thousands(std::size_t number);

// `text` with "%Ln" as `number` and in the form `number` takes: "%Ln page(s)"
// gives "1 page", "0 pages", "1,936 pages". `text` must be in the table.
QString Counted(const char* text, std::size_t number);

// "1 file", "1,234 files".
QString FilesCount(std::size_t number);

// "Cancelled: N of M pages rewritten; K not touched."
QString CancelledRunText(std::size_t rewritten, std::size_t pages);

// "Restored N of M pages." and, when some were left alone,
// "Restored N of M pages; K left as they were."
QString UndoSummary(std::size_t restored, std::size_t pages);

// "Cancelled: N of M pages restored; K still rewritten, not restored."
QString CancelledUndoText(std::size_t restored, std::size_t pages);

// The file list's caption: " File List " for an empty list, otherwise
// " File List (1,234 pages, 1,200 checked) ", and "; N listed more than
// once" inside when pages stand in it twice or more.
QString FileListCaption(std::size_t pages, std::size_t checked, std::size_t repeated);
