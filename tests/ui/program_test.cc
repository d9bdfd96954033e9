// The window program before its window: its command line, and no display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace quillane {
namespace {

// Each case runs the built program with its own environment and arguments and compares the exit
// code and the whole error text. The code is 1 when the display cannot be opened, 2 when the
// command line is refused, and 0 for --version and --help, which must work with an empty DISPLAY
// too.
TEST(Program, SaysInOneLineWhyItOpensNoWindow) {
  const std::string usage = "Usage: quillane [--help | --version]\n";
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // An empty DISPLAY is reported as not set, while :97 is named in the message. In the case
  // --version x the known option does not excuse the extra argument: x is still refused with code
  // 2.
  const std::vector<Case> cases = {
      {{"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY="}, {}, 1,
       "quillane: cannot open the display (DISPLAY is not set)\n"},
      {{"DISPLAY=", "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="}, {}, 1,
       "quillane: cannot open the display (DISPLAY is not set)\n"},
      {{"DISPLAY=:97", "QT_QPA_PLATFORM=xcb"}, {}, 1, "quillane: cannot open the display :97\n"},
      {{"QT_QPA_PLATFORM=offscreen"}, {"page.html"}, 2,
       "quillane: unexpected argument 'page.html': the window reads no pages or options from its "
       "command line\n" + usage},
      {{"QT_QPA_PLATFORM=offscreen"}, {"--bogus"}, 2,
       "quillane: unknown option '--bogus': the window reads no pages or options from its command "
       "line\n" + usage},
      {{"QT_QPA_PLATFORM=offscreen"}, {"--version", "x"}, 2,
       "quillane: unexpected argument 'x': the window reads no pages or options from its command "
       "line\n" + usage},
      {{"DISPLAY="}, {"--version"}, 0, ""},
      {{"DISPLAY="}, {"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {QUILLANE_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testing::ProcessResult o = testing::RunProcess(argv, c.env);
    // The rows have no names, so a wrong exit code prints the expected message to tell which case
    // it was.
    EXPECT_EQ(o.exit_code, c.exit_code) << c.err << " signal " << o.signal;
    EXPECT_EQ(o.err, c.err);
  }
}

}  // namespace
}  // namespace quillane
