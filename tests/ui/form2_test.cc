// The directory-scan dialog: its controls, and the scan over a fixture tree.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/run/replace_batch.h"
#include "tests/support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/forms/Unit2.h"
#include "ui/widgets/file_list.h"

using quillane::testing::TempDir;
using quillane::testing::WriteFile;

// Drives the scan dialog through its own widgets, by clicks and keys, and reads the result from
// the list the dialog was built with. Every test and data row gets a fresh list, form and empty
// temporary directory from init(); a test fills the directory, picks it with ChooseDirectory() and
// starts the scan by OK or Enter. The scan has ended by the time that click or key press returns,
// so tests compare Lines() straight after it. What must happen while a scan runs is therefore set
// up beforehand on a timer, which fires inside the click.
class Form2Test : public QObject {
  Q_OBJECT

 private:
  // The form works on this list through a raw pointer, so the list has to outlive it.
  std::unique_ptr<QListWidget> list_;
  std::unique_ptr<TForm2> form_;
  std::unique_ptr<TempDir> dir_;
  QString root_;

  // One string per entry, the check mark first: "[x] /earlier.html" when checked, "[ ] ..." when
  // not.
  QStringList Lines() const { return LinesOf(list_.get()); }

  // root/.hidden.html, a.html, B.HTML, link.html -> a.html, loop -> root,
  // notes.txt, sub/d.html, sub/deep/c.htm, x.html/inner.html
  void MakeTree() {
    const std::string root = dir_->path();
    // Parents come before children, as mkdir makes one level at a time. The folder x.html fits the
    // mask *.html itself: it must be searched but never listed.
    for (const char* folder : {"sub", "sub/deep", "x.html"})
      QCOMPARE(::mkdir((root + "/" + folder).c_str(), 0755), 0);
    for (const char* file : {".hidden.html", "a.html", "B.HTML", "notes.txt", "sub/d.html",
                             "sub/deep/c.htm", "x.html/inner.html"})
      WriteFile(root + "/" + file, "");
    // The target is relative, so it resolves beside the link. The name fits *.html, yet no
    // expected list has it: links to files are left out.
    QCOMPARE(::symlink("a.html", (root + "/link.html").c_str()), 0);
    // A scan that followed this link would come back to the root and meet the same files again.
    QCOMPARE(::symlink(root.c_str(), (root + "/loop").c_str()), 0);
  }

  // Runs one whole scan. A QCOMPARE that fails in here returns from this helper only; the calling
  // test is marked as failed but runs on.
  void Scan(const QString& mask) {
    form_->Edit1->setText(mask);
    form_->ChooseDirectory(root_);
    QCOMPARE(form_->ChosenDirectory(), root_);
    form_->SpeedButton1->click();
  }

 private slots:
  void init() {
    list_ = std::make_unique<QListWidget>();
    form_ = std::make_unique<TForm2>(list_.get());
    dir_ = std::make_unique<TempDir>();
    root_ = QString::fromStdString(dir_->path());
    form_->show();
    // Later checks of isVisible() and of positions need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // A message box that the test did not watch for fails it here.
    QCOMPARE(TakeUnexpectedBoxes(), QStringList());
    // The form goes before the list it points to.
    form_.reset();
    list_.reset();
    dir_.reset();
  }

