// A run the window can undo: its journal's folder, how many pages it
// changed, and when it ended. While an undo has left some of its pages not
// restored, the journal is kept beyond the program (see session_folder.h),
// since it holds their originals.
#pragma once

#include <QString>
#include <QTime>
#include <cstddef>

struct UndoableRun {
  QString folder;
  std::size_t pages = 0;  // the pages the run changed
  QTime ended;
  // Once an undo left pages: how many are not restored (0: not known).
  std::size_t not_restored = 0;
  bool kept = false;  // its folder outlives the program
};
