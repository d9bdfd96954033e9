// The box that says what an undo did: a one-line summary; the pages it did
// not restore, each with why, and the scratch copies it could not remove,
// in the box's details (scrollable, so that the box stays within the
// screen however many there are); and, while pages are not restored, where
// their originals are kept and the command that restores them. A warning
// when anything is left; a cancelled undo says so.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "engine/journal/undo.h"
#include "ui/session/undoable_run.h"

class QWidget;

void ShowUndoResult(QWidget* parent, const quillane::UndoResult& result,
                    const QString& journal_folder);

// "The originals of the N pages not restored are kept in FOLDER: ...
// quillane-batch --undo FOLDER restores them." (`pages` 0: the number is
// not known.)
QString OriginalsKeptText(const QString& journal_folder, std::size_t pages);

// Asks before an undo: "Undo the run of 21:05:13 over 1,936 pages?"; true
// for Undo.
bool AskToUndo(QWidget* parent, const UndoableRun& run);

// Asks before the program ends with runs whose pages are not all restored,
// saying where their originals are and the command that restores them;
// true for Quit (at once when there are none).
bool AskToQuit(QWidget* parent, const std::vector<UndoableRun>& runs);
