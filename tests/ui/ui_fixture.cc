/*
 * Lets window tests run with nobody at the screen. RunWindowTest moves the home into a temporary
 * folder and installs AnswerAtOnce as the box runner, which reads a message box, hides it and
 * returns a button. What it saw goes to the running WatchForBox or to lists that the tests empty
 * with the Take functions. This state is shared by the whole process, so an answer or a watch must
 * be in place before the action that shows the box.
 */
#include "tests/ui/ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <utility>

#include "ui/session/application.h"
#include "ui/boxes/message_box.h"

namespace {

// Points into the stack frame of WatchForBox while its action runs, and is null otherwise.
BoxSeen* watching = nullptr;
std::function<void()> while_box_shown;
QStringList unexpected;
// Used first in, first out. An answer that no question took stays queued for a later one, even in
// another test function.
QList<QMessageBox::StandardButton> answers;
QStringList questions;

// Opens a box's details, as a user would to read them.
void ShowDetails(QMessageBox& box) {
  // The button that QMessageBox adds for its detailed text has the action role, so clicking it
  // opens the details.
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
}

// A question is answered as the test said, or with its escape button.
int AnswerQuestion(QMessageBox& box) {
  box.show();
  QApplication::processEvents();
  // Counts over the whole process, so that the screenshots question-1, question-2 and so on do not
  // overwrite each other.
  static int asked = 0;
  SaveScreenshot(QString("question-%1").arg(++asked), &box);
  box.hide();
  if (answers.isEmpty()) {
    unexpected << box.text();
    return box.standardButton(box.escapeButton());
  }
  questions << box.text() + "\n" + box.informativeText();
  return answers.takeFirst();
}

// The details button does not count as an answer: OK with details gives 1 and is handled here, Yes
// and No give 2 and go to AnswerQuestion.
int AnswerAtOnce(QMessageBox& box) {
  int answers_possible = 0;
  for (QAbstractButton* button : box.buttons()) answers_possible += box.buttonRole(button) != QMessageBox::ActionRole;
  if (answers_possible > 1) return AnswerQuestion(box);
  BoxSeen seen;
  seen.shown = true;
  seen.title = box.windowTitle();
  seen.text = box.text();
  seen.icon = box.icon();
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) != QMessageBox::ActionRole) seen.buttons << button->text().remove('&');
  seen.informative_text = box.informativeText();
  seen.detailed_text = box.detailedText();
  box.show();
  // Taken before the details open, whereas the size below is taken after.
  seen.width = box.width();
  ShowDetails(box);
  QApplication::processEvents();
  // The larger of the two in each direction: a frame of 400x200 with a hint of 380x260 counts as
  // 400x260.
  seen.size = box.frameGeometry().size().expandedTo(box.sizeHint());
  seen.screen = box.screen()->availableGeometry();
  // A watch records one box. When its action shows a second, shown is already true and the text
  // goes to the unexpected ones.
  const bool expected = watching != nullptr && !watching->shown;
  // Called before the box is hidden and before the record is copied out, so the callback can look
  // at the live box but not yet at the result.
  if (expected && while_box_shown) while_box_shown();
  box.hide();
  if (expected)
    *watching = seen;
  else
    unexpected << seen.text;
  return QMessageBox::Ok;
}

}  // namespace

// When the action shows no box, the result has shown false. Calls do not nest: the inner one would
// clear the watch of the outer, whose later boxes would then be unexpected.
BoxSeen WatchForBox(const std::function<void()>& action, const std::function<void()>& while_shown) {
  BoxSeen seen;
  watching = &seen;
  while_box_shown = while_shown;
  action();
  watching = nullptr;
  while_box_shown = {};
  return seen;
}

QStringList TakeUnexpectedBoxes() { return std::exchange(unexpected, {}); }

void AnswerNextQuestion(QMessageBox::StandardButton answer) { answers << answer; }

QStringList TakeQuestions() { return std::exchange(questions, {}); }

namespace {

QString TextOf(QWidget* widget) {
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(widget)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(widget)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->text();
  return QString();
}

}  // namespace

