// The windows' texts made from figures: every count in the plural form its
// number takes, at 0, 1 and many, with thousands separators.

#include <QTest>

#include "engine/journal/undo.h"
#include "tests/ui/ui_fixture.h"
#include "ui/boxes/undo_box.h"
#include "ui/boxes/wording.h"
#include "ui/widgets/preview_text.h"

// Compares finished sentences, so a row fails by name when a wording, a plural or a separator
// changes. The table covers functions that only return text; the last test shows a real box and
// reads it through WatchForBox.
class WordingTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test function and each data row. Taking the list also empties it, so a stray
  // box fails only the row that showed it.
  void cleanup() { QCOMPARE(TakeUnexpectedBoxes(), QStringList()); }

  void counts_data() {
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("expected");
    // The text is made here, while the table is built; counts() only compares.
    const auto row = [](const char* name, const QString& said, const char* expected) {
      QTest::newRow(name) << said << expected;
    };
    row("0 files", FilesCount(0), "0 files");
    row("1 file", FilesCount(1), "1 file");
    row("1,936 files", FilesCount(1936), "1,936 files");
    // The noun follows the total, not the rewritten count: 0 of 1 page. The rest is the
    // difference, 1 - 0 = 1.
    row("cancelled run, 0", CancelledRunText(0, 1), "Cancelled: 0 of 1 page rewritten; 1 not touched.");
    // 20,000 - 4,096 = 15,904 pages not touched.
    row("cancelled run, many", CancelledRunText(4096, 20000),
        "Cancelled: 4,096 of 20,000 pages rewritten; 15,904 not touched.");
    row("undo, all", UndoSummary(1, 1), "Restored 1 of 1 page.");
    // The pages left choose the ending: 2 - 1 = 1 takes "it was", 10,000 - 0 takes "they were".
    // With none left, as in the row above, that part is dropped.
    row("undo, 1 left", UndoSummary(1, 2), "Restored 1 of 2 pages; 1 left as it was.");
    row("undo, many left", UndoSummary(0, 10000), "Restored 0 of 10,000 pages; 10,000 left as they were.");
    row("cancelled undo", CancelledUndoText(3, 400),
        "Cancelled: 3 of 400 pages restored; 397 still rewritten, not restored.");
    // An empty list shows no figures at all, and the part about repeated pages appears only when
    // its figure is not 0.
    row("caption, empty", FileListCaption(0, 0, 0), " File List ");
    row("caption, 1", FileListCaption(1, 0, 0), " File List (1 page, 0 checked) ");
    row("caption, repeated", FileListCaption(2000, 1999, 1000),
        " File List (2,000 pages, 1,999 checked; 1,000 listed more than once) ");
    row("kept, 1", OriginalsKeptText("/tmp/j", 1),
        "The originals of the 1 page not restored are kept in /tmp/j: Undo Last Run tries again, "
        "and, once Quillane has ended, quillane-batch --undo /tmp/j restores them.");
  }

  void counts() {
    QFETCH(QString, said);
    QFETCH(QString, expected);
    QCOMPARE(said, expected);
  }

  // A scratch copy an undo could not remove is named, as the command line
  // names it.
  void undoBoxNamesTheScratchCopyLeft() {
    quillane::UndoResult result;
    // The page itself is restored and counts as 1 of 1; the leftover copy alone turns the icon
    // into a warning and fills the details.
    result.pages.push_back({.path = "/srv/a.html", .reason = quillane::UndoReason::kRestored,
                            .scratch_copy_left = "/srv/a.html.bak"});
    const BoxSeen box = WatchForBox([&] { ShowUndoResult(nullptr, result, "/tmp/j"); });
    QCOMPARE(box.text, QString("Restored 1 of 1 page."));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.detailed_text, QString("/srv/a.html.bak: the finished scratch copy could not be "
                                        "removed (the page is restored; delete it)"));
    QCOMPARE(box.informative_text, QString("1 finished scratch copy could not be removed: the page "
                                           "is restored; delete the copy (see the details)."));
  }
};

QUILLANE_WINDOW_TEST_MAIN(WordingTest)

#include "wording_test.moc"
