// The one way a page is written: the rewrite protocol that the batch and
// undo both go through, in groups that share their flushes (see
// rewrite_group.h).
//
// A rewrite goes through these states, in this order, and each step
// refuses to run from any other state (a logic error), so that no caller
// can write a page before its scratch copy and that copy's name are on the
// disk, nor let the copy go before the page is:
//
//   opened         the page is open for reading and writing, and locked
//   copied         its scratch copy is complete (without a name)
//   copy flushed   the copy's data is on the disk
//   named          the copy bears its name beside the page
//   folder flushed the name is on the disk
//   written        the page is written over in place and cut
//   flushed        the page is on the disk
//   finished       its scratch copy is handed over, to be removed
//
// At every instant the page holds its old bytes or its new ones, or its
// complete scratch copy stands beside it. A rewrite that goes away before
// it is finished removes its scratch copy, unless a byte reached the page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/rewrite/removal.h"
#include "engine/rewrite/scratch_copy.h"
#include "engine/sys/folder.h"
#include "engine/sys/posix_file.h"
#include "engine/text/line_writer.h"

namespace quillane {

class PageRewrite {
 public:
  enum class State {
    kOpened, kCopied, kCopyFlushed, kNamed, kFolderFlushed, kWritten, kFlushed, kFinished
  };

  // Opens and locks the page `path` in `folder` (the folder that holds it).
  // A page the user may not write is refused here, before anything is made.
  PageRewrite(std::shared_ptr<Folder> folder, std::string path);
  // The same for the page already opened, not yet locked, by
  // OpenForRewrite(path, false): what its opening found is not asked again.
  PageRewrite(std::shared_ptr<Folder> folder, FileHandle page);

  State state() const { return state_; }
  const std::string& path() const { return path_; }
  FileHandle& page() { return page_; }
  const std::shared_ptr<Folder>& folder() const { return folder_; }

  // Makes the scratch copy and has `fill` write it, reading the page from
  // its start through the descriptor it is given (which stands at its start:
  // whatever read the page before read it by offset).
  using CopyStep = std::function<void(FileHandle page, LineWriter& scratch)>;
  void Copy(const CopyStep& fill);
  // The scratch copy's file, for flushing it.
  FileHandle& scratch_file() { return scratch_->file(); }
  // The scratch copy's flush has succeeded.
  void CopyFlushed();
  // Names the scratch copy.
  void Name();
  // The flush of the folder, with the copy's name, has succeeded.
  void FolderFlushed();
  // Has `fill` write the page over from its start, handing it the scratch
  // copy's descriptor (written by offset, so it stands at its start). A page deleted or replaced since it was
  // opened, or whose folder was replaced, is refused first.
  using WriteStep = std::function<void(FileHandle scratch, LineWriter& page)>;
  void Write(const WriteStep& fill);
  // Whether any byte has reached the page.
  bool touched() const { return touched_; }
  // The page's flush has succeeded.
  void Flushed();
  // The page is on the disk: its scratch copy is no longer needed, and the
  // name to remove it by is handed over.
  Leftover Finish();
  // The page is left alone once copied: its copy goes unflushed, with the
  // temporary name it bears where the file system makes no unnamed files.
  // Gives whether a name was removed: a flush of its folder for another
  // page may have been under way, so the folder is to be flushed once more
  // for the name not to come back after a power cut.
  bool LeaveAlone();
  // Then closes the page, reporting a failing close (the page is whole).
  void Close();
  // The scratch copy left beside the page; empty when there is none.
  std::string kept_scratch_copy() const;

 private:
  std::shared_ptr<Folder> folder_;
  std::string path_;
  std::string name_;  // inside the folder
  FileHandle page_;
  std::unique_ptr<ScratchCopy> scratch_;
  // Raises a logic error unless the rewrite is in state `before`.
  void Require(State before) const;
  // Ends the rewrite, handing the scratch copy's name over.
  Leftover HandOverScratchCopy();

  State state_ = State::kOpened;
  bool touched_ = false;
};

}  // namespace quillane
