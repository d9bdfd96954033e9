// The replace batch: rewrites every checked file of a list in place.
//
// Each checked file P is copied line by line into a scratch copy beside it
// and back, the first occurrence of the find text in each line replaced in
// each of the two copies; then the scratch copy is deleted. The first failing
// file operation stops the batch with EInOutError: files before it stay
// rewritten, files after it are not touched.
//
// At every instant P holds its old text or its new one, or its scratch copy
// (see scratch_copy.h) holds the complete text of the first copy, flushed to
// the disk. After a failure P is old with no scratch copy, or new, or written
// part way with its complete scratch copy beside it. P keeps its inode,
// owner, mode and links. P is opened once, for reading and writing, and
// locked at once: a P the user may not write is refused before anything is
// made, and a second batch on P is refused (error 32) before it starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

struct FileListEntry {
  std::string path;
  bool checked = true;
};

// Anything that lists entries: `size()` and `operator[]` giving a
// FileListEntry. The window hands its list control in through this.
class FileList {
 public:
  virtual ~FileList() = default;
  virtual std::size_t size() const = 0;
  virtual FileListEntry operator[](std::size_t index) const = 0;
};

class VectorFileList : public FileList {
 public:
  explicit VectorFileList(std::vector<FileListEntry> entries) : entries_(std::move(entries)) {}
  std::size_t size() const override { return entries_.size(); }
  FileListEntry operator[](std::size_t index) const override { return entries_[index]; }

 private:
  std::vector<FileListEntry> entries_;
};

// Raises EAbort after sounding `question_beep` when the list is empty. The
// engine has no window: the front end that has one passes its beep in.
void RunReplaceBatch(const FileList& file_list, std::string_view find_text,
                     std::string_view new_notice, const std::function<void()>& question_beep = {});

}  // namespace quillane
