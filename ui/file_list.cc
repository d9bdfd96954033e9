/*
 * Keeps each line's path as raw bytes beside its decoded text, and hands those bytes and the check
 * mark to the batch. FileSystemName recovers the bytes from a path Qt has already decoded, so it
 * has to run before AppendCheckedEntry stores them.
 */
#include "ui/file_list.h"

#include <QFile>
#include <QListWidget>
#include <sys/stat.h>

#include "engine/scan_dir.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

bool Exists(const QByteArray& path) {
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  struct stat st;
  return ::lstat(path.constData(), &st) == 0;
}

// The one name in `folder` that Qt shows as `shown`; empty when there is
// none, or more than one.
QByteArray NameShownAs(const QByteArray& folder, const QString& shown) {
  QByteArray found;
  try {
    for (const std::string& name : quillane::ListNames(folder.isEmpty() ? "/" : folder.toStdString())) {
      if (QFile::decodeName(QByteArray::fromStdString(name)) != shown) continue;
      // Two names that decode alike cannot be told apart, so neither is chosen.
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
  // `index` must be below size(): item() gives null past the end.
  const QListWidgetItem* item = list_->item(static_cast<int>(index));
  return {item->data(kPathRole).toByteArray().toStdString(), item->checkState() == Qt::Checked};
}

void AppendCheckedEntry(QListWidget* list, const QByteArray& path) {
  auto* item = new QListWidgetItem(QFile::decodeName(path), list);
  item->setData(kPathRole, path);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
}

void CheckAllEntries(QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);
}

QByteArray FileSystemName(const QString& path) {
  const QByteArray direct = QFile::encodeName(path);
  if (!path.contains(QChar::ReplacementCharacter) || !path.startsWith('/') || Exists(direct))
    return direct;
  // For "/www/caf?.html", with "?" standing for the replacement character, "www" is encoded as it
  // is and the last part is looked up in "/www". A part that cannot be resolved falls back to the
  // direct encoding.
  QByteArray resolved;
  for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
    QByteArray name = QFile::encodeName(part);
    if (part.contains(QChar::ReplacementCharacter)) name = NameShownAs(resolved, part);
    if (name.isEmpty()) return direct;
    resolved += '/' + name;
  }
  return resolved;
}
