/*
 * Reports how an undo went. Each page whose reason is not kRestored becomes one line of text, and
 * these lines decide the icon, the restored count and whether the box gets its further texts.
 */
#include "ui/undo_box.h"

#include <QFile>
#include <QMessageBox>
#include <QStringList>

#include "ui/application.h"
#include "ui/message_box.h"
#include "ui/wording.h"

void ShowUndoResult(QWidget* parent, const std::vector<quillane::UndonePage>& pages,
                    const QString& journal_folder) {
  QStringList left_alone;
  for (const quillane::UndonePage& page : pages)
    if (page.reason != quillane::UndoReason::kRestored)
      left_alone << QFile::decodeName(QByteArray::fromStdString(page.path)) + ": not restored, " +
                        QString::fromStdString(page.error ? page.error->what()
                                                          : quillane::ReasonText(page.reason));
  // A page adds at most one line above, so this cannot wrap below zero: 5 pages with 2 lines left
  // alone give 3 restored.
  const std::size_t restored = pages.size() - static_cast<std::size_t>(left_alone.size());
  QMessageBox box(left_alone.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                  kApplicationTitle, UndoSummary(restored, pages.size()), QMessageBox::Ok, parent);
  if (!left_alone.isEmpty()) {
    box.setInformativeText("The originals of the pages left alone are kept in " + journal_folder +
                           "; Undo Last Run tries them again.");
    box.setDetailedText(left_alone.join('\n'));
  }
  ShowBox(box);
}
