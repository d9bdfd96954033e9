/*
 * Composes the windows' sentences from plain counts. Thousands and Counted write the single
 * numbers, and the summaries build on them. What remains is found by unsigned subtraction, so the
 * part passed in must not exceed the total.
 */
#include "ui/boxes/wording.h"

#include <QCoreApplication>
#include <QLocale>

QString Thousands(std::size_t number) {
  // Fixed to US English, so the separator is a comma whatever the user's locale.
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(static_cast<qulonglong>(number));
}

// The texts are looked up under the context "Quillane", and `number` must fit an int.
QString Counted(const char* text, std::size_t number) {
  return QCoreApplication::translate("Quillane", text, nullptr, static_cast<int>(number));
}

QString FilesCount(std::size_t number) { return Counted("%Ln file(s)", number); }

QString CancelledRunText(std::size_t rewritten, std::size_t pages) {
  return QString("Cancelled: %1 of %2 rewritten; %3 not touched.")
      .arg(Thousands(rewritten), Counted("%Ln page(s)", pages), Thousands(pages - rewritten));
}

QString UndoSummary(std::size_t restored, std::size_t pages) {
  const QString summary = QString("Restored %1 of %2").arg(Thousands(restored), Counted("%Ln page(s)", pages));
  // 10 of 10 ends here; 8 of 10 goes on to count the 2 left.
  if (restored == pages) return summary + ".";
  return summary + "; " + Counted("%Ln left as it was", pages - restored) + ".";
}

QString CancelledUndoText(std::size_t restored, std::size_t pages) {
  return QString("Cancelled: %1 of %2 restored; %3 still rewritten, not restored.")
      .arg(Thousands(restored), Counted("%Ln page(s)", pages), Thousands(pages - restored));
}

QString FileListCaption(std::size_t pages, std::size_t checked, std::size_t repeated) {
  if (pages == 0) return " File List ";
  QString counts = QString("%1, %2 checked").arg(Counted("%Ln page(s)", pages), Thousands(checked));
  if (repeated > 0) counts += QString("; %1 listed more than once").arg(Thousands(repeated));
  return " File List (" + counts + ") ";
}
