// The preview dialog over pages in a temporary directory: its table, the
// changed lines, the two uncheck buttons, Cancel, and that it writes nothing.

#include <QLabel>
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
#include "ui/Unit3.h"
#include "ui/file_list.h"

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
    form_->StringGrid1->selectRow(0);
    QCOMPARE(form_->Memo1->toPlainText(),
             QString("line 1\n- <p>X</p>\\r\\n\n+ <p>XYY</p>\\r\\n\nline 2\n- <p>X</p>\\r\\n\n"
                     "+ <p>XYY</p>\\r\\n"));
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
    CheckAll();
    form_->SpeedButton2->click();
    QCOMPARE(Checks(), QStringList({"[x]", "[ ]", "[ ]", "[ ]"}));
  }

  void cancelStopsALongPreview() {
    for (int i = 0; i < 3000; ++i) Add(std::to_string(i) + ".html", "X\r\n");
    QTimer::singleShot(0, form_.get(), [this] { form_->SpeedButton4->click(); });
    form_->Compute("X", "Y");
    QVERIFY(form_->StringGrid1->rowCount() < 3000);
    QVERIFY(form_->SpeedButton3->isEnabled());
    QVERIFY(!form_->SpeedButton4->isEnabled());
  }
};

QUILLANE_WINDOW_TEST_MAIN(Form3Test)

#include "form3_test.moc"
