/*
 * Stores each line's path as raw bytes in the item's data, beside the decoded text that is shown.
 * AppendCheckedEntry writes those bytes; the list adapter and RepeatedEntries read them back, so
 * paths never pass through the lossy text. FileSystemName goes the other way and recovers the
 * bytes from a path Qt has already decoded.
 */
#include "ui/widgets/file_list.h"

#include <QFile>
#include <QHash>
#include <QListWidget>
#include <sys/stat.h>

#include "engine/sys/scan_dir.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

bool Exists(const QByteArray& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(path.constData(), &st) == 0;
}

// The one name in `folder` that Qt shows as `shown`; empty when there is
// none, or more than one.
QByteArray NameShownAs(const QByteArray& folder, const QString& shown) {
  QByteArray found;
  try {
    for (const std::string& name : quillane::ListNames(folder.isEmpty() ? "/" : folder.toStdString())) {
      if (QFile::decodeName(QByteArray::fromStdString(name)) != shown) continue;
      // Different bytes can look alike: in a UTF-8 locale, names of the single byte E8 or E9 both
      // decode to one replacement character. Picking either could name the wrong file.
      if (!found.isEmpty()) return {};
      found = QByteArray::fromStdString(name);
    }
  } catch (const std::exception&) {
    return {};
  }
  return found;
}

}  // namespace

std::size_t CheckListBoxFileList::size() const { return static_cast<std::size_t>(list_->count()); }

quillane::FileListEntry CheckListBoxFileList::operator[](std::size_t index) const {
  const QListWidgetItem* item = list_->item(static_cast<int>(index));
  return {item->data(kPathRole).toByteArray().toStdString(), item->checkState() == Qt::Checked};
}

quillane::VectorFileList EntriesOf(const QListWidget* list) {
  const CheckListBoxFileList lines(list);
  std::vector<quillane::FileListEntry> entries;
  entries.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) entries.push_back(lines[i]);
  return quillane::VectorFileList(std::move(entries));
}

std::size_t CheckedIn(const quillane::FileList& list) {
  std::size_t checked = 0;
  for (std::size_t i = 0; i < list.size(); ++i) checked += list[i].checked;
  return checked;
}

std::size_t CheckedEntries(const QListWidget* list) {
  std::size_t checked = 0;
  for (int i = 0; i < list->count(); ++i) checked += list->item(i)->checkState() == Qt::Checked;
  return checked;
}

std::size_t RepeatedEntries(const QListWidget* list) {
  QHash<QByteArray, int> times;
  std::size_t repeated = 0;
  // A path's count passes 2 only once, so a path listed four times adds 1, not 3. Bytes are
  // compared, not the shown text.
  for (int i = 0; i < list->count(); ++i)
    repeated += ++times[list->item(i)->data(kPathRole).toByteArray()] == 2;
  return repeated;
}

// The batch takes the checked lines in order and completes each before the
// next, so the failing page is the first checked line with its path after
// those it rewrote.
std::optional<std::size_t> FailingEntry(const quillane::FileList& list, std::size_t rewritten,
                                        const std::string& failed_path) {
  std::size_t checked_before = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const quillane::FileListEntry entry = list[i];
    // Unchecked lines end the test before the increment and so are not counted. With `rewritten`
    // 2, the first two checked lines are skipped and the third is the first whose path is
    // compared.
    if (!entry.checked || checked_before++ < rewritten) continue;
    if (entry.path == failed_path) return i;
  }
  return std::nullopt;
}

void AppendCheckedEntry(QListWidget* list, const QByteArray& path) {
  const QString shown = QFile::decodeName(path);
  auto* item = new QListWidgetItem(shown, list);
  item->setToolTip(shown);
  item->setData(kPathRole, path);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
}

// The list is drawn once, when all are in.
void AppendCheckedEntries(QListWidget* list, const std::vector<std::string>& paths) {
  list->setUpdatesEnabled(false);
  for (const std::string& path : paths) AppendCheckedEntry(list, QByteArray::fromStdString(path));
  list->setUpdatesEnabled(true);
}

void CheckAllEntries(QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);
}

QByteArray FileSystemName(const QString& path) {
  const QByteArray direct = QFile::encodeName(path);
  // A name that really contains the replacement character encodes back to itself, so a path that
  // exists as it stands needs no search.
  if (!path.contains(QChar::ReplacementCharacter) || !path.startsWith('/') || Exists(direct))
    return direct;
  QByteArray resolved;
  for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
    QByteArray name = QFile::encodeName(part);
    // The lookup lists the folder resolved so far, in its true bytes, so a parent with an
    // undecodable name works too. For the first part that folder is still empty, which NameShownAs
    // takes as the root.
    if (part.contains(QChar::ReplacementCharacter)) name = NameShownAs(resolved, part);
    if (name.isEmpty()) return direct;
    resolved += '/' + name;
  }
  return resolved;
}
