// The file list as the check-box list control shows it: each line a path,
// its check box the checked flag.
#pragma once

#include <QString>

#include "engine/replace_batch.h"

class QListWidget;

// Lets the batch read the list control's lines as file list entries; paths
// go out as the file system's bytes.
class CheckListBoxFileList : public quillane::FileList {
 public:
  explicit CheckListBoxFileList(const QListWidget* list) : list_(list) {}
  std::size_t size() const override;
  quillane::FileListEntry operator[](std::size_t index) const override;

 private:
  const QListWidget* list_;
};

// Appends a line with a check box, checked.
void AppendCheckedEntry(QListWidget* list, const QString& path);
void CheckAllEntries(QListWidget* list);
