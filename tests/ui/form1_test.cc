// The main window: its controls, menu and fonts, and its commands over
// pages in a temporary directory.

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QToolButton>

#include "engine/forms/notice_years.h"
#include "engine/run/replace_batch.h"
#include "tests/support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/session/progress_work.h"
#include <filesystem>
#include "ui/session/application.h"
#include "ui/boxes/error_box.h"
#include "ui/boxes/undo_box.h"

using quillane::testing::ReadFile;
using quillane::testing::TempDir;
using quillane::testing::WriteFile;

// Qt Test runs the private slots as tests, with init before and cleanup after each of them, so no
// test sees another's window or pages. Most go the same way: Page writes files, ChooseNext sets
// what the file dialog will answer, SpeedButton1 lists the files, the edit fields take the texts
// and SpeedButton5 runs the batch. WatchForBox and Undo hand back the message box that came up,
// and the files are then read from disk to see what was really written.
class Form1Test : public QObject {
  Q_OBJECT

 private:
  // Made anew in init for each test and each data row.
  std::unique_ptr<TForm1> form_;
  // Holds the pages; cleanup removes it after the window that lists them.
  std::unique_ptr<TempDir> dir_;

  // Makes the next "Add files" choose `paths`, or cancel when empty.
  void ChooseNext(const QStringList& paths) {
    // `paths` is copied into the runner, which is called by a later click, after this method has
    // returned.
    form_->SetOpenDialogRunner([paths](QFileDialog&) -> std::optional<QStringList> {
      if (paths.isEmpty()) return std::nullopt;
      return paths;
    });
  }

  // Returns the full path in the form the list shows it, so that tests can compare it with
  // Lines(). The bytes are written as given, line ends included.
  QString Page(const QString& name, const std::string& bytes) {
    const std::string path = *dir_ / name.toStdString();
    WriteFile(path, bytes);
    return QString::fromStdString(path);
  }

  // One string per line of the list, in list order: "[x] " or "[ ] " for the check mark, then the
  // path.
  QStringList Lines() const { return LinesOf(form_->CheckListBox1); }

  // `count` pages holding "X", listed and rewritten by a run.
  // Enough pages that a cancel clicked as an undo's progress first shows
  // comes before the undo is over, however fast the machine.
  static constexpr int kCancelledUndoPages = 3000;

  // Counts on a fresh window: the fields before and after the year are empty and the year field
  // reads "2003", so each page ends as "2003\r\n". The run is over when this returns, and is the
  // one that Undo takes back.
  QStringList Rewritten(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << Page(QString::number(i) + ".html", "X\r\n");
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    form_->SpeedButton5->click();
    return paths;
  }

