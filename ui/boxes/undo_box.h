// The box that says what an undo did: a one-line summary, and the pages it
// left alone, each with why, in the box's details (scrollable, so that the
// box stays within the screen however many there are), with where their
// originals are kept. A warning when any page was left alone; a cancelled
// undo says so.
#pragma once

#include <QString>
#include <vector>

#include "engine/journal/undo.h"

class QWidget;

void ShowUndoResult(QWidget* parent, const quillane::UndoResult& result,
                    const QString& journal_folder);