// A missing control ends the check at once; other differences are gathered, so one failure reports
// them together.
QString CheckControl(QWidget* root, const QString& name, const char* kind, const QString& parent,
                     QRect place, const QString& text) {
  auto* widget = root->findChild<QWidget*>(name);
  if (widget == nullptr) return name + ": missing";
  QStringList problems;
  // A subclass of the kind passes too.
  if (!widget->inherits(kind)) problems << QString("is a %1").arg(widget->metaObject()->className());
  const QString parent_name = widget->parentWidget() ? widget->parentWidget()->objectName() : "";
  if (parent_name != parent) problems << "parent " + parent_name;
  // A place without a size is not a valid QRect and checks the position alone: {48, 280, 0, 0}
  // compares only 48,280.
  if (place.isValid() && widget->geometry() != place)
    problems << QString("at %1,%2 %3x%4")
                    .arg(widget->x())
                    .arg(widget->y())
                    .arg(widget->width())
                    .arg(widget->height());
  else if (!place.isValid() && widget->pos() != place.topLeft())
    problems << QString("at %1,%2").arg(widget->x()).arg(widget->y());
  if (TextOf(widget) != text) problems << "text '" + TextOf(widget) + "'";
  return problems.isEmpty() ? QString() : name + ": " + problems.join(", ");
}

QStringList LinesOf(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    // A partly checked item reads as "[ ]", like an unchecked one.
    lines << (item->checkState() == Qt::Checked ? "[x] " : "[ ] ") + item->text();
  }
  return lines;
}

QString ShownCaption(QWidget* window) {
  if (QGuiApplication::platformName() != "xcb") return window->windowTitle();
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window->winId()), "_NET_WM_NAME"});
  if (!xprop.waitForFinished(5000)) return "xprop did not answer";
  // _NET_WM_NAME(UTF8_STRING) = "Quillane"
  const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  const qsizetype quote = line.indexOf('"');
  // From the sample line, mid leaves Quillane" and chopped drops the closing quote. Without a
  // quote the whole line is returned, so a failed comparison shows what xprop said.
  return quote < 0 ? line : line.mid(quote + 1).chopped(1);
}

void SaveScreenshot(const QString& name, QWidget* shown) {
  const QString folder = qEnvironmentVariable("QUILLANE_SCREENSHOTS");
  if (folder.isEmpty() || QGuiApplication::primaryScreen() == nullptr) return;
  // Exposed does not yet mean painted; the extra 100 ms gives the contents time to reach the
  // screen.
  if (shown != nullptr && QTest::qWaitForWindowExposed(shown, 2000)) QTest::qWait(100);
  const QString platform = QGuiApplication::platformName();
  QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + "-" + platform + ".png");
}

namespace {

// Everything under `dir`, as paths relative to it, but for caches that the
// system's libraries keep (fonts, shaders) and the temporary folder.
QStringList SavedUnder(const QString& dir) {
  QStringList saved;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = QDir(dir).relativeFilePath(it.next());
    if (!path.startsWith(".cache") && !path.startsWith("runtime") && !path.startsWith("tmp"))
      saved << path;
  }
  return saved;
}

}  // namespace

// The order matters: the environment is set before the application object exists, because Qt and
// the program may read these variables as it is built.
int RunWindowTest(QObject* test, int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  QDir(home.path()).mkdir("runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
  const auto set = [&](const char* name, const QString& folder) {
    qputenv(name, QFile::encodeName(home.path() + folder));
  };
  set("HOME", "");
  set("XDG_CONFIG_HOME", "/.config");
  set("XDG_CACHE_HOME", "/.cache");
  set("XDG_DATA_HOME", "/.local/share");
  set("XDG_STATE_HOME", "/.local/state");
  set("XDG_RUNTIME_DIR", "/runtime");
  // The program's private folders, and what a failed test leaves in them,
  // go with the home.
  QDir(home.path()).mkdir("tmp");
  set("TMPDIR", "/tmp");
  // Declared outside the block so that the application is destroyed before the home is searched:
  // files it writes or removes on its way out are counted as they end up.
  int status;
  {
    TApplication application(argc, argv);
    SetBoxRunner(AnswerAtOnce);
    status = QTest::qExec(test, argc, argv);
    SetBoxRunner({});
  }
  const QStringList saved = SavedUnder(home.path());
  // Saved files fail the run even when the tests passed.
  if (!saved.isEmpty()) {
    std::fprintf(stderr, "FAIL: saved under the home folder: %s\n", qPrintable(saved.join(", ")));
    return 1;
  }
  return status;
}
