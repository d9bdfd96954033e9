// The file list as the check-box list control shows it: each line a file,
// its check box the checked flag.
//
// A line keeps its path as the bytes the file system gave, so that a page
// whose name is not valid in the locale's encoding (an old Latin-1 name,
// say) is still found; its text shows a decoded form only for display.
#pragma once

#include <QByteArray>
#include <QString>

#include "engine/replace_batch.h"

class QListWidget;

// Lets the batch read the list control's lines as file list entries.
class CheckListBoxFileList : public quillane::FileList {
 public:
  explicit CheckListBoxFileList(const QListWidget* list) : list_(list) {}
  std::size_t size() const override;
  quillane::FileListEntry operator[](std::size_t index) const override;

 private:
  const QListWidget* list_;
};

// Appends a line with a check box, checked, for the file at `path`.
void AppendCheckedEntry(QListWidget* list, const QByteArray& path);
void CheckAllEntries(QListWidget* list);

// The bytes of the existing file that Qt names `path`. Qt decodes a name
// that is not valid in the locale's encoding with replacement characters,
// which do not encode back; such a name is looked up in its folder.
QByteArray FileSystemName(const QString& path);