  // "Undo Last Run", answered Undo when it asks; the box that says what it did.
  BoxSeen Undo() {
    // The answer is set before the trigger, because the question comes up while the trigger is
    // still running.
    AnswerNextQuestion(QMessageBox::Yes);
    const BoxSeen box = WatchForBox([&] { form_->UndoLastRun1->trigger(); });
    // QCOMPARE leaves the function with a plain `return`, which does not compile in one that
    // returns a value; the lambda gives it a void one. Taking the question here also keeps cleanup
    // from reporting it.
    [&] { QCOMPARE(TakeQuestions().size(), 1); }();
    return box;
  }

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    dir_ = std::make_unique<TempDir>();
    form_->show();
    // Mouse and key events need a window that is really on the screen. When this fails, Qt Test
    // leaves out the test function itself.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // A box or question that a test did not expect, or did not take, fails that test here, even
    // when its own checks all passed.
    QCOMPARE(TakeUnexpectedBoxes(), QStringList());
    QCOMPARE(TakeQuestions(), QStringList());
    // The window goes first, while the pages it lists still exist.
    form_.reset();
    dir_.reset();
  }

  void controls_data() {
    // Places are relative to the parent: Label1 is at y 30 in GroupBox2, which is at 264, so it
    // stands at 294 in the client area. A control that moves to another parent needs both columns
    // changed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    // The values must come in the order of the columns above. Qt Test stores a `const char*` as a
    // QString, which is the type those columns declare.
    const auto row = [](const char* name, const char* kind, const char* parent, QRect place,
                        const char* text) {
      QTest::newRow(name) << name << kind << parent << place << text;
    };
    row("GroupBox1", "QGroupBox", "ClientArea", {8, 8, 537, 249}, " File List ");
    row("CheckListBox1", "QListWidget", "GroupBox1", {16, 24, 505, 177}, "");
    row("SpeedButton1", "QToolButton", "GroupBox1", {264, 216, 129, 22}, "Add files");
    row("SpeedButton3", "QToolButton", "GroupBox1", {400, 216, 121, 22}, "Clear File List");
    row("GroupBox2", "QGroupBox", "ClientArea", {8, 264, 537, 105}, " New Copyright ");
    row("Label1", "QLabel", "GroupBox2", {16, 30, 77, 16}, "What to Find:");
    row("Edit2", "QLineEdit", "GroupBox2", {112, 25, 409, 24}, "");
    row("Label2", "QLabel", "GroupBox2", {16, 69, 80, 16}, "Replace with:");
    row("Edit1", "QLineEdit", "GroupBox2", {112, 65, 113, 24}, "");
    row("Edit3", "QLineEdit", "GroupBox2", {232, 64, 49, 24}, "2003");
    row("Edit4", "QLineEdit", "GroupBox2", {288, 64, 233, 24}, "");
    row("SpeedButton5", "QToolButton", "ClientArea", {248, 384, 169, 22}, "Quillane!");
    row("SpeedButton2", "QToolButton", "ClientArea", {424, 384, 105, 22}, "Close");
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // A local of its own, so that the pointer from constData() stays valid for both checks.
    const QByteArray kind_name = kind.toLatin1();
    // CheckControl answers with an empty string when the control is as the row says; otherwise its
    // text shows up in the failure.
    QCOMPARE(CheckControl(form_.get(), name, kind_name.constData(), parent, place, text), QString());
    // The same place is expected in a larger window: the controls neither move nor grow with it.
    form_->resize(900, 700);
    QCOMPARE(CheckControl(form_.get(), name, kind_name.constData(), parent, place, text), QString());
  }

  void window() {
    QCOMPARE(form_->objectName(), QString("Form1"));
    QCOMPARE(form_->windowTitle(), QString("Quillane"));
    QCOMPARE(ShownCaption(form_.get()), QString("Quillane"));
    // A window manager frames the window after it shows.
    QTRY_COMPARE_WITH_TIMEOUT(form_->frameGeometry().size(), QSize(562, 468), 3000);
    // The available area leaves out panels and docks, so the centre can differ from that of the
    // whole screen.
    const QPoint centre = form_->screen()->availableGeometry().center();
    // Two pixels are allowed in all, since QRect::center() rounds down for even sizes, on the
    // frame and on the screen alike.
    QTRY_VERIFY_WITH_TIMEOUT((form_->frameGeometry().center() - centre).manhattanLength() <= 2, 3000);
    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
    // Equal minimum and maximum sizes would mean a window that cannot be resized.
    QVERIFY(form_->minimumSize() != form_->maximumSize());
    // Read-only holds while the year mode is off; yearsItemByKeys covers the other state.
    QVERIFY(form_->Edit3->isReadOnly());
  }

  void fonts() {
    // Sizes are compared in pixels, not points, so the result does not hang on the screen's
    // resolution.
    const auto check = [](QWidget* widget, int pixels) {
      return widget->font().family() == "MS Sans Serif" && widget->font().pixelSize() == pixels;
    };
    // Two sizes are in use: 11 pixels for the window and its Close button, 13 for the controls in
    // the loop below.
    QVERIFY(check(form_.get(), 11));
    QVERIFY(check(form_->SpeedButton2, 11));
    // The list's type is spelled out because pointers to different widget classes give the
    // compiler no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{
             form_->GroupBox1, form_->CheckListBox1, form_->SpeedButton1, form_->SpeedButton3,
             form_->GroupBox2, form_->Label1, form_->Label2, form_->Edit1, form_->Edit2,
             form_->Edit3, form_->Edit4, form_->SpeedButton5})
      QVERIFY2(check(w, 13), qPrintable(w->objectName()));
    // The stand-in font keeps the labels' texts inside their fixed widths.
    for (QLabel* label : {form_->Label1, form_->Label2})
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->objectName()));
  }

  void focus() {
    for (QToolButton* b : {form_->SpeedButton1, form_->SpeedButton2, form_->SpeedButton3,
                           form_->SpeedButton5})
      QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    form_->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the lines below would
    // follow a null pointer.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->CheckListBox1->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // Four fields and the list make five stops, so the fifth Tab must be back at the list. Edit3
    // is a stop although it is read-only; the buttons are not.
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"CheckListBox1", "Edit2", "Edit1", "Edit3", "Edit4",
                                 "CheckListBox1"}));
  }

  void menu() {
    // The whole menu is written out as text, with items indented under their menu and the shortcut
    // last if there is one. One comparison then covers names, texts, order and keys; a new item
    // has to be added to the expected list.
    QStringList tree;
    for (QAction* top : form_->MainMenu1->actions()) {
      tree << top->menu()->objectName() + " " + top->text();
      for (QAction* item : top->menu()->actions()) {
        // toString() gives the portable form, such as "Ctrl+R", whatever the language or platform.
        const QString keys = item->shortcut().toString();
        tree << "  " + item->objectName() + " " + item->text() + (keys.isEmpty() ? "" : " " + keys);
      }
    }
    // Menus are windows of their own, so their font is checked apart from the controls'.
    for (QAction* top : form_->MainMenu1->actions())
      QCOMPARE(top->menu()->font(), form_->font());
    QCOMPARE(tree, QStringList({"File1 &File", "  RunQuillane1 &Run Quillane! Ctrl+R",
                                "  Exit1 &Exit Ctrl+Q", "EditMenu1 &Edit",
                                "  UndoLastRun1 &Undo Last Run... Ctrl+Alt+Z", "FileList1 &File List",
                                "  Addfiles1 &Add files Ctrl+O", "  ClearFileList1 &Clear File List",
                                "  ScanDirectory1 &Scan Directory...",
                                "  PreviewChanges1 &Preview Changes...", "Options1 &Options",
                                "  MatchEveryFormoftheText1 Match Every &Form of the Text",
                                "  KeepEachLinesEnd1 Keep Each Line's &End",
                                "  UpdatetheYearsto1 Update the &Years to...",
                                "  KeepGoingafteraPageFails1 &Keep Going after a Page Fails", "Help1 &Help",
                                "  About1 &About.."}));
  }

  // The two options are unchecked at each start; each changes the run and
  // the preview.
  void optionsMenuChangesTheRunAndThePreview() {
    for (QAction* item : {form_->MatchEveryFormoftheText1, form_->KeepEachLinesEnd1}) {
      QVERIFY(item->isCheckable());
      QVERIFY(!item->isChecked());
    }
    // The same notice in two forms, the named entity and the UTF-8 sign, with bare LF line ends.
    // The first option concerns the forms, the second the line ends.
    const std::string page = "<p>&copy; 2002 Acme</p>\n<p>\xc2\xa9 2002 Acme</p>\n";
    const QString a = Page("a.html", page);
    ChooseNext({a});
    form_->SpeedButton1->click();
    form_->Edit2->setText("\xc2\xa9 2002 Acme");
    // With the year between them, Edit1 and Edit4 make the new text: the sign and a space, "2003",
    // then " Acme".
    form_->Edit1->setText("\xc2\xa9 ");
    form_->Edit4->setText(" Acme");
    // The test owns the preview and hands it to the window, so that the timer below can look into
    // it.
    TForm3 preview(form_->CheckListBox1, form_.get());
    form_->SetPreviewDialog(&preview);
    // The replacements and changed line ends the preview counts for the
    // page, with the menu as it is, and its notes.
    QString notes;
    // Opens the preview from the menu, waits for the page's row, notes its figures and closes it.
    // The trigger does not return while the preview is open, so the reading has to be done from a
    // timer.
    const auto previewed = [&] {
      QString figures;
      QTimer poll;
      connect(&poll, &QTimer::timeout, [&] {
        // The row is read once SpeedButton3 is enabled and the one listed page has its line;
        // before that the figures may not be there yet.
        if (!preview.isVisible() || !preview.SpeedButton3->isEnabled() ||
            preview.StringGrid1->rowCount() != 1)
          return;
        poll.stop();
        figures = preview.StringGrid1->item(0, 1)->text() + "/" + preview.StringGrid1->item(0, 2)->text();
        notes = preview.StringGrid1->item(0, 3)->text();
        preview.close();
      });
      poll.start(10);
      form_->PreviewChanges1->trigger();
      return figures;
    };
    // The page is one line: its UTF-8 sign only, and a CR LF added at its end.
    QCOMPARE(previewed(), QString("1/1"));
    form_->MatchEveryFormoftheText1->trigger();
    QCOMPARE(previewed(), QString("2/1"));  // both forms, one in each pass
    form_->MatchEveryFormoftheText1->trigger();
    form_->KeepEachLinesEnd1->trigger();
    // Keeping line ends takes the second figure from 1 to 0, and the first is back at 1 with the
    // other option off.
    QCOMPARE(previewed(), QString("1/0"));
    form_->MatchEveryFormoftheText1->trigger();
    QCOMPARE(previewed(), QString("2/0"));
    // `notes` is from the latest preview, with both options on: the sign itself is the one in the
    // encoding, &copy; the one named.
    QCOMPARE(notes, QString("UTF-8: 1 in the encoding, 1 named, 0 decimal, 0 hexadecimal"));
    // Four previews so far, and the page still has its first bytes.
    QCOMPARE(ReadFile(a.toStdString()), page);
    // Runs with both options on, as the preview just showed: each notice keeps its own form of the
    // sign, and the LF ends stay.
    form_->SpeedButton5->click();
    QCOMPARE(ReadFile(a.toStdString()), "<p>&copy; 2003 Acme</p>\n<p>\xc2\xa9 2003 Acme</p>\n");
    form_->MatchEveryFormoftheText1->trigger();
    form_->KeepEachLinesEnd1->trigger();
    // Unchecked again: the page is one line, changed once in each pass.
    form_->Edit2->setText("Acme");
    form_->Edit1->clear();
    form_->Edit4->clear();
    form_->SpeedButton5->click();
    // The first pass replaces the first "Acme" and the second pass the other, as the LFs do not
    // split the page into lines here. The CR LF is added once, not once per pass.
    QCOMPARE(ReadFile(a.toStdString()), "<p>&copy; 2003 2003</p>\n<p>\xc2\xa9 2003 2003</p>\n\r\n");
  }

  // The year mode by keys: Alt+O, Y checks it; the year field then holds
  // this year and is editable, "Replace with:" reads "Years up to:" and the
  // other two notice fields are disabled. The preview shows each notice as
  // it is and as it will be, the run writes that, undo takes it back; a
  // field that holds no year beeps. Unchecked again, all is as before.
  void yearsItemByKeys() {
    // All that the year mode changes in the window, as one list, so that the state before and
    // after can be compared whole.
    const auto notice_fields = [&] {
      return QStringList({form_->Label2->text(), form_->Edit3->text(),
                          form_->Edit3->isReadOnly() ? "read-only" : "editable",
                          form_->Edit1->isEnabled() ? "Edit1 on" : "Edit1 off",
                          form_->Edit4->isEnabled() ? "Edit4 on" : "Edit4 off"});
    };
    const QStringList as_before = {"Replace with:", "2003", "read-only", "Edit1 on", "Edit4 on"};
    QVERIFY(!form_->UpdatetheYearsto1->isChecked());
    QCOMPARE(notice_fields(), as_before);
    // Used twice, to check the item and to uncheck it. The waits for the popup matter: Y sent
    // before the menu is open would go elsewhere, and the next step needs the menu gone.
    const auto years_item_by_keys = [&] {
      form_->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(form_.get()));
      QTest::keyClick(form_.get(), Qt::Key_O, Qt::AltModifier);
      QTRY_VERIFY(QApplication::activePopupWidget() == form_->Options1);
      QTest::keyClick(form_->Options1, Qt::Key_Y);
      QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    };
    years_item_by_keys();
    // The year comes from ThisYear(), so this check holds in whichever year the test runs.
    QCOMPARE(notice_fields(), QStringList({"Years up to:", QString::number(quillane::ThisYear()),
                                           "editable", "Edit1 off", "Edit4 off"}));
    // One notice for each outcome: a range whose end moves, a single year that becomes a range,
    // and an open range that is not understood and stays.
    const std::string page =
        "<p>Copyright 2000-2022 Acme</p>\r\n<p>Copyright &copy; 2011 B</p>\r\n<p>Copyright 2002-present</p>\r\n";
    const std::string updated =
        "<p>Copyright 2000-2026 Acme</p>\r\n<p>Copyright &copy; 2011-2026 B</p>\r\n<p>Copyright 2002-present</p>\r\n";
    const QString a = Page("a.html", page);
    ChooseNext({a});
    form_->SpeedButton1->click();
    form_->Edit2->setFocus();
    QTest::keyClicks(form_->Edit2, "Copyright");
    form_->Edit3->setFocus();
    // Selected first, so that the typed 2026 replaces the current year. The expected page is then
    // the same in any year.
    form_->Edit3->selectAll();
    QTest::keyClicks(form_->Edit3, "2026");
    TForm3 preview(form_->CheckListBox1, form_.get());
    form_->SetPreviewDialog(&preview);
    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (!preview.isVisible() || !preview.SpeedButton3->isEnabled() || preview.StringGrid1->rowCount() != 1)
        return;
      poll.stop();
      // The first three lines of the memo are one for each notice of the page.
      seen << preview.StringGrid1->item(0, 3)->text() << preview.Memo1->toPlainText().section("\n", 0, 2);
      preview.SpeedButton3->click();
    });
    poll.start(10);
    form_->PreviewChanges1->trigger();
    // The counts add up to the page's three notices: 2 updated and 1 not understood. The latter is
    // still listed, without an arrow.
    QCOMPARE(seen, QStringList({"2 notices updated, 0 already current, 0 in the future, 1 not understood",
                                "Copyright 2000-2022 -> Copyright 2000-2026\n"
                                "Copyright &copy; 2011 -> Copyright &copy; 2011-2026\n"
                                "Copyright 2002-present (not understood)"}));
    // The preview showed the changes without writing them.
    QCOMPARE(ReadFile(a.toStdString()), page);
    // The closed preview may have left the window inactive, and its shortcuts work in an active
    // window.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(ReadFile(a.toStdString()), updated);
    QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);  // a second run changes nothing
    QCOMPARE(ReadFile(a.toStdString()), updated);
    AnswerNextQuestion(QMessageBox::Yes);
    // The second run changed nothing and so is not the one undone: a single undo brings back the
    // page from before the first run.
    BoxSeen box = WatchForBox([&] { QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier); });
    QCOMPARE(TakeQuestions().size(), 1);
    QCOMPARE(box.text, QString("Restored 1 of 1 page."));
    QCOMPARE(ReadFile(a.toStdString()), page);
    int beeps = 0;
    // Counts the beeps in place of sounding them.
    form_->SetQuestionBeep([&] { ++beeps; });
    // Two digits are not taken for a year: one beep, and the page is not touched.
    form_->Edit3->setText("26");
    form_->SpeedButton5->click();
    QCOMPARE(beeps, 1);
    QCOMPARE(ReadFile(a.toStdString()), page);
    years_item_by_keys();
    // The year field is back at "2003", although it was last set to "26".
    QCOMPARE(notice_fields(), as_before);
  }

  // The keys reach the commands from anywhere in the window.
  void shortcutsRunTheCommands() {
    const QString a = Page("a.html", "X\r\n");
    ChooseNext({a});
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // The focus is in the list and the keys go to the window, so no field or button has a part in
    // the commands.
    form_->CheckListBox1->setFocus();
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(Lines(), QStringList({"[x] " + a}));
    form_->Edit2->setText("X");
    QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(ReadFile(a.toStdString()), "2003\r\n");
    AnswerNextQuestion(QMessageBox::Yes);
    BoxSeen box = WatchForBox([&] { QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier); });
    QCOMPARE(TakeQuestions().size(), 1);
    QCOMPARE(box.text, QString("Restored 1 of 1 page."));
    QCOMPARE(ReadFile(a.toStdString()), "X\r\n");
    // The result box had the focus; without this Ctrl+Q might not reach the window.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    // The run has been undone in full, so quitting asks nothing; cleanup would report a question.
    QVERIFY(!form_->isVisible());
  }

  void replaceRewritesCheckedPages() {
    const QString a = Page("a.html", "(c) 2002 Acme\r\n");
    const QString b = Page("b.html", "(c) 2002 Acme\r\n");
    ChooseNext({a, b});
    form_->SpeedButton1->click();
    // The second line stays in the list, but its page must not be touched.
    form_->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    form_->Edit2->setText("2002 Acme");
    // The three fields are joined with nothing between them: "200", "2003" and " Acme Ltd" with
    // the sign give "2002003 Acme Ltd ...". The second pass finds no "2002 Acme" in that, so it is
    // written once.
    form_->Edit1->setText("200");
    form_->Edit4->setText(" Acme Ltd \xc2\xa9");
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    // A run that succeeds shows no box.
    QVERIFY(!box.shown);
    QCOMPARE(ReadFile(a.toStdString()), "(c) 2002003 Acme Ltd \xc2\xa9\r\n");
    QCOMPARE(ReadFile(b.toStdString()), "(c) 2002 Acme\r\n");
  }

  void replaceWithOnlyTheYear() {
    const QString a = Page("a.html", "X\r\n");
    ChooseNext({a});
    form_->SpeedButton1->click();
    // With Edit1 and Edit4 left empty, the replacement is the year field alone.
    form_->Edit2->setText("X");
    form_->SpeedButton5->click();
    QCOMPARE(ReadFile(a.toStdString()), "2003\r\n");
  }

  void failureShowsTheErrorBoxAndKeepsTheWindow() {
    // A path in the test's own directory at which no file was written, so the run must fail on it.
    const QString missing = QString::fromStdString(*dir_ / "missing.html");
    ChooseNext({missing});
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    QVERIFY(box.shown);
    QCOMPARE(box.title, QString("Quillane"));
    QCOMPARE(box.text, QString("File not found."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList({"OK"}));
    QVERIFY2(box.width >= 240, "wide enough for a window manager to show its caption");
    // After a failure the list and the texts are still there for another try, and the wait cursor
    // is gone.
    QCOMPARE(Lines(), QStringList({"[x] " + missing}));
    QCOMPARE(form_->Edit2->text(), QString("X"));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void boxTextGainsAFullStopOnlyAfterALaterByte() {
    // The full stop is added when the last byte is greater than '.' (0x2E). Letters and digits
    // are, and so is '/' (0x2F); '.' itself, '-' (0x2D) and the space (0x20) are not.
    QCOMPARE(MessageForBox("File not found"), QString("File not found."));
    QCOMPARE(MessageForBox("I/O error 32"), QString("I/O error 32."));
    QCOMPARE(MessageForBox("Done."), QString("Done."));
    QCOMPARE(MessageForBox("Odd "), QString("Odd "));
    QCOMPARE(MessageForBox("a-"), QString("a-"));
    QCOMPARE(MessageForBox("a/"), QString("a/."));
  }

  void emptyListBeepsAndShowsNothing() {
    int beeps = 0;
    bool waiting = false;
    form_->SetQuestionBeep([&] {
      ++beeps;
      // The beep sounds from inside the batch, so it sees the batch's cursor.
      waiting = QApplication::overrideCursor() != nullptr &&
                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    // Nothing is listed, so the run has no page to work on.
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    QVERIFY(!box.shown);
    QCOMPARE(beeps, 1);
    QVERIFY(waiting);
    // The cursor seen during the beep is taken off again by the end of the click.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void about() {
    const BoxSeen box = WatchForBox([&] { form_->About1->trigger(); });
    QVERIFY(box.shown);
    QCOMPARE(box.title, QString("Quillane"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QStringList({"OK"}));
    // Of the three lines, the first is checked for its text; the other two may change freely.
    QCOMPARE(box.text.split('\n').size(), 3);
    QVERIFY(box.text.startsWith("Quillane\n"));
  }

  void addAppendsCheckedEntriesAndClearEmpties() {
    const QString a = Page("a.html", ""), b = Page("b.htm", ""), c = Page("c.css", "");
    // Chosen out of alphabetical order, to show that the list keeps the order of the dialog.
    ChooseNext({c, a, b});
    form_->Addfiles1->trigger();
    QCOMPARE(Lines(), QStringList({"[x] " + c, "[x] " + a, "[x] " + b}));
    form_->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    ChooseNext({a});
    form_->SpeedButton1->click();
    // Adding again leaves the unchecked line as it was, and a page that is already listed gets a
    // second line.
    QCOMPARE(Lines(), QStringList({"[ ] " + c, "[x] " + a, "[x] " + b, "[x] " + a}));
    // An empty choice stands for a cancelled dialog: the list keeps its four lines.
    ChooseNext({});
    form_->SpeedButton1->click();
    QCOMPARE(Lines().size(), 4);
    form_->ClearFileList1->trigger();
    QCOMPARE(Lines(), QStringList());
    // Clears a list that is already empty, this time by the button and not the menu.
    form_->SpeedButton3->click();
    QCOMPARE(Lines(), QStringList());
  }

  void spaceTogglesTheSelectedLine() {
    ChooseNext({Page("a.html", "")});
    form_->SpeedButton1->click();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->CheckListBox1->setFocus();
    // Space acts on the current line, and the focus alone need not make one current.
    form_->CheckListBox1->setCurrentRow(0);
    QTest::keyClick(form_->CheckListBox1, Qt::Key_Space);
    // The first three characters of a line are its check mark.
    QCOMPARE(Lines().front().left(3), QString("[ ]"));
    QTest::keyClick(form_->CheckListBox1, Qt::Key_Space);
    QCOMPARE(Lines().front().left(3), QString("[x]"));
  }

  void openDialogIsSetUpAfreshEveryTime() {
    Page("INDEX.HTML", "");
    Page("notes.txt", "");
    const QString folder_path = QString::fromStdString(dir_->path());
    // The first round leaves the dialog altered; the second must find it as the first did.
    for (int round = 0; round < 2; ++round) {
      QFileDialog::FileMode mode{};
      QFileDialog::Options options;
      QStringList filters, shown;
      QString selected;
      // Captures by reference, which holds because the click below calls the runner within the
      // same round.
      form_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QStringList> {
        mode = dialog.fileMode();
        options = dialog.options();
        filters = dialog.nameFilters();
        selected = dialog.selectedNameFilter();
        dialog.setDirectory(folder_path);
        // Qt's own model behind the dialog; its rows are the names that passed the filter.
        auto* model = dialog.findChild<QFileSystemModel*>();
        const QModelIndex folder = model->index(folder_path);
        // The model reads a folder in the background, so rows come in later. If none do, `shown`
        // stays empty and the comparison below fails.
        if (!QTest::qWaitFor([&] { return model->rowCount(folder) > 0; })) return std::nullopt;
        for (int row = 0; row < model->rowCount(folder); ++row)
          shown << model->fileName(model->index(row, 0, folder));
        // What the user changes must not carry over to the next time.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setNameFilters({"All (*)", "Other (*.txt)"});
        dialog.selectNameFilter("Other (*.txt)");
        dialog.setOption(QFileDialog::ReadOnly);
        return std::nullopt;
      });
      form_->SpeedButton1->click();
      QCOMPARE(mode, QFileDialog::ExistingFiles);
      // Equality also rules out further options, such as the ReadOnly that the first round sets.
      QCOMPARE(options, QFileDialog::Options(QFileDialog::DontUseNativeDialog));
      QCOMPARE(filters, QStringList({"HTML files (*.html)", "(*.htm)", "(*.asp)", "(*.css)",
                                     "(*.jsp)"}));
      QCOMPARE(selected, QString("HTML files (*.html)"));
      // The filter says *.html, yet the name in capitals passes; notes.txt does not.
      QCOMPARE(shown, QStringList({"INDEX.HTML"}));
      QCOMPARE(Lines(), QStringList());
    }
  }

  // Old sites have Latin-1 names, which are not valid UTF-8: the dialog
  // shows them with a replacement character, the page is still found.
  void pageWithALatin1NameFromTheDialog() {
    // The byte E9 followed by a dot is not valid UTF-8, so decoding loses it.
    const std::string page = *dir_ / "caf\xe9.html";
    WriteFile(page, "X\r\n");
    const QString shown = QFile::decodeName(QByteArray::fromStdString(page));
    QVERIFY(shown.contains(QChar::ReplacementCharacter));
    // What a dialog would return: text from which the real file name can no longer be spelled.
    ChooseNext({shown});
    form_->SpeedButton1->click();
    QCOMPARE(Lines(), QStringList({"[x] " + shown}));
    form_->Edit2->setText("X");
    form_->SpeedButton5->click();
    // Read by its real bytes, which proves that the run found this very file from the shown name.
    QCOMPARE(ReadFile(page), "2003\r\n");
  }

  // Typing a name into the real dialog and pressing Enter leaves nothing
  // open over the window.
  void realDialogByKeysLeavesNoPopup() {
    const QString page = Page("index.html", "");
    // This runner opens the real dialog, where other tests only answer for it.
    form_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QStringList> {
      dialog.setDirectory(QString::fromStdString(dir_->path()));
      // exec() blocks, so the typing is queued first and starts when the dialog's event loop runs.
      QTimer::singleShot(0, &dialog, [&] {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, "inde");
        // The pause gives the completer time to open its popup, which is what could be left
        // behind.
        QTest::qWait(300);
        QTest::keyClicks(name, "x.html");
        QTest::keyClick(name, Qt::Key_Return);
      });
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.selectedFiles();
    });
    form_->SpeedButton1->click();
    QCOMPARE(Lines(), QStringList({"[x] " + page}));
    // Lets a late popup or a pending close come through before the windows are looked at.
    QTest::qWait(50);
    // Of all top-level widgets, the main window alone may still be visible; a failure names the
    // class of the other one.
    for (QWidget* top : QApplication::topLevelWidgets())
      QVERIFY2(top == form_.get() || !top->isVisible(), qPrintable(top->metaObject()->className()));
  }

  // Typing a folder's path and Enter goes into the folder and leaves no
  // completion popup open; the folder's Latin-1 names, which Qt cannot
  // show, are counted in a note.
  void realDialogFolderByKeysLeavesNoPopupAndCountsHiddenNames() {
    const std::string folder = *dir_ / "sub";
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/caf\xe9.html", "");
    // A name that can be shown, so that a count of 1 means the hidden name and not all files in
    // the folder.
    WriteFile(folder + "/plain.html", "");
    // Starts as true, so that the test fails if the typing below never gets as far as setting it.
    bool popup_after_enter = true;
    QString note;
    form_->SetOpenDialogRunner([&](QFileDialog& dialog) -> std::optional<QStringList> {
      dialog.setDirectory(QString::fromStdString(dir_->path()));
      QTimer::singleShot(0, &dialog, [&] {
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, "su");
        QTest::qWait(300);
        QTest::keyClicks(name, "b");
        QTest::qWait(300);
        QTest::keyClick(name, Qt::Key_Return);
        QTest::qWait(300);
        // Looked at after a pause, as a completion popup could open again a moment after Enter.
        popup_after_enter = name->completer() != nullptr && name->completer()->popup()->isVisible();
        // With no such label `note` stays empty, and the comparison below reports it.
        if (auto* label = dialog.findChild<QLabel*>("HiddenNames")) note = label->text();
        // Enter on a folder goes into it and does not close the dialog, so it is closed here.
        dialog.reject();
      });
      dialog.exec();
      return std::nullopt;
    });
    form_->SpeedButton1->click();
    QVERIFY(!popup_after_enter);
    QCOMPARE(note, QString("1 name in this folder is not UTF-8 and cannot be shown here; "
                           "File List > Scan Directory... adds its pages."));
  }

  // The preview takes the texts as "Quillane!" composes them, and writes
  // nothing.
  void previewFromTheMenu() {
    const QString a = Page("a.html", "(c) 2002 Acme\r\n");
    ChooseNext({a});
    form_->SpeedButton1->click();
    // Edit1 is empty, so the new text is "2003" and " Acme".
    form_->Edit2->setText("2002 Acme");
    form_->Edit4->setText(" Acme");
    TForm3 preview(form_->CheckListBox1, form_.get());
    form_->SetPreviewDialog(&preview);
    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (!preview.isVisible() || !preview.SpeedButton3->isEnabled() ||
          preview.StringGrid1->rowCount() != 1)
        return;
      poll.stop();
      seen << preview.StringGrid1->item(0, 1)->text() << preview.Memo1->toPlainText();
      // Closes the preview, which lets the trigger below return.
      preview.SpeedButton3->click();
    });
    poll.start(10);
    form_->PreviewChanges1->trigger();
    // The caret marks the first character that differs: two columns for "- " and seven for "(c)
    // 200" make nine spaces before it. Line ends are spelled out as \r\n, so that a changed one
    // would be visible.
    QCOMPARE(seen, QStringList({"1", "line 1\n- (c) 2002 Acme\\r\\n\n         ^\n+ (c) 2003 Acme\\r\\n\n         ^"}));
    QCOMPARE(ReadFile(a.toStdString()), "(c) 2002 Acme\r\n");
  }

  // Enter in "What to Find:" or in a field of "Replace with:" opens the
  // preview, and never runs the batch.
  void enterInTheFieldsOpensThePreview() {
    const QString a = Page("a.html", "X\r\n");
    ChooseNext({a});
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    TForm3 preview(form_->CheckListBox1, form_.get());
    form_->SetPreviewDialog(&preview);
    int previews = 0;
    QTimer poll;
    // Not stopped after the first preview: the same timer closes all three, and closing hides the
    // preview at once, so each is counted once.
    connect(&poll, &QTimer::timeout, [&] {
      if (!preview.isVisible() || !preview.SpeedButton3->isEnabled() || preview.StringGrid1->rowCount() != 1)
        return;
      ++previews;
      SaveScreenshot("enter-opens-the-preview", &preview);
      preview.close();
    });
    poll.start(10);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    for (QLineEdit* field : {form_->Edit2, form_->Edit1, form_->Edit4}) {
      // The click puts the focus in the field, as a user would before pressing Enter.
      QTest::mouseClick(field, Qt::LeftButton);
      QTest::keyClick(field, Qt::Key_Return);
      // The preview took the activation; the next field needs it back.
      form_->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    QCOMPARE(previews, 3);
    QCOMPARE(ReadFile(a.toStdString()), "X\r\n");
    // A run would have enabled the undo, so this rules one out even if the page's bytes had come
    // out the same.
    QVERIFY(!form_->UndoLastRun1->isEnabled());
  }

  // Each run can be taken back, the last first; a page edited since is
  // left alone and named.
  void undoLastRunTwice() {
    const QString a = Page("a.html", "X\r\n"), b = Page("b.html", "X\r\n");
    QVERIFY(!form_->UndoLastRun1->isEnabled());
    ChooseNext({a, b});
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    // The first run writes "2003Y". The second looks for that text and writes "2003Z", so each
    // undo has its own text to bring back.
    form_->Edit4->setText("Y");
    form_->SpeedButton5->click();
    QCOMPARE(ReadFile(a.toStdString()), "2003Y\r\n");
    QVERIFY(form_->UndoLastRun1->isEnabled());
    form_->Edit2->setText("2003Y");
    form_->Edit4->setText("Z");
    form_->SpeedButton5->click();
    QCOMPARE(ReadFile(a.toStdString()), "2003Z\r\n");
    BoxSeen box = Undo();
    QCOMPARE(box.text, QString("Restored 2 of 2 pages."));
    QCOMPARE(box.title, QString("Quillane"));
    // One undo goes back one run, to what the first had written, not to the original.
    QCOMPARE(ReadFile(a.toStdString()), "2003Y\r\n");
    // The page no longer holds what the run wrote, so restoring it would lose this edit.
    WriteFile(b.toStdString(), "my edit\r\n");
    box = Undo();
    QCOMPARE(box.text, QString("Restored 1 of 2 pages; 1 left as it was."));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.detailed_text, b + ": not restored: changed since the run");
    QCOMPARE(ReadFile(a.toStdString()), "X\r\n");
    QCOMPARE(ReadFile(b.toStdString()), "my edit\r\n");
    // The journal holds b's original: it is kept, and the box says where.
    const QString kept = box.informative_text.section(" kept in ", 1).section(": ", 0, 0);
    QVERIFY2(QFileInfo(kept + "/journal").isFile(), qPrintable(box.informative_text));
    // The kept journal is not in the session's folder, where the journals of runs are at first.
    QVERIFY(!kept.startsWith(dynamic_cast<TApplication*>(qApp)->SessionFolder()));
    // The page left alone still has its original in the journal, so there is something left to
    // undo.
    QVERIFY(form_->UndoLastRun1->isEnabled());
    // The folder is outside the test's directory, so the test has to remove it itself.
    QDir(kept).removeRecursively();
  }

  // An undo that restored nothing keeps its journal, and the run stays the
  // one to undo.
  void undoThatRestoredNothingKeepsTheRun() {
    QStringList paths;
    for (int i = 0; i < 20; ++i) paths << Page(QString::number(i) + ".html", "X\r\n");
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    form_->SpeedButton5->click();
    // Every page differs now from what the run wrote, which leaves the undo nothing to restore.
    for (const QString& path : paths) WriteFile(path.toStdString(), "edited\r\n");
    const BoxSeen box = Undo();
    QCOMPARE(box.text, QString("Restored 0 of 20 pages; 20 left as they were."));
    QCOMPARE(box.icon, QMessageBox::Warning);
    // Twenty lines, one for each page, have 19 line breaks between them.
    QCOMPARE(box.detailed_text.count('\n'), 19);
    QVERIFY(form_->UndoLastRun1->isEnabled());
    const QString kept = box.informative_text.section(" kept in ", 1).section(": ", 0, 0);
    QVERIFY2(QFileInfo(kept + "/journal").isFile(), qPrintable(box.informative_text));
    QDir(kept).removeRecursively();
  }

  // However many pages were left alone, the box fits on the screen.
  void undoBoxOfManyPagesLeftAloneFitsTheScreen() {
    // Filled by hand and passed straight to the box: no run is needed, and the paths need not
    // exist.
    quillane::UndoResult result;
    for (int i = 0; i < 10000; ++i)
      result.pages.push_back({.path = "/srv/www/site/" + std::string(60, 'f') + std::to_string(i) + ".html",
                              .reason = quillane::UndoReason::kChanged});
    // The box's count comes from this field, so it must agree with the pages pushed above.
    result.left = 10000;
    const BoxSeen box = WatchForBox([&] { ShowUndoResult(form_.get(), result, "/tmp/quillane-journal-x"); });
    QCOMPARE(box.text, QString("Restored 0 of 10,000 pages; 10,000 left as they were."));
    QCOMPARE(box.icon, QMessageBox::Warning);
    // The full list is in the details, all 10,000 lines of it; the size is checked against the
    // screen just below.
    QCOMPARE(box.detailed_text.count('\n'), 9999);
    QVERIFY2(box.size.height() <= box.screen.height() && box.size.width() <= box.screen.width(),
             qPrintable(QString("%1x%2").arg(box.size.width()).arg(box.size.height())));
  }

  // The failing page's line is selected and in view when the box says why.
  // Unchecked at start, the run stops at a page that fails; checked, it
  // goes on past it and past a page in UTF-16, and one box counts and lists
  // them at the end.
  void keepGoingRunsPastPagesThatFail() {
    QVERIFY(form_->KeepGoingafteraPageFails1->isCheckable());
    QVERIFY(!form_->KeepGoingafteraPageFails1->isChecked());
    const QString missing = QString::fromStdString(*dir_ / "missing.html");
    // The length is given because the text holds zero bytes: a two-byte mark FF FE, then X, CR and
    // LF in two bytes each, 8 in all.
    const QString wide = Page("wide.html", std::string("\xff\xfeX\0\r\0\n\0", 8));
    // The two failing pages, second and fourth, each have a good page after them, which shows
    // whether the run went on.
    const QStringList paths = {Page("a.html", "X\r\n"), missing, Page("c.html", "X\r\n"), wide,
                               Page("e.html", "X\r\n")};
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    form_->Edit1->setText("");
    form_->Edit4->setText("");
    const BoxSeen stopped = WatchForBox([&] { form_->SpeedButton5->click(); });
    QCOMPARE(stopped.text, QString("File not found."));
    // The run stopped at the second page. The first had already been rewritten and the third was
    // not reached.
    QCOMPARE(quillane::testing::ReadFile(paths[2].toStdString()), "X\r\n");

    form_->KeepGoingafteraPageFails1->trigger();
    // The same list again: the first page holds no "X" any more and stays at "2003", while the
    // third and fifth are rewritten now.
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.text, QString("2 of 5 pages failed; the run went on with the others."));
    QCOMPARE(box.detailed_text, missing + ": File not found; the page is as it was\n" + wide +
                                    ": Not a single-byte text file (UTF-16); the page is as it was");
    for (int i : {0, 2, 4}) QCOMPARE(quillane::testing::ReadFile(paths[i].toStdString()), std::string("2003\r\n"));
  }

  void failingLineSelectedBeforeTheBox() {
    QStringList paths;
    for (int i = 0; i < 60; ++i) paths << Page(QString::number(i) + ".html", "X\r\n");
    paths[41] = QString::fromStdString(*dir_ / "missing.html");
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->CheckListBox1->item(3)->setCheckState(Qt::Unchecked);
    form_->Edit2->setText("X");
    int current = -1;
    bool in_view = false;
    // The second lambda given to WatchForBox reads the list's state for the box, not after the
    // click has returned.
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); }, [&] {
      current = form_->CheckListBox1->currentRow();
      const QRect line = form_->CheckListBox1->visualItemRect(form_->CheckListBox1->item(41));
      // The whole line must lie within the visible part; 60 lines do not fit, so the list had to
      // scroll.
      in_view = form_->CheckListBox1->viewport()->rect().contains(line);
    });
    QCOMPARE(box.text, QString("File not found."));
    QCOMPARE(current, 41);
    QVERIFY(in_view);
  }

  // Two clicks in a row, or Ctrl+R twice, make one run: what comes while
  // a run goes on is dropped, not kept for later.
  void secondRequestDuringARunIsDropped_data() {
    QTest::addColumn<bool>("by_keys");
    QTest::newRow("clicks") << false;
    QTest::newRow("Ctrl+R") << true;
  }

  void secondRequestDuringARunIsDropped() {
    QFETCH(bool, by_keys);
    QStringList paths;
    // Enough pages for the timer to come in while the run is still going on.
    for (int i = 0; i < 200; ++i) paths << Page(QString::number(i) + ".html", "X\r\n");
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    // The new text "2003X" holds the find text: "X" becomes "2003X" in the first pass and
    // "20032003X" in the second. Another run would add two more years, so the page's text tells
    // how many runs there were.
    form_->Edit4->setText("X");  // each pass, and each run, inserts it once more
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const auto request = [&] {
      if (by_keys)
        QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
      else
        QTest::mouseClick(form_->SpeedButton5, Qt::LeftButton);
    };
    bool again_during_run = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      // The wait cursor is the sign that a run is going on. The flag is set before the request, so
      // a timer that fires during it does not ask again.
      if (QApplication::overrideCursor() == nullptr || again_during_run) return;
      again_during_run = true;
      request();
    });
    poll.start(5);
    // Returns when the run is over; the second request comes from the timer in the meantime.
    request();
    poll.stop();
    QVERIFY(again_during_run);
    // Two years, so one run of two passes.
    for (const QString& path : {paths.front(), paths.back()})
      QCOMPARE(ReadFile(path.toStdString()), "20032003X\r\n");
    QCOMPARE(Undo().text,
             QString("Restored 200 of 200 pages."));
    // One undo was enough: the dropped request left no second run behind it.
    QVERIFY(!form_->UndoLastRun1->isEnabled());
  }

  void listCaptionCountsPagesAndChecks() {
    QCOMPARE(form_->GroupBox1->title(), QString(" File List "));
    ChooseNext({Page("a.html", ""), Page("b.html", ""), Page("c.html", "")});
    form_->SpeedButton1->click();
    form_->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    // QTRY lets events go on while it waits, so the caption may follow the change a little later.
    QTRY_COMPARE(form_->GroupBox1->title(), QString(" File List (3 pages, 2 checked) "));
    form_->SpeedButton3->click();
    // With no pages the counts go altogether; the caption does not say "0 pages".
    QTRY_COMPARE(form_->GroupBox1->title(), QString(" File List "));
  }

  // A long path is cut in the middle: the file name stays in view.
  void longPathsKeepTheirNameInView() {
    // 275 characters: a slash, 12 times 22, and 10 for the name. The file does not exist, and
    // adding it to the list does not need it to.
    const QString path = "/" + QString("very-long-folder-name/").repeated(12) + "index.html";
    ChooseNext({path});
    form_->SpeedButton1->click();
    QListWidget* list = form_->CheckListBox1;
    QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
    // Without this bar a line wider than the list would be out of reach, hence the check that the
    // line is no wider than the view.
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(list->visualItemRect(list->item(0)).width() <= list->viewport()->width());
    // The tool tip has the path in full, with the part that is cut from the line.
    QCOMPARE(list->item(0)->toolTip(), path);
  }

  void windowHasTheProgramsIcon() {
    QVERIFY(!form_->windowIcon().isNull());
    // A non-null QIcon may still give no pixmap, for instance when its file cannot be read.
    QVERIFY(!form_->windowIcon().pixmap(16).isNull());
  }

  void aRunThatRewroteNothingLeavesNothingToUndo() {
    ChooseNext({QString::fromStdString(*dir_ / "missing.html")});
    form_->SpeedButton1->click();
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    QCOMPARE(box.text, QString("File not found."));
    // A run with no page rewritten must not offer an undo that would restore nothing.
    QVERIFY(!form_->UndoLastRun1->isEnabled());
  }

  // A long run shows which page it is at and can be cancelled: every page
  // is then new or untouched, with nothing left beside it.
  void longRunShowsProgressAndCancels() {
    // No delay, so that the progress dialog comes up however fast the run is.
    SetProgressDelay(0);
    QStringList paths;
    for (int i = 0; i < 1000; ++i) paths << Page(QString::number(i) + ".html", "X\r\n");
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    QString said;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      // The label reads like "Rewriting page 20 of 1,000". Its third word is the page number,
      // which loses its comma before it is turned into a number; the cancel waits for page 20.
      auto* progress = qobject_cast<TForm4*>(QApplication::activeModalWidget());
      // Once a few pages are rewritten, so that there is something to undo.
      if (progress == nullptr || progress->Label1->text().section(' ', 2, 2).remove(',').toInt() < 20) return;
      // Stopped before the clicks, so that a second tick cannot come in while they are handled.
      poll.stop();
      said = progress->Label1->text();
      form_->close();  // refused while the run goes on
      QVERIFY(form_->isVisible());
      progress->SpeedButton1->click();
    });
    poll.start(5);
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    // Put back before the first check, since a failing check leaves the test and later tests would
    // run without the delay.
    SetProgressDelay(500);
    QVERIFY2(said.startsWith("Rewriting page ") && said.endsWith(" of 1,000"), qPrintable(said));
    int rewritten = 0;
    for (const QString& path : paths) {
      const std::string now = ReadFile(path.toStdString());
      // A page is either as it was or complete; a mix of the two would mean a cancel in the middle
      // of a page.
      QVERIFY(now == "X\r\n" || now == "2003\r\n");
      rewritten += now == "2003\r\n";
    }
    // If 25 pages were rewritten, the box says "Cancelled: 25 of 1,000 pages rewritten; 975 not
    // touched." Both numbers come from the files, not from the program.
    QCOMPARE(box.text, QString("Cancelled: %1 of 1,000 pages rewritten; %2 not touched.")
                           .arg(QLocale(QLocale::English).toString(rewritten))
                           .arg(QLocale(QLocale::English).toString(1000 - rewritten)));
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY2(rewritten < 1000, "the cancel came too late to stop anything");
    // Counts the directory's entries: 1,000 pages and nothing more, so no scratch file is left.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir_->path()), {}), 1000);
    QCOMPARE(form_->UndoLastRun1->isEnabled(), rewritten > 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Undo takes back the pages rewritten.
    const BoxSeen undone = Undo();
    // Cancelled pages are not part of the undo: the total is the number of pages rewritten, not
    // 1,000.
    QCOMPARE(undone.text, QString("Restored %1 of %1 pages.").arg(QLocale(QLocale::English).toString(rewritten)));
    for (const QString& path : paths) QCOMPARE(ReadFile(path.toStdString()), "X\r\n");
  }

  // The progress dialog shows in its place and laid out from its first
  // frame, with its Cancel over none of the window's controls: a click at
  // "Clear File List" just as a run starts never cancels it.
  void clickAtClearFileListAsARunStartsNeverCancelsIt() {
    // Long enough for the press to come after the run's start and before the dialog shows, short
    // enough for the dialog to show during the run.
    SetProgressDelay(100);
    QStringList paths;
    for (int i = 0; i < 3000; ++i) paths << Page(QString::number(i) + ".html", "X\r\n");
    ChooseNext(paths);
    form_->SpeedButton1->click();
    form_->Edit2->setText("X");
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QToolButton* clear = form_->SpeedButton3;
    // In screen coordinates, as the dialog that may later cover this point is another window.
    const QPoint at = clear->mapToGlobal(clear->rect().center());
    QRect first, later, cancel;
    QString first_text;
    QElapsedTimer since_first;
    bool pressed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<TForm4*>(QApplication::activeModalWidget());
      if (progress == nullptr || !progress->isVisible()) {
        // The click begins once the run has, before the dialog shows (the
        // window drops it).
        if (!pressed && QApplication::overrideCursor() != nullptr) {
          // The press alone; its release comes after the dialog has appeared, which splits one
          // click over the two windows.
          QTest::mousePress(clear, Qt::LeftButton, {}, clear->rect().center());
          pressed = true;
        }
        return;
      }
      // From the second sighting on: the geometry is read again for 200 ms, to catch a dialog that
      // moves or changes size after its first frame.
      if (!first.isNull()) {
        later = progress->geometry();
        if (!since_first.hasExpired(200)) return;
        SaveScreenshot("progress-dialog-shown");
        poll.stop();
        return;
      }
      since_first.start();
      first = progress->geometry();
      first_text = progress->Label1->text();
      // Taken in screen coordinates at the first sighting, to compare with the main window's
      // controls below.
      cancel = QRect(progress->SpeedButton1->mapToGlobal(QPoint()), progress->SpeedButton1->size());
      // It ends on whatever stands there now, and a second click follows.
      if (QWidget* under = QApplication::widgetAt(at)) {
        QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFromGlobal(at));
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(at));
      }
    });
    poll.start(1);
    const BoxSeen box = WatchForBox([&] { form_->SpeedButton5->click(); });
    // The run may end before the 200 ms are over, and then the timer is still going.
    poll.stop();
    SetProgressDelay(500);
    // A cancelled run ends with a box, so no box means that neither click reached Cancel.
    QVERIFY2(!box.shown, qPrintable(box.text));
    QVERIFY(pressed);
    QVERIFY2(first_text.startsWith("Rewriting page "), qPrintable(first_text));
    QVERIFY(!first.isNull());
    // `later` stays null when the dialog closed before a second look at it.
    if (!later.isNull()) QCOMPARE(later, first);
    // Checked for all the controls a user may be clicking as the run starts, not just the one
    // clicked here.
    for (QWidget* control : std::initializer_list<QWidget*>{
             form_->CheckListBox1, form_->SpeedButton1, form_->SpeedButton3, form_->Edit2, form_->Edit1,
             form_->Edit3, form_->Edit4, form_->SpeedButton5, form_->SpeedButton2, form_->MainMenu1})
      QVERIFY2(!QRect(control->mapToGlobal(QPoint()), control->size()).intersects(cancel),
               qPrintable(control->objectName()));
    for (const QString& path : {paths.front(), paths.back()}) QCOMPARE(ReadFile(path.toStdString()), "2003\r\n");
    // The clicks at "Clear File List" did not clear the list either.
    QCOMPARE(Lines().size(), 3000);
  }

  // Undo runs like a run: progress, Cancel, and a later undo goes on.
  void undoShowsProgressAndCancels() {
    // Rewritten before the delay is set to 0, so the timer and the short delay concern the undo
    // alone.
    const QStringList paths = Rewritten(kCancelledUndoPages);
    SetProgressDelay(0);
    QString said;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<TForm4*>(QApplication::activeModalWidget());
      // The dialog is there before its first text; an empty label would spoil the comparison
      // below.
      if (progress == nullptr || progress->Label1->text().isEmpty()) return;
      poll.stop();
      said = progress->Label1->text();
      progress->SpeedButton1->click();
    });
    poll.start(5);
    BoxSeen box = Undo();
    SetProgressDelay(500);
    QVERIFY2(said.startsWith("Restoring page ") && said.endsWith(QString(" of %1").arg(QLocale(QLocale::English).toString(kCancelledUndoPages))), qPrintable(said));
    int restored = 0;
    for (const QString& path : paths) {
      const std::string now = ReadFile(path.toStdString());
      QVERIFY(now == "X\r\n" || now == "2003\r\n");
      restored += now == "X\r\n";
    }
    QVERIFY2(restored < kCancelledUndoPages, "the cancel came too late to stop anything");
    // arg() fills the lowest place number left, so the calls go in the order %1, %2, %3 although
    // %3 stands before %2 in the text. With 100 restored it reads "100 of 3,000 pages restored;
    // 2,900 still rewritten".
    QCOMPARE(box.text, QString("Cancelled: %1 of %3 pages restored; %2 still rewritten, not restored.")
                           .arg(QLocale(QLocale::English).toString(restored))
                           .arg(QLocale(QLocale::English).toString(kCancelledUndoPages - restored))
                           .arg(QLocale(QLocale::English).toString(kCancelledUndoPages)));
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY(form_->UndoLastRun1->isEnabled());
    // The second undo takes up the pages that the cancelled one left.
    box = Undo();
    QCOMPARE(box.icon, QMessageBox::Information);
    // Only the start of the text is checked; the pages below show that all are restored.
    QVERIFY2(box.text.startsWith("Restored "), qPrintable(box.text));
    for (const QString& path : paths) QCOMPARE(ReadFile(path.toStdString()), "X\r\n");
    QVERIFY(!form_->UndoLastRun1->isEnabled());
  }

  // Ctrl+Z in a field is the field's own undo: it never undoes the run.
  void ctrlZInAFieldUndoesTheFieldNeverTheRun() {
    const QString a = Rewritten(1).front();
    QCOMPARE(ReadFile(a.toStdString()), "2003\r\n");
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::mouseClick(form_->Edit4, Qt::LeftButton);
    // Typed, not set: setText() would clear the field's undo history, and Ctrl+Z would have
    // nothing to take back.
    QTest::keyClicks(form_->Edit4, " Acme");
    QCOMPARE(form_->Edit4->text(), QString(" Acme"));
    QTest::keyClick(form_->Edit4, Qt::Key_Z, Qt::ControlModifier);
    SaveScreenshot("ctrl-z-in-a-field");
    QCOMPARE(form_->Edit4->text(), QString());
    // The field has nothing left to undo, and this key must still not pass on to the window and
    // undo the run.
    QTest::keyClick(form_->Edit4, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ReadFile(a.toStdString()), "2003\r\n");
    QVERIFY(form_->UndoLastRun1->isEnabled());
  }

  // The run's own key, from a field too, asks first, naming the run; only
  // Undo undoes it.
  void undoShortcutAsksThenUndoes() {
    const QStringList paths = Rewritten(2);
    const QString a = paths[0], b = paths[1];
    // Up to the minute, as the test does not know the second at which the run ended.
    const QString ended = QTime::currentTime().toString("HH:mm:");
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // The focus is in a field, where a plain Ctrl+Z would be the field's own.
    QTest::mouseClick(form_->Edit2, Qt::LeftButton);
    const auto undo_keys = [&] {
      QTest::keyClick(form_->Edit2, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    };
    AnswerNextQuestion(QMessageBox::Cancel);
    // Cancel at the question ends the matter: no undo, so no box with a result.
    QVERIFY(!WatchForBox(undo_keys).shown);
    const QStringList asked = TakeQuestions();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.front().startsWith("Undo the run of " + ended) &&
                 asked.front().contains(" over 2 pages?\n"),
             qPrintable(asked.front()));
    // The pages still hold what the run wrote after the question was cancelled.
    QCOMPARE(ReadFile(a.toStdString()), "2003\r\n");
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    AnswerNextQuestion(QMessageBox::Yes);
    QCOMPARE(WatchForBox(undo_keys).text, QString("Restored 2 of 2 pages."));
    QCOMPARE(TakeQuestions().size(), 1);
    QCOMPARE(ReadFile(a.toStdString()), "X\r\n");
    QCOMPARE(ReadFile(b.toStdString()), "X\r\n");
  }

  // After a cancelled undo, quitting asks, and says where the originals of
  // the pages not restored are and the command that restores them.
  void quittingAfterACancelledUndoAsksAndNamesTheFolder() {
    const QStringList paths = Rewritten(kCancelledUndoPages);
    SetProgressDelay(0);
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<TForm4*>(QApplication::activeModalWidget());
      // Any sight of the dialog will do here, so the cancel comes as early as it can and leaves
      // pages not restored.
      if (progress == nullptr) return;
      poll.stop();
      progress->SpeedButton1->click();
    });
    poll.start(5);
    const BoxSeen undone = Undo();
    SetProgressDelay(500);
    QVERIFY2(undone.text.startsWith("Cancelled: "), qPrintable(undone.text));
    // Cuts the folder out of the sentence: what follows " kept in ", up to the next ": ".
    const QString folder = undone.informative_text.section(" kept in ", 1).section(": ", 0, 0);
    QVERIFY2(QFileInfo(folder + "/journal").isFile(), qPrintable(undone.informative_text));
    QVERIFY(undone.informative_text.contains("quillane-batch --undo " + folder + " restores them"));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    AnswerNextQuestion(QMessageBox::Cancel);
    QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    // Cancel keeps the window open, and with it the chance to undo the rest.
    QVERIFY(form_->isVisible());
    const QStringList asked = TakeQuestions();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.front().startsWith("Quit with pages not restored?\nThe originals of the ") &&
                 asked.front().contains(" kept in " + folder + ": ") &&
                 asked.front().endsWith("quillane-batch --undo " + folder + " restores them."),
             qPrintable(asked.front()));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    // This time the quit is confirmed. The question comes a second time, since the first answer
    // changed nothing.
    AnswerNextQuestion(QMessageBox::Yes);
    QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(TakeQuestions().size(), 1);
    QVERIFY(!form_->isVisible());
    // The journal outlasts the window, as the command named in the question needs it.
    QVERIFY(QFileInfo(folder + "/journal").isFile());
    QDir(folder).removeRecursively();
  }

  // An undo that fails keeps the run to undo, and its journal beyond the
  // program, and says where it is; a second undo then restores every page.
  void failedUndoKeepsTheRunAndItsJournal() {
    const QString a = Rewritten(1).front();
    const QString session = dynamic_cast<TApplication*>(qApp)->SessionFolder();
    // The journal of the last run, in the program's private folder.
    int last = 0;
    // Takes the number as a number: by name, run-10 would come before run-2.
    for (const QString& run : QDir(session).entryList({"run-*"}, QDir::Dirs))
      last = std::max(last, run.section('-', 1).toInt());
    const std::string manifest = (session + "/run-" + QString::number(last) + "/journal").toStdString();
    // The good content is kept to mend the journal with later.
    const std::string lines = ReadFile(manifest);
    // A line the undo cannot read makes it fail as a whole, which a page edited since the run
    // would not.
    WriteFile(manifest, lines + "not a line of a journal\n");
    const BoxSeen failed = Undo();
    QCOMPARE(failed.icon, QMessageBox::Critical);
    const QString kept = failed.informative_text.section(" kept in ", 1).section(": ", 0, 0);
    QVERIFY2(!kept.startsWith(session) && QFileInfo(kept + "/journal").isFile(),
             qPrintable(failed.text + " " + failed.informative_text));
    QVERIFY(form_->UndoLastRun1->isEnabled());
    // The failed undo left the page as the run had written it.
    QCOMPARE(ReadFile(a.toStdString()), "2003\r\n");
    // Mended in the folder the box named, which is where the second undo reads it.
    WriteFile((kept + "/journal").toStdString(), lines);
    QCOMPARE(Undo().text, QString("Restored 1 of 1 page."));
    QCOMPARE(ReadFile(a.toStdString()), "X\r\n");
    // With every page restored, the kept folder is gone too, so the test has nothing to remove.
    QVERIFY(!QFileInfo::exists(kept));
  }

  void closeAndExitCloseTheWindow() {
    form_->SpeedButton2->click();
    QVERIFY(!form_->isVisible());
    // Shown again, so that the menu item has an open window to close.
    form_->show();
    form_->Exit1->trigger();
    QVERIFY(!form_->isVisible());
  }
};

// The moc include below is needed because a Q_OBJECT class declared in a .cc file has its
// generated code compiled along with it.
QUILLANE_WINDOW_TEST_MAIN(Form1Test)

#include "form1_test.moc"
