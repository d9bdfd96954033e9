#include "ui/file_list.h"

#include <QFile>
#include <QListWidget>

std::size_t CheckListBoxFileList::size() const { return static_cast<std::size_t>(list_->count()); }

quillane::FileListEntry CheckListBoxFileList::operator[](std::size_t index) const {
  const QListWidgetItem* item = list_->item(static_cast<int>(index));
  return {QFile::encodeName(item->text()).toStdString(), item->checkState() == Qt::Checked};
}

void AppendCheckedEntry(QListWidget* list, const QString& path) {
  auto* item = new QListWidgetItem(path, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
}

void CheckAllEntries(QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);
}
