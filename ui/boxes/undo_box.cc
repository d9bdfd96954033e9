#include "ui/boxes/undo_box.h"

#include <QMessageBox>
#include <QStringList>

#include "engine/journal/undo_wording.h"
#include "ui/boxes/message_box.h"
#include "ui/boxes/wording.h"
#include "ui/session/application.h"

namespace {

QString Shown(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString OriginalsKeptText(const QString& journal_folder, std::size_t pages) {
  const QString which = pages == 0 ? QString("the pages not restored")
                                   : Counted("the %Ln page(s) not restored", pages);
  return QString("The originals of %1 are kept in %2: Undo Last Run tries again, and, once "
                 "Quillane has ended, quillane-batch --undo %2 restores them.")
      .arg(which, journal_folder);
}

void ShowUndoResult(QWidget* parent, const quillane::UndoResult& result,
                    const QString& journal_folder) {
  using quillane::ShowAs;
  QStringList not_restored, copies_left;
  for (const quillane::UndonePage& page : result.pages) {
    if (const std::string left = quillane::ScratchCopyLeftText(page, ShowAs::kUtf8); !left.empty())
      copies_left << Shown(left);
    if (page.reason != quillane::UndoReason::kRestored)
      not_restored << Shown(quillane::ShowBytes(page.path, ShowAs::kUtf8) + ": " +
                            quillane::NotRestoredText(page, ShowAs::kUtf8));
  }
  const std::size_t restored = result.pages.size() - static_cast<std::size_t>(not_restored.size());
  const QString summary = result.cancelled ? CancelledUndoText(restored, restored + result.left)
                                           : UndoSummary(restored, result.pages.size());
  const bool all_well = not_restored.isEmpty() && copies_left.isEmpty();
  QMessageBox box(all_well ? QMessageBox::Information : QMessageBox::Warning, kApplicationTitle,
                  summary, QMessageBox::Ok, parent);
  QStringList more;
  if (!result.complete()) more << OriginalsKeptText(journal_folder, result.left);
  if (!copies_left.isEmpty())
    more << Counted("%Ln finished scratch copy could not be removed: the page is restored; delete "
                    "the copy (see the details).",
                    static_cast<std::size_t>(copies_left.size()));
  box.setInformativeText(more.join("\n\n"));
  if (!all_well) box.setDetailedText((not_restored + copies_left).join('\n'));
  ShowBox(box);
}
