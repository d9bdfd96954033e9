/*
 * Turns undo results and the session's undoable runs into message boxes, which are shown through
 * ShowBox. One path reports an undo: its pages are sorted into those not restored and those with a
 * leftover copy, and the two lists decide the icon, the summary and the details. The other path
 * asks before an undo or a quit and gives back a plain yes or no. The report and the quit question
 * share OriginalsKeptText, so both name the journal folder in the same words.
 */
#include "ui/boxes/undo_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

#include "engine/journal/undo_wording.h"
#include "ui/boxes/message_box.h"
#include "ui/boxes/wording.h"
#include "ui/session/application.h"

namespace {

// The texts passed here were asked for with ShowAs::kUtf8, so they are decoded as UTF-8 whatever
// the locale.
QString Shown(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString OriginalsKeptText(const QString& journal_folder, std::size_t pages) {
  const QString which = pages == 0 ? QString("the pages not restored")
                                   : Counted("the %Ln page(s) not restored", pages);
  // One arg() call fills in both values, so a "%1" within the folder's name is not taken for a
  // placeholder.
  return QString("The originals of %1 are kept in %2: Undo Last Run tries again, and, once "
                 "Quillane has ended, quillane-batch --undo %2 restores them.")
      .arg(which, journal_folder);
}

void ShowUndoResult(QWidget* parent, const quillane::UndoResult& result,
                    const QString& journal_folder) {
  using quillane::ShowAs;
  QStringList not_restored, copies_left;
  // The two tests are independent: a page that was restored may still have left a scratch copy,
  // and it counts as restored below.
  for (const quillane::UndonePage& page : result.pages) {
    if (const std::string left = quillane::ScratchCopyLeftText(page, ShowAs::kUtf8); !left.empty())
      copies_left << Shown(left);
    if (page.reason != quillane::UndoReason::kRestored)
      not_restored << Shown(quillane::ShowBytes(page.path, ShowAs::kUtf8) + ": " +
                            quillane::NotRestoredText(page, ShowAs::kUtf8));
  }
  const std::size_t restored = result.pages.size() - static_cast<std::size_t>(not_restored.size());
  // A cancelled undo rebuilds its total from what is left: 8 restored and 5 left read as "8 of 13
  // pages restored; 5 still rewritten".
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

namespace {

QString RunName(const UndoableRun& run) {
  return QString("the run of %1 over %2").arg(run.ended.toString("HH:mm:ss"), Counted("%Ln page(s)", run.pages));
}

bool Asked(QWidget* parent, QMessageBox::Icon icon, const QString& question, const QString& more,
           const QString& yes) {
  QMessageBox box(icon, kApplicationTitle, question, QMessageBox::Yes | QMessageBox::Cancel, parent);
  box.setInformativeText(more);
  box.button(QMessageBox::Yes)->setText(yes);
  // Enter pressed at once cancels. The new caption leaves the Yes button's code as it was, so the
  // comparison below still holds.
  box.setDefaultButton(QMessageBox::Cancel);
  return ShowBox(box) == QMessageBox::Yes;
}

}  // namespace

bool AskToUndo(QWidget* parent, const UndoableRun& run) {
  QString more = "Each page it rewrote gets its original back, where it still holds what the run wrote.";
  // A kept run has been through an undo that did not complete. A count of 0 then means the number
  // is not known, as after a failure, and 3 gives "left 3 of its pages".
  if (run.kept)
    more = run.not_restored == 0
               ? QString("An undo of it stopped part way; this one goes on.")
               : QString("An undo of it left %1 of its pages not restored; this one tries again.")
                     .arg(Thousands(run.not_restored));
  return Asked(parent, QMessageBox::Question, "Undo " + RunName(run) + "?", more, "&Undo");
}

bool AskToQuit(QWidget* parent, const std::vector<UndoableRun>& runs) {
  QStringList kept;
  // Only kept runs hold up quitting; a run that was never undone raises no question.
  for (const UndoableRun& run : runs)
    if (run.kept) kept << OriginalsKeptText(run.folder, run.not_restored);
  if (kept.isEmpty()) return true;
  return Asked(parent, QMessageBox::Warning, "Quit with pages not restored?", kept.join("\n\n"), "&Quit");
}
