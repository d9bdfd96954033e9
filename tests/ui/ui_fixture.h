// What the window tests share: the boxes the program shows, answered at
// once; a temporary home; and checking a control's kind, parent, place and
// text by its name.
#pragma once

#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QListWidget;
class QWidget;

// What a modal message box showed.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString informative_text;
  QString detailed_text;
  QSize size;  // as shown, with its details open
  QRect screen;  // the screen's available room
  int width = 0;
};

// Runs `action`; a box that it shows is read and answered with OK at once.
// `while_shown` is called while the box shows.
BoxSeen WatchForBox(const std::function<void()>& action,
                    const std::function<void()>& while_shown = {});

// The texts of boxes shown outside WatchForBox since the last call; each was
// answered with OK at once instead of waiting for a click. A question (a
// box with more than one button) that no answer was given for is one too,
// answered with its escape button.
QStringList TakeUnexpectedBoxes();

// Answers the next question a box asks with `answer`, at once.
void AnswerNextQuestion(QMessageBox::StandardButton answer);
// The questions asked since the last call, each its text and its
// informative text on the next line.
QStringList TakeQuestions();

// Empty when the control named `name` under `root` is of class `kind`, has
// the parent `parent`, the geometry `place` and the text `text` (for
// controls that have one); otherwise what differs.
QString CheckControl(QWidget* root, const QString& name, const char* kind, const QString& parent,
                     QRect place, const QString& text);

// The lines of a check-box list as "[x] text" or "[ ] text".
QStringList LinesOf(const QListWidget* list);

// The caption a window manager shows for `window`: on X11 its _NET_WM_NAME
// as the X server holds it, elsewhere its window title.
QString ShownCaption(QWidget* window);

// Saves what the screen shows now as NAME.png in the folder that
// QUILLANE_SCREENSHOTS names, when it is set (to be looked at by a person),
// once `shown`, when given, is on the screen.
void SaveScreenshot(const QString& name, QWidget* shown = nullptr);

// Runs a Qt Test object with the program's application object, in a fresh
// temporary home (HOME and the XDG folders), and fails when anything was
// saved there.
int RunWindowTest(QObject* test, int argc, char** argv);

#define QUILLANE_WINDOW_TEST_MAIN(TestClass) \
  int main(int argc, char** argv) {          \
    TestClass test;                          \
    return RunWindowTest(&test, argc, argv); \
  }
