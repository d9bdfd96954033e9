// The one way a page is written: the rewrite protocol that the batch and
// undo both go through, a page at a time or in a group that shares its
// flushes (see group_steps.h).
//
// A rewrite goes through these states, in this order:
//
//   opened    the page is open for reading and writing, and locked
//   copied    its scratch copy is complete (without a name, not flushed)
//   named     the scratch copy, flushed, bears its name beside the page;
//             its folder is to be flushed before the page is written
//   written   the page is written over in place and cut (not flushed)
//   flushed   the page is on the disk
//   finished  the page is closed; its scratch copy is to be removed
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
  enum class State { kOpened, kCopied, kNamed, kWritten, kFlushed, kFinished };

  // Opens and locks the page `path` in `folder` (the folder that holds it).
  // A page the user may not write is refused here, before anything is made.
  PageRewrite(std::shared_ptr<Folder> folder, std::string path);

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
  // Names the scratch copy, which must be flushed.
  void Name();
  // Has `fill` write the page over from its start, handing it the scratch
  // copy's descriptor (written by offset, so it stands at its start). A page deleted or replaced since it was
  // opened, or whose folder was replaced, is refused first.
  using WriteStep = std::function<void(FileHandle scratch, LineWriter& page)>;
  void Write(const WriteStep& fill);
  // Whether any byte has reached the page.
  bool touched() const { return touched_; }
  // The page's flush has succeeded.
  void Flushed();
  // Closes the page, reporting a failing close. Its scratch copy is then
  // no longer needed: the name to remove it by is handed over.
  Leftover Finish();
  // The scratch copy left beside the page; empty when there is none.
  std::string kept_scratch_copy() const;

 private:
  std::shared_ptr<Folder> folder_;
  std::string path_;
  std::string name_;  // inside the folder
  FileHandle page_;
  std::unique_ptr<ScratchCopy> scratch_;
  State state_ = State::kOpened;
  bool touched_ = false;
};

// Runs every state of a rewrite at once for one page, with a flush of its
// own at each step: for what rewrites a page at a time, as undo does.
// Gives the scratch copy that could not be removed at the end, if any.
std::string RewriteAlone(PageRewrite& rewrite, const PageRewrite::CopyStep& copy,
                         const PageRewrite::WriteStep& write);

}  // namespace quillane
