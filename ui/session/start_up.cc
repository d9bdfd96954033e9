/*
 * Answers the command line, checks for a display and holds Qt's messages while the application
 * object is made; main uses them in that order. The guard and its message handler share the file's
 * global state, so one guard may live at a time.
 */
#include "ui/session/start_up.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/text/show_bytes.h"
#include "version.h"

namespace {

constexpr char kUsage[] = "Usage: quillane [--help | --version]\n";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

QtMessageHandler previous_handler = nullptr;
std::vector<std::pair<QtMsgType, std::string>>* held = nullptr;

void AtStartUp(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    held->emplace_back(type, message.toStdString());
    return;
  }
  const std::string display = Environment("DISPLAY");
  std::fprintf(stderr, "quillane: cannot open the display%s%s\n", display.empty() ? "" : " ",
               quillane::ShowBytes(display).c_str());
  // Ends without running destructors, so the messages held so far are not printed.
  std::_Exit(1);
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
  if (argc == 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--version") {
    std::printf("quillane %s\n", QUILLANE_VERSION);
    return 0;
  }
  if (argc == 2 && first == "--help") {
    std::printf("%sOpens the Quillane window; see quillane(1).\n", kUsage);
    return 0;
  }
  // After a known option the extra word is to blame: both "--help x" and "x --help" complain of x.
  // A known option alone was answered above, so argv[2] exists here.
  const std::string_view wrong = first == "--help" || first == "--version" ? argv[2] : first;
  std::fprintf(stderr, "quillane: %s '%s': the window reads no pages or options from its command line\n%s",
               wrong.starts_with('-') ? "unknown option" : "unexpected argument",
               quillane::ShowBytes(wrong).c_str(), kUsage);
  return 2;
}

std::string DisplayProblem() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  // With no platform named, a set WAYLAND_DISPLAY rules out X11; "offscreen" skips the DISPLAY
  // check too.
  const bool x11 = platform.empty() ? Environment("WAYLAND_DISPLAY").empty() : platform.starts_with("xcb");
  if (x11 && Environment("DISPLAY").empty()) return "DISPLAY is not set";
  return {};
}

StartUpGuard::StartUpGuard() {
  // Made before the handler is installed, because the handler writes through this pointer.
  held = new std::vector<std::pair<QtMsgType, std::string>>;
  previous_handler = qInstallMessageHandler(AtStartUp);
}

StartUpGuard::~StartUpGuard() {
  // Put back before the list is printed and deleted, so that no later message reaches a freed
  // list.
  qInstallMessageHandler(previous_handler);
  for (const auto& [type, message] : *held) {
    if (type == QtDebugMsg) continue;
    std::fprintf(stderr, "%s\n", message.c_str());
  }
  delete held;
  held = nullptr;
}
