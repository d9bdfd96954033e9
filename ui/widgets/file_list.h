// The file list as the check-box list control shows it: each line a file,
// its check box the checked flag.
//
// A line keeps its path as the bytes the file system gave, so that a page
// whose name is not valid in the locale's encoding (an old Latin-1 name,
// say) is still found; its text shows a decoded form only for display.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/replace_batch.h"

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

// The lines as they stand now, for a batch that runs while the list may
// change; how many of them are checked.
quillane::VectorFileList EntriesOf(const QListWidget* list);
std::size_t CheckedIn(const quillane::FileList& list);
std::size_t CheckedEntries(const QListWidget* list);
// How many paths stand in the list more than once.
std::size_t RepeatedEntries(const QListWidget* list);

// The line of the page a batch failed at, from what the batch said: how
// many pages it rewrote (each checked line before the failing one) and the
// failing page's path. Empty when no line fits.
std::optional<std::size_t> FailingEntry(const quillane::FileList& list, std::size_t rewritten,
                                        const std::string& failed_path);

// Appends a line with a check box, checked, for the file at `path`; its
// tooltip shows the whole path.
void AppendCheckedEntry(QListWidget* list, const QByteArray& path);
// Appends many at once.
void AppendCheckedEntries(QListWidget* list, const std::vector<std::string>& paths);
void CheckAllEntries(QListWidget* list);

// The bytes of the existing file that Qt names `path`. Qt decodes a name
// that is not valid in the locale's encoding with replacement characters,
// which do not encode back; such a name is looked up in its folder.
QByteArray FileSystemName(const QString& path);
