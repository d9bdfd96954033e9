#include "ui/boxes/wording.h"

#include <QLocale>

QString Thousands(std::size_t number) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(static_cast<qulonglong>(number));
}

namespace {

QString Pages(std::size_t number) { return Thousands(number) + (number == 1 ? " page" : " pages"); }

}  // namespace

QString FilesCount(std::size_t number) {
  return Thousands(number) + (number == 1 ? " file" : " files");
}

QString CancelledRunText(std::size_t rewritten, std::size_t pages) {
  return QString("Cancelled: %1 of %2 rewritten; the others are as they were.")
      .arg(Thousands(rewritten), Pages(pages));
}

QString UndoSummary(std::size_t restored, std::size_t pages) {
  const QString summary = QString("Restored %1 of %2").arg(Thousands(restored), Pages(pages));
  if (restored == pages) return summary + ".";
  return summary + QString("; %1 left as they were.").arg(Thousands(pages - restored));
}

QString CancelledUndoText(std::size_t restored, std::size_t pages) {
  return QString("Cancelled: restored %1 of %2; the others are as they were.")
      .arg(Thousands(restored), Pages(pages));
}

QString FileListCaption(std::size_t pages, std::size_t checked) {
  if (pages == 0) return " File List ";
  return QString(" File List (%1, %2 checked) ").arg(Pages(pages), Thousands(checked));
}
