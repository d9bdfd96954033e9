// What the window program checks before it makes its application object:
// its command line (only --help or --version, alone), and that there is a
// display to open, so that it ends with one line instead of Qt's abort.
#pragma once

#include <optional>
#include <string>

// The exit status when the program is to end before its window opens (its
// lines printed), or nothing when it is to open the window.
std::optional<int> AnswerCommandLine(int argc, char** argv);

// Why no window can be shown ("DISPLAY is not set"), or empty when Qt may
// try: the X11 platform, Qt's default, needs DISPLAY; Qt's other platforms
// (QT_QPA_PLATFORM=offscreen, wayland, ...) decide for themselves.
std::string DisplayProblem();

// While it lives, a fatal message of Qt's (its platform cannot start: a
// DISPLAY that cannot be reached) ends the program with "quillane: cannot
// open the display ..." and exit 1; Qt's warnings meanwhile are held back
// and said when it goes away, unless the program ended.
class StartUpGuard {
 public:
  StartUpGuard();
  ~StartUpGuard();
  StartUpGuard(const StartUpGuard&) = delete;
  StartUpGuard& operator=(const StartUpGuard&) = delete;
};
