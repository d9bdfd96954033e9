// A run or an undo off the window's thread (see work_thread.h), with the
// window's input dropped meanwhile and, when it lasts, a progress dialog
// that offers Cancel.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

// What the work hears from the window, and tells it; both may be called
// from the work's thread.
struct WorkProgress {
  // True once the user asked to cancel (or the program is asked to end).
  std::function<bool()> cancelled;
  // The work is now at page `page` (from 1) of `pages`, the file at `path`.
  std::function<void(std::size_t page, std::size_t pages, const std::string& path)> at;
};

// Runs `work` on a thread of its own. The program takes no input meanwhile
// (it is dropped, not kept for later); when the work lasts longer than half
// a second, a modal progress dialog says "`doing` page N of M" and
// offers Cancel. Returns when the work has ended, raising its failure here;
// gives whether a cancel was asked.
bool RunOffTheWindowThread(QWidget* parent, const QString& doing,
                           const std::function<void(const WorkProgress&)>& work);

// How long work may take before the progress dialog shows; tests shorten it.
void SetProgressDelay(int milliseconds);
