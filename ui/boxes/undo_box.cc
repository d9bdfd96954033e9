#include "ui/boxes/undo_box.h"

#include <QFile>
#include <QMessageBox>
#include <QStringList>

#include "ui/session/application.h"
#include "ui/boxes/message_box.h"
#include "ui/boxes/wording.h"

void ShowUndoResult(QWidget* parent, const quillane::UndoResult& result,
                    const QString& journal_folder) {
  QStringList left_alone;
  for (const quillane::UndonePage& page : result.pages)
    if (page.reason != quillane::UndoReason::kRestored)
      left_alone << QFile::decodeName(QByteArray::fromStdString(page.path)) + ": not restored, " +
                        QString::fromStdString(page.error ? page.error->what()
                                                          : quillane::ReasonText(page.reason));
  const std::size_t restored = result.pages.size() - static_cast<std::size_t>(left_alone.size());
  const QString summary = result.cancelled ? CancelledUndoText(restored, restored + result.left)
                                           : UndoSummary(restored, result.pages.size());
  QMessageBox box(left_alone.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                  kApplicationTitle, summary, QMessageBox::Ok, parent);
  if (!result.complete() && left_alone.isEmpty())
    box.setInformativeText("Undo Last Run goes on with the others.");
  if (!left_alone.isEmpty()) {
    box.setInformativeText("The originals of the pages left alone are kept in " + journal_folder +
                           "; Undo Last Run tries them again.");
    box.setDetailedText(left_alone.join('\n'));
  }
  ShowBox(box);
}
