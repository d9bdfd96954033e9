// Showing the program's modal message boxes.
//
// Every box goes through ShowBox, which makes it wide enough for a window
// manager to show its caption whole, and then shows it. How it is shown can
// be replaced (tests answer a box at once instead of waiting for a click, so
// an unexpected box fails a test instead of hanging it).
#pragma once

#include <functional>

class QMessageBox;

// Shows `box` modally and gives the button pressed (QMessageBox::Ok, ...).
int ShowBox(QMessageBox& box);

using BoxRunner = std::function<int(QMessageBox&)>;
// Replaces how boxes are shown; an empty runner restores QMessageBox::exec.
void SetBoxRunner(BoxRunner runner);