  void controls() {
    QCOMPARE(form_->objectName(), QString("Form2"));
    QCOMPARE(form_->windowTitle(), QString("Scan Directory(s)"));
    QCOMPARE(ShownCaption(form_.get()), QString("Scan Directory(s)"));
    // A window manager frames the window after it shows.
    QTRY_COMPARE_WITH_TIMEOUT(form_->frameGeometry().size(), QSize(482, 410), 3000);
    const QPoint centre = form_->screen()->availableGeometry().center();
    // Centres are whole pixels, so halves are rounded; the sum of both offsets may be 2, such as
    // one pixel across and one down.
    QTRY_VERIFY_WITH_TIMEOUT((form_->frameGeometry().center() - centre).manhattanLength() <= 2, 3000);
    // Each check gives a text that is empty when the control fits, so one failure reports all the
    // controls that differ, not just the first.
    const QStringList problems = {
        CheckControl(form_.get(), "GroupBox1", "QGroupBox", "Form2", {16, 8, 441, 257},
                     "Choose a directory"),
        CheckControl(form_.get(), "DirectoryListBox1", "QTreeView", "GroupBox1",
                     {16, 24, 409, 217}, ""),
        CheckControl(form_.get(), "Label1", "QLabel", "Form2", {48, 280, 0, 0}, "Mask:"),
        CheckControl(form_.get(), "Edit1", "QLineEdit", "Form2", {96, 278, 89, 21}, "*.html"),
        CheckControl(form_.get(), "Edit2", "QLineEdit", "Form2", {96, 305, 361, 21},
                     ".git;.svn;.hg;node_modules"),
        CheckControl(form_.get(), "SpeedButton1", "QToolButton", "Form2", {32, 336, 97, 22}, "OK"),
        CheckControl(form_.get(), "SpeedButton2", "QToolButton", "Form2", {136, 336, 97, 22},
                     "Cancel"),
    };
    QCOMPARE(problems.join("").trimmed(), QString());
    QCOMPARE(form_->font().pixelSize(), 11);
    QCOMPARE(form_->Edit1->font().pixelSize(), 11);
    for (QWidget* w : std::initializer_list<QWidget*>{form_->GroupBox1, form_->DirectoryListBox1,
                                                      form_->Label1}) {
      QCOMPARE(w->font().family(), QString("MS Sans Serif"));
      QCOMPARE(w->font().pixelSize(), 13);
    }
    // Without focus, the button is no stop for Tab, and clicking it leaves the focus in the field.
    QCOMPARE(form_->SpeedButton1->focusPolicy(), Qt::NoFocus);
    // "Exclude:" stands under "Mask:", ends before its field, and every
    // control keeps inside the dialog, clear of the others.
    QCOMPARE(form_->Label3->text(), QString("Exclude:"));
    QCOMPARE(form_->Label3->font().pixelSize(), 13);
    // right() is the last pixel column inside the label: with the field at x 96, the label may
    // reach column 95.
    QVERIFY(form_->Label3->geometry().right() < form_->Edit2->x());
    QVERIFY(form_->Label3->y() > form_->Edit1->geometry().bottom());
    // These are direct children of the form, so their rectangles share its coordinates.
    // DirectoryListBox1 is left out because it lies inside GroupBox1 and is placed relative to it.
    const QList<QWidget*> placed = {form_->GroupBox1, form_->Label1,       form_->Edit1,       form_->Label2,
                                    form_->Label3,    form_->Edit2,        form_->SpeedButton1, form_->SpeedButton2};
    for (QWidget* a : placed) {
      QVERIFY2(form_->rect().contains(a->geometry()), qPrintable(a->objectName()));
      for (QWidget* b : placed)
        QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                 qPrintable(a->objectName() + " " + b->objectName()));
    }
  }

  // The order of the files counts too: B.HTML stands between a.html and notes.txt, so case decides
  // neither the match nor the order.
  void scanListsMatchingFilesOfTheWholeTree_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("*.html") << "*.html"
                            << QStringList{".hidden.html", "a.html", "B.HTML", "sub/d.html",
                                           "x.html/inner.html"};
    // The blank after the semicolon is not part of the mask. The result is one list in path order,
    // not one per mask: sub/deep/c.htm comes before x.html/inner.html.
    QTest::newRow("two masks") << "*.htm; *.html"
                               << QStringList{".hidden.html", "a.html", "B.HTML", "sub/d.html",
                                              "sub/deep/c.htm", "x.html/inner.html"};
    // An empty mask takes every regular file, but still neither link.html nor loop.
    QTest::newRow("empty mask") << ""
                                << QStringList{".hidden.html", "a.html", "B.HTML", "notes.txt",
                                               "sub/d.html", "sub/deep/c.htm",
                                               "x.html/inner.html"};
    // The mask is held against the file name alone: d.html fits "?.HTML" although its path is
    // sub/d.html, while inner.html has too many letters.
    QTest::newRow("question mark") << "?.HTML" << QStringList{"a.html", "B.HTML", "sub/d.html"};
  }

  void scanListsMatchingFilesOfTheWholeTree() {
    QFETCH(QString, mask);
    QFETCH(QStringList, files);
    MakeTree();
    AppendCheckedEntry(list_.get(), "/earlier.html");
    // Unchecked here but expected as "[x]" below: a scan that adds files also checks the entries
    // already listed.
    list_->item(0)->setCheckState(Qt::Unchecked);
    Scan(mask);
    QStringList expected{"[x] /earlier.html"};
    for (const QString& f : files) expected << "[x] " + root_ + "/" + f;
    QCOMPARE(Lines(), expected);
    QVERIFY(!form_->isVisible());
  }

  // By keys, as a user: Tab from the mask to the exclude field, the
  // patterns typed over the default ones, Enter.
  void excludeFieldLeavesOutWhatItNames_data() {
    // A flag of its own, since an empty "typed" is a case too: the field emptied by the user, not
    // the field left alone.
    QTest::addColumn<bool>("retyped");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("files");
    // .git is among the default patterns, so .git/g.html is missing.
    QTest::newRow("default") << false << QString() << QStringList{"keep.html", "sub/d.html", "sub/skip/e.html"};
    // A bare name works at any depth: "skip" leaves out sub/skip with all it holds. What is typed
    // replaces the defaults, so .git has to be named again.
    QTest::newRow("a name") << true << "skip;.git" << QStringList{"keep.html", "sub/d.html"};
    // A pattern with a slash is a path from the chosen folder. Here .git is no longer named, so
    // its page comes back.
    QTest::newRow("a path") << true << "sub/d.html"
                            << QStringList{".git/g.html", "keep.html", "sub/skip/e.html"};
    QTest::newRow("nothing") << true << ""
                             << QStringList{".git/g.html", "keep.html", "sub/d.html", "sub/skip/e.html"};
  }

  void excludeFieldLeavesOutWhatItNames() {
    QFETCH(bool, retyped);
    QFETCH(QString, typed);
    QFETCH(QStringList, files);
    const std::string root = dir_->path();
    for (const char* folder : {".git", "sub", "sub/skip"}) QCOMPARE(::mkdir((root + "/" + folder).c_str(), 0755), 0);
    for (const char* file : {".git/g.html", "keep.html", "sub/d.html", "sub/skip/e.html"})
      WriteFile(root + "/" + file, "");
    form_->ChooseDirectory(root_);
    form_->activateWindow();
    // Only an active window has a focus widget, which the check after Tab relies on.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->Edit1->setFocus();
    QTest::keyClick(form_.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    if (retyped) {
      // Select all, then Delete, so that the field is emptied even in the row that types nothing.
      QTest::keyClick(form_->Edit2, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(form_->Edit2, Qt::Key_Delete);
      QTest::keyClicks(form_->Edit2, typed);
    }
    QTest::keyClick(form_->Edit2, Qt::Key_Return);
    QStringList expected;
    for (const QString& f : files) expected << "[x] " + root_ + "/" + f;
    QCOMPARE(Lines(), expected);
    QVERIFY(!form_->isVisible());
  }

  // What the scan could not read is said, counted and listed, and the
  // rest is added.
  void entriesPassedOverAreSaid() {
    WriteFile(dir_->path() + "/a.html", "");
    // A tree deeper than a path may be long: the scan cannot look below it.
    const std::string step(200, 'd');
    std::string deep = dir_->path();
    QCOMPARE(::chdir(deep.c_str()), 0);
    // Goes down by chdir, one short name at a time: 25 steps of 201 characters make over 5,000,
    // more than the 4,096 Linux allows in one path.
    for (int i = 0; i < 25; ++i) {
      QCOMPARE(::mkdir(step.c_str(), 0755), 0);
      QCOMPARE(::chdir(step.c_str()), 0);
      // Stops at the last folder whose path still fits. With a root of 20 characters, that is
      // after 20 steps, at 4,040; one more step would make 4,241.
      if (deep.size() < 4000) deep += "/" + step;
    }
    // Leaves the tree, so that later tests do not run with a temporary folder as their working
    // directory.
    QCOMPARE(::chdir("/"), 0);
    const BoxSeen box = WatchForBox([&] { Scan("*.html"); });
    QVERIFY(box.shown);
    QCOMPARE(box.text, QString("Added 1 file; 1 entry passed over, as the scan could not read them."));
    QVERIFY2(box.detailed_text.startsWith(QString::fromStdString(deep)), qPrintable(box.detailed_text));
    // 36 is ENAMETOOLONG on Linux.
    QVERIFY2(box.detailed_text.endsWith(": I/O error 36"), qPrintable(box.detailed_text));
    QCOMPARE(Lines(), QStringList({"[x] " + root_ + "/a.html"}));
  }

  void enterInTheMaskActsAsOk() {
    MakeTree();
    form_->ChooseDirectory(root_);
    // Only sub/deep/c.htm fits: the mask must cover the whole name, so .html files stay out.
    form_->Edit1->setText("*.htm");
    QTest::keyClick(form_->Edit1, Qt::Key_Return);
    QCOMPARE(Lines(), QStringList({"[x] " + root_ + "/sub/deep/c.htm"}));
    QVERIFY(!form_->isVisible());
  }

  // A Latin-1 name, not valid UTF-8, in a folder named the same way: the
  // entry keeps the bytes, and the batch rewrites the page.
  void pagesWithLatin1NamesAreFoundAndRewritten() {
    // 0xE9 is an accented e in Latin-1, but in UTF-8 it opens a sequence that "t" cannot continue.
    const std::string folder = dir_->path() + "/\xe9t\xe9";
    QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
    const std::string page = folder + "/caf\xe9.html";
    WriteFile(page, "X\r\n");
    Scan("*.html");
    QCOMPARE(list_->count(), 1);
    // Compared as bytes, since decoding the name as UTF-8 would replace the 0xE9.
    QCOMPARE(CheckListBoxFileList(list_.get())[0].path, page);
    quillane::RunReplaceBatch(CheckListBoxFileList(list_.get()), "X", "Y");
    QCOMPARE(quillane::testing::ReadFile(page), "Y\r\n");
  }

  // Reopened, the dialog shows the folder OK will scan, in the tree and by
  // its whole path beside OK, within the dialog.
  void chosenFolderInViewWhenReopened() {
    // The names run from f1000 to f1149, all of four digits, so they sort by number and f1140 lies
    // far below the first screenful.
    for (int i = 0; i < 150; ++i) QCOMPARE(::mkdir((dir_->path() + "/f" + std::to_string(1000 + i)).c_str(), 0755), 0);
    const QString chosen = root_ + "/f1140";
    form_->ChooseDirectory(chosen);
    QTreeView* tree = form_->DirectoryListBox1;
    // A current index that is not laid out has a null rectangle, which contains() refuses, so this
    // is false then too.
    const auto in_view = [&] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); };
    QTRY_VERIFY(in_view());
    // Once the tree has read the folders around it.
    QTRY_COMPARE(tree->model()->rowCount(tree->currentIndex().parent()), 150);
    QTest::qWait(200);
    form_->hide();
    // Scrolled away while hidden and checked to be out of view, so that only showing the dialog
    // again can bring the folder back.
    tree->scrollToTop();
    QVERIFY(!in_view());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTRY_VERIFY(in_view());
    QCOMPARE(form_->ChosenDirectory(), chosen);
    // The label's text has zero-width spaces in it, where a long path may wrap; they are taken out
    // before comparing.
    QCOMPARE(form_->Label4->text().remove(QChar(0x200b)), chosen);
    QVERIFY(form_->rect().contains(form_->Label4->geometry()));
    SaveScreenshot("scan-dialog-reopened", form_.get());
    QVERIFY(in_view());
  }

  void aScanThatAddsNothingSaysSo() {
    MakeTree();
    Scan("*.nothing");
    // With nothing added the dialog stays open, so that the mask can be changed.
    QVERIFY(form_->isVisible());
    QCOMPARE(form_->Label2->text(), QString("No file matches: nothing added"));
    QCOMPARE(Lines(), QStringList());
  }

  void cancelAddsNothing() {
    MakeTree();
    form_->SpeedButton2->click();
    QVERIFY(!form_->isVisible());
    QCOMPARE(Lines(), QStringList());
  }

  void enterInTheTreeActsAsOk() {
    MakeTree();
    form_->Edit1->setText("*.htm");
    form_->ChooseDirectory(root_);
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    form_->DirectoryListBox1->setFocus();
    QTest::keyClick(form_->DirectoryListBox1, Qt::Key_Return);
    QCOMPARE(Lines(), QStringList({"[x] " + root_ + "/sub/deep/c.htm"}));
    QVERIFY(!form_->isVisible());
  }

  // The scan reads the tree off the dialog's thread: the dialog answers
  // meanwhile, says how many files it found, and Cancel or Escape stops
  // it, adding nothing.
  void cancelStopsTheScanAndAddsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("closing the dialog") << "close";
  }

  void cancelStopsTheScanAndAddsNothing() {
    QFETCH(QString, how);
    // 200 folders of 50 pages make 10,000 files, enough for the poll to catch the scan at work.
    for (int folder = 0; folder < 200; ++folder) {
      const std::string path = dir_->path() + "/" + std::to_string(folder);
      QCOMPARE(::mkdir(path.c_str(), 0755), 0);
      for (int page = 0; page < 50; ++page) WriteFile(path + "/" + std::to_string(page) + ".html", "");
    }
    AppendCheckedEntry(list_.get(), "/earlier.html");
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QString said;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      // Waits until a count is shown, so the stop comes in the middle of a scan and not before its
      // first report.
      if (!form_->Scanning() || !form_->Label2->text().startsWith("Found ")) return;
      // Stopped first, so that the action below happens once.
      poll.stop();
      // Kept now, because cancelling overwrites the label.
      said = form_->Label2->text();
      if (how == "Escape")
        QTest::keyClick(form_.get(), Qt::Key_Escape);
      else if (how == "close")
        form_->close();
      else
        form_->SpeedButton2->click();
    });
    // Started before Scan(), which does not return until the scan is over.
    poll.start(1);
    Scan("*.html");
    // Stays empty if the timer never got its turn, so this also proves that the dialog answered
    // during the scan.
    QVERIFY2(said.endsWith(" files") || said.endsWith(" file"), qPrintable(said));
    QCOMPARE(Lines(), QStringList({"[x] /earlier.html"}));
    // Even close() only stops the scan: the dialog remains open.
    QVERIFY(form_->isVisible());
    QCOMPARE(form_->Label2->text(), QString("Cancelled: nothing added"));
    QVERIFY(form_->SpeedButton1->isEnabled());
  }

  void scanCannotBeRepeatedOrClosedWhileItRuns() {
    MakeTree();
    bool saw_scanning = false;
    // A zero timer fires as soon as events are handled, which first happens inside the click in
    // Scan().
    QTimer::singleShot(0, form_.get(), [&] {
      saw_scanning = form_->Scanning();
      form_->SpeedButton1->click();
    });
    Scan("*.htm");
    QVERIFY(saw_scanning);
    // The file is listed once, so the second click started no second scan.
    QCOMPARE(Lines(), QStringList({"[x] " + root_ + "/sub/deep/c.htm"}));
    QVERIFY(!form_->isVisible());
    QVERIFY(form_->SpeedButton1->isEnabled());
  }

  void unreadableFolderShowsTheErrorBox() {
    form_->Edit1->setText("*.html");
    const BoxSeen box = WatchForBox([&] {
      // The folder is chosen while it exists and removed before OK; rmdir succeeds because this
      // test puts nothing in it.
      form_->ChooseDirectory(root_);
      ::rmdir(dir_->path().c_str());
      form_->SpeedButton1->click();
    });
    QVERIFY(box.shown);
    QCOMPARE(box.text, QString("File not found."));
    QVERIFY(form_->SpeedButton1->isEnabled());
  }
};

// The class has Q_OBJECT in a .cc file, so moc's output for it must be included below, after the
// class is complete.
QUILLANE_WINDOW_TEST_MAIN(Form2Test)

#include "form2_test.moc"
