// The preview dialog over pages in a temporary directory: its table, the
// changed lines, the two uncheck buttons, Cancel, and that it writes nothing.

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "tests/support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/forms/Unit3.h"
#include "ui/widgets/file_list.h"

using quillane::testing::ReadFile;
using quillane::testing::TempDir;
using quillane::testing::WriteFile;

class Form3Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QListWidget> list_;
  std::unique_ptr<TForm3> form_;
  std::unique_ptr<TempDir> dir_;

  void Add(const std::string& name, const std::string& bytes, bool checked = true) {
    const std::string path = *dir_ / name;
    if (!bytes.empty()) WriteFile(path, bytes);
    AppendCheckedEntry(list_.get(), QByteArray::fromStdString(path));
    if (!checked) list_->item(list_->count() - 1)->setCheckState(Qt::Unchecked);
  }

  QStringList Row(int row) const {
    QStringList cells;
    for (int column = 1; column < 4; ++column) cells << form_->StringGrid1->item(row, column)->text();
    return cells;
  }

  QStringList Checks() const {
    QStringList marks;
    for (const QString& line : LinesOf(list_.get())) marks << line.left(3);
    return marks;
  }

  void CheckAll() {
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(Qt::Checked);
  }

 private slots:
  void init() {
    list_ = std::make_unique<QListWidget>();
    form_ = std::make_unique<TForm3>(list_.get());
    dir_ = std::make_unique<TempDir>();
  }

  void cleanup() {
    QCOMPARE(TakeUnexpectedBoxes(), QStringList());
    form_.reset();
    list_.reset();
    dir_.reset();
  }

  void tableShowsEveryCheckedPageAndWritesNothing() {
    Add("a.html", "<p>X</p>\r\n<p>X</p>\r\n");
    Add("b.html", "nothing\r\n");
    Add("c.html", "LF X\nonly\n");
    Add("skipped.html", "X\r\n", false);
    Add("missing.html", "");
    Add("d.html", "\xa9 2002\r\n");
    form_->Compute("X", "XY");
    QCOMPARE(form_->Label1->text(), QString("The new notice contains the find text: it is inserted twice."));
    QCOMPARE(form_->StringGrid1->rowCount(), 5);
    QCOMPARE(Row(0), QStringList({"4", "0", ""}));
    QCOMPARE(Row(1), QStringList({"0", "0", "no match; unchanged"}));
    QCOMPARE(Row(2), QStringList({"2", "1", "LF only: read as one line"}));
    QCOMPARE(Row(3), QStringList({"", "", "File not found"}));
    QCOMPARE(form_->Label2->text(),
             QString("5 pages: 2 changes, 6 replacements, 2 without a match, 1 cannot be rewritten."));
    form_->StringGrid1->selectRow(0);
    QCOMPARE(form_->Memo1->toPlainText(),
             QString("line 1\n- <p>X</p>\\r\\n\n+ <p>XYY</p>\\r\\n\n      ^^\n"
                     "line 2\n- <p>X</p>\\r\\n\n+ <p>XYY</p>\\r\\n\n      ^^"));
    form_->Compute("\xc2\xa9 2002", "x");
    QCOMPARE(form_->StringGrid1->item(4, 3)->text(),
             QString("no match; the find text is there in another form (encoding or entity); unchanged"));
    QCOMPARE(ReadFile(*dir_ / "a.html"), "<p>X</p>\r\n<p>X</p>\r\n");
    QCOMPARE(ReadFile(*dir_ / "c.html"), "LF X\nonly\n");
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir_->path()), {}), 5);
  }

  void uncheckButtons() {
    Add("match.html", "X\r\n");
    Add("same.html", "plain\r\n");
    Add("ends.html", "plain\n");
    Add("missing.html", "");
    form_->Compute("X", "Y");
    form_->SpeedButton1->click();
    QCOMPARE(Checks(), QStringList({"[x]", "[ ]", "[x]", "[ ]"}));
    QCOMPARE(form_->Label3->text(), QString("Unchecked 2 pages without changes."));
    CheckAll();
    form_->SpeedButton2->click();
    QCOMPARE(Checks(), QStringList({"[x]", "[ ]", "[ ]", "[ ]"}));
    QCOMPARE(form_->Label3->text(), QString("Unchecked 3 pages without a match."));
    form_->SpeedButton2->click();
    QCOMPARE(form_->Label3->text(), QString("Unchecked 0 pages without a match."));
  }

  // After a cancel the dialog says how far it came, and the uncheck
  // buttons touch only the pages it previewed, saying so.
  void cancelStopsALongPreview() {
    // Pages of many lines, so that the preview takes many of the runner's
    // looks at it however fast a page goes; pages are read side by side,
    // so one of 8 MiB of lines that end in a lone CR (each rewritten as
    // CR LF) early in the list holds the table back however many threads
    // read the others.
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "plain\r\n";
    std::string big;
    big.reserve(std::size_t{8} << 20);
    while (big.size() < (std::size_t{8} << 20)) big += "x\r";
    for (int i = 0; i < 3000; ++i) Add(std::to_string(i) + ".html", i == 100 ? big : lines);
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (form_->StringGrid1->rowCount() < 10) return;
      poll.stop();
      form_->SpeedButton4->click();
    });
    poll.start(1);
    form_->Compute("X", "Y");
    const int previewed = form_->StringGrid1->rowCount();
    QVERIFY(previewed < 3000);
    QVERIFY(form_->SpeedButton3->isEnabled());
    QVERIFY(!form_->SpeedButton4->isEnabled());
    const QString count = QLocale(QLocale::English).toString(previewed);
    // The long page, when the preview came to it, changes its line ends.
    const QString changes = previewed > 100 ? "1 change" : "0 changes";
    QCOMPARE(form_->Label2->text(),
             QString("Previewed %1 of 3,000 pages: %2, 0 replacements, %1 without a match, "
                     "0 cannot be rewritten.").arg(count, changes));
    form_->SpeedButton2->click();
    QCOMPARE(form_->Label3->text(),
             QString("Unchecked %1 pages without a match, of the %1 previewed.").arg(count));
    const QStringList checks = Checks();
    QCOMPARE(checks.count("[ ]"), previewed);
    QCOMPARE(checks.mid(previewed).count("[x]"), 3000 - previewed);
  }

  // The pages are read on a thread of their own: however long one page
  // takes, the dialog answers meanwhile, and Cancel stops the preview after
  // that page.
  void aLargePageDoesNotStopTheDialog() {
    // Short lines, so that the page takes many of the runner's looks at it.
    std::string big;
    big.reserve(std::size_t{33} << 20);
    while (big.size() < (std::size_t{33} << 20)) big += "x\r\n";
    Add("big.html", big);
    Add("next.html", "X\r\n");
    bool answered_during_the_page = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (form_->StringGrid1->rowCount() != 0 || !form_->SpeedButton4->isEnabled()) return;
      poll.stop();
      answered_during_the_page = true;
      form_->SpeedButton4->click();
    });
    poll.start(1);
    form_->Compute("X", "Y");
    QVERIFY(answered_during_the_page);
    QCOMPARE(form_->StringGrid1->rowCount(), 1);
    QCOMPARE(form_->Label2->text(), QString("Previewed 1 of 2 pages: 0 changes, 0 replacements, "
                                            "1 without a match, 0 cannot be rewritten."));
  }

  // The Warning column shows its texts whole; a page listed again is
  // marked, and the totals count the pages listed more than once.
  void warningsShowWholeAndRepeatedPagesAreCounted() {
    Add("a.html", "LF X\nonly\n");
    Add("b.html", "\xa9 2002\r\n");
    Add("a.html", "LF X\nonly\n");
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->Compute("\xc2\xa9 2002", "x");
    QTableWidget* table = form_->StringGrid1;
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(table->item(2, 3)->text().startsWith("listed before: "));
    // Wrapped in its column's width, on as many lines as it takes.
    for (int row = 0; row < 3; ++row) {
      const QString warning = table->item(row, 3)->text();
      const QRect needs = table->fontMetrics().boundingRect(QRect(0, 0, table->columnWidth(3) - 8, 1000),
                                                            Qt::TextWordWrap, warning);
      QVERIFY2(needs.height() <= table->rowHeight(row), qPrintable(warning));
    }
    QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
    QCOMPARE(form_->Label2->text(), QString("3 pages: 1 change, 0 replacements, 3 without a match, "
                                            "0 cannot be rewritten; 1 listed more than once."));
    SaveScreenshot("preview-warnings-whole", form_.get());
  }

  void noCheckedPages() {
    Add("a.html", "X\r\n", false);
    form_->Compute("X", "Y");
    QCOMPARE(form_->Label2->text(), QString("No checked pages"));
    QCOMPARE(form_->StringGrid1->rowCount(), 0);
    QVERIFY(form_->ProgressBar1->maximum() > form_->ProgressBar1->minimum());
  }

  // A page read as one line: its change is shown with a little context on
  // each side, and marked.
  void changeInALongLineIsShownAroundAndMarked() {
    const std::string page = std::string(3000, 'a') + " (c) 2002 Acme " + std::string(3000, 'b') + "\n";
    Add("one-line.html", page);
    form_->Compute("2002", "2003");
    form_->StringGrid1->selectRow(0);
    const QStringList lines = form_->Memo1->toPlainText().split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QString("line 1"));
    for (int i : {1, 3}) {
      QVERIFY2(lines[i].size() < 120, qPrintable(lines[i]));
      QVERIFY2(lines[i].contains(i == 1 ? " (c) 2002 Acme " : " (c) 2003 Acme "), qPrintable(lines[i]));
      QVERIFY(lines[i].contains("..."));
      // The mark stands under the digit that changes.
      const qsizetype mark = lines[i + 1].indexOf('^');
      QCOMPARE(lines[i + 1].count('^'), 1);
      QCOMPARE(lines[i].mid(mark - 3, 4), QString(i == 1 ? "2002" : "2003"));
    }
  }

  // Rows are one line each; long texts are cut in the middle and whole in
  // their tooltips; the table takes what the dialog gains.
  void compactRowsAndATableThatGrows() {
    const std::string name = std::string(200, 'n') + ".html";
    Add(name, "X\r\n");
    form_->Compute("X", "Y");
    QTableWidget* table = form_->StringGrid1;
    QVERIFY(!table->wordWrap());
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    QVERIFY(table->rowHeight(0) <= table->fontMetrics().height() + 6);
    QCOMPARE(table->item(0, 0)->toolTip(), QString::fromStdString(*dir_ / name));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QSize before = table->size();
    form_->resize(form_->width() + 300, form_->height() + 200);
    QTRY_COMPARE(table->size(), before + QSize(300, 200));
    QVERIFY(form_->SpeedButton3->geometry().bottom() < form_->height());
  }
};

QUILLANE_WINDOW_TEST_MAIN(Form3Test)

#include "form3_test.moc"
